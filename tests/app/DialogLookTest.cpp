// Boxes and pickers that the main window raises keep a light look of their
// own over its dark face, and grow with the screen as the forms do.
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "StripFixture.h"
#include "liveview/Ccomparewnd.h"
#include "liveview/Stripcommands.h"
#include "platform/paths/Paths.h"
#include "support/Contrast.h"
#include "support/RealDialogs.h"
#include "tests/app/CanvasFixture.h"

namespace {

// Lowest contrast between text and background that the tests here accept.
constexpr double kReadable = 4.5;

// Matches the whole text exactly and skips hidden labels, so it finds a message only while its box
// is on screen; otherwise the result is null.
QLabel* LabelWithText(QDialog& box, const QString& text) {
  for (QLabel* label : box.findChildren<QLabel*>())
    if (label->isVisible() && label->text() == text) return label;
  return nullptr;
}

// The box's message, read from a grab of the whole box.
TextColours MessageColours(QDialog& box, const QString& text) {
  QLabel* label = LabelWithText(box, text);
  if (!label) {
    // Records the failure without ending the test, and the empty colours returned let the caller
    // run on to its own checks.
    ADD_FAILURE() << "no label \"" << text.toStdString() << "\"";
    return {};
  }
  // The label may sit inside nested widgets, so its origin is converted to the box's coordinates,
  // which are those of the grabbed image.
  return ReadTextColours(box.grab().toImage(), QRect(label->mapTo(&box, QPoint()), label->size()));
}

class BoxLook : public StripFixture {
 protected:
  // Fills the compare grid's sixteen cells, so one more photo is refused with a box.
  void FillSixteenCells() {
    const std::string file = Picture("p.jpg", 64, 48);
    // Seventeen items: 0 to 15 go into the grid and 16 is left over for the click that is refused.
    for (int i = 0; i < 17; ++i) strip->AddPhotoItem(file);
    strip->LayoutPhotoItems();
    GetStripCommands()->CompareOn();
    for (int i = 0; i < 4; ++i) strip->ImgPhotoItemClick(i);
    // Item 4 is clicked four times in all, three times here and once more at the start of the next
    // loop.
    for (int i = 0; i < 3; ++i) strip->ImgPhotoItemClick(4);
    for (int i = 4; i < 16; ++i) strip->ImgPhotoItemClick(i);
  }
};

TEST_F(BoxLook, SixteenWindowsBoxIsDarkOnLightAndGrowsWithTheScreen) {
  FillSixteenCells();
  ASSERT_EQ(compareWnd->CountEmptyCells(), 0);
  const QString text = QString::fromStdU16String(LanguageTexts::Maximum16WindowsAllowed);
  struct Seen {
    int fontPixels = 0;
    TextColours colours;
  };
  // The screen size is set before the click, so the box is built for it. The callback writes into
  // `seen` while the box is open.
  auto refuse = [&](int w, int h) {
    UseScreen(w, h);
    Seen seen;
    RealDialogs dialogs([&](QDialog& box) {
      seen.colours = MessageColours(box, text);
      if (QLabel* label = LabelWithText(box, text)) seen.fontPixels = QFontInfo(label->font()).pixelSize();
    });
    strip->ImgPhotoItemClick(16);
    EXPECT_EQ(dialogs.shown, 1);
    return seen;
  };
  const Seen small = refuse(1920, 1080);
  const Seen large = refuse(3840, 2160);
  for (const Seen& s : {small, large})
    EXPECT_GE(s.colours.Contrast(), kReadable)
        << std::hex << "text " << s.colours.text << " on " << s.colours.background;
  // The second screen doubles both sides of the first, so a 15 pixel font there would have to
  // become 30 here. A missing label would leave 0 on both sides, but MessageColours has already
  // reported that.
  EXPECT_EQ(large.fontPixels, 2 * small.fontPixels);
}

TEST_F(BoxLook, ImportPickerListIsDarkOnLightWithEveryColumnWholeAndGrowsWithTheScreen) {
  const std::string folder = platform::NativePath(form->GetPhotoDir());
  std::filesystem::create_directories(folder);
  Picture("unused.jpg", 8, 8);
  // This one file supplies the row whose colours are read, and its long name counts towards the
  // width its column needs.
  std::filesystem::copy_file(pictures.file("unused.jpg"), folder + "/lesson_photo_2024.jpg",
                             std::filesystem::copy_options::overwrite_existing);
  struct Seen {
    QSize size;
    TextColours colours;
  };
  auto open = [&](int w, int h) {
    UseScreen(w, h);
    Seen seen;
    RealDialogs dialogs([&](QDialog& shown) {
      auto* picker = qobject_cast<QFileDialog*>(&shown);
      // A failed ASSERT leaves only this callback; `open` still returns what `seen` holds by then.
      ASSERT_NE(picker, nullptr);
      seen.size = picker->size();
      QTreeView* list = nullptr;
      for (QTreeView* v : picker->findChildren<QTreeView*>())
        if (v->isVisible()) list = v;
      ASSERT_NE(list, nullptr);
      // The file is listed once the folder has been read.
      for (int i = 0; i < 200 && list->model()->rowCount(list->rootIndex()) == 0; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
      // The wait above gives up after 200 rounds, so a folder that was not read in time stops here
      // rather than yielding the colours of an empty list.
      ASSERT_GT(list->model()->rowCount(list->rootIndex()), 0);
      // One more pass handles what the new row has queued, such as a delayed layout, before
      // positions are read.
      QApplication::processEvents();
      const QRect rows = list->visualRect(list->model()->index(0, 0, list->rootIndex()));
      // Column 0 gives only the row's position and height. The width is the viewport's, so the
      // sample takes in the other columns too.
      const QRect area(list->viewport()->mapTo(picker, rows.topLeft()),
                       QSize(list->viewport()->width(), rows.height()));
      seen.colours = ReadTextColours(picker->grab().toImage(), area);
      QHeaderView* header = list->header();
      for (int c = 0; c < header->count(); ++c) {
        // A hidden section has size 0 and would fail the width check below.
        if (header->isSectionHidden(c)) continue;
        // QTreeView makes sizeHintForColumn protected, while the base class has it public, so the
        // call goes through a base pointer.
        const QAbstractItemView* view = list;
        EXPECT_GE(header->sectionSize(c), view->sizeHintForColumn(c)) << "column " << c << " at " << w;
      }
      // The header's length is the sum of its sections, so the columns fit side by side without
      // scrolling sideways.
      EXPECT_LE(header->length(), list->viewport()->width()) << w;
    });
    strip->ImgLocalClick();
    EXPECT_EQ(dialogs.shown, 1);
    return seen;
  };
  const Seen small = open(1920, 1080);
  const Seen large = open(3840, 2160);
  for (const Seen& s : {small, large})
    EXPECT_GE(s.colours.Contrast(), kReadable)
        << std::hex << "text " << s.colours.text << " on " << s.colours.background;
  EXPECT_EQ(large.size, 2 * small.size);
}

class PaletteBoxLook : public CanvasFixture {};

TEST_F(PaletteBoxLook, NoSecondCameraBoxIsDarkOnLight) {
  Build(1920, 1080);
  form->show();
  // Replaces the camera check, so the box appears whatever cameras the machine has.
  canvas->HasSecondCamera = [] { return false; };
  const QString text = QString::fromStdU16String(LanguageTexts::CantFindSubCamera);
  TextColours colours;
  RealDialogs dialogs([&](QDialog& box) { colours = MessageColours(box, text); });
  canvas->ImgSubCamClick();
  EXPECT_EQ(dialogs.shown, 1);
  EXPECT_GE(colours.Contrast(), kReadable)
      << std::hex << "text " << colours.text << " on " << colours.background;
}

}  // namespace
