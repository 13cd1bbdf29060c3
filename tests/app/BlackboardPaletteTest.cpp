// Blackboard region selection through the real tool palette: its Board
// button, the video panel's events as the palette routes them, the frame on
// its overlay and the size in PanelBMWidth.
#include <QCursor>
#include <QPushButton>

#include <gtest/gtest.h>

#include "CanvasFixture.h"
#include "app/Blackboard.h"
#include "app/Createdforms.h"
#include "app/Mainpointer.h"
#include "support/DialogScript.h"
#include "ui/Confirm.h"

namespace {

// Drives region selection through the real palette on a 1920 by 1080 canvas, from the Board button
// to the release that raises the confirmation. SetUp publishes the confirm dialog and the
// blackboard through their globals, and the script answers a shown form with Button2, so the test
// ends still in region mode. The test feeds press, moves and release to the palette's pointer
// handler and reads the result from the overlay's pixels and the size panel.
class BlackboardPaletteTest : public CanvasFixture {
 protected:
  void SetUp() override {
    TMainForm::SetThreadFactory([](TMainThreadRole) { return nullptr; });
    Build(1920, 1080, /*board=*/true);
    confirm = std::make_unique<TFormConfirm>();
    FormConfirm = confirm.get();
    board = std::make_unique<TBlackboard>(*form);
    Blackboard = board.get();
    LinkCreatedForms(*form);
    script.formAction = [this](QDialog&) {
      ++asked;
      confirm->Button2->click();  // stay in region mode
    };
  }
  void TearDown() override {
    // Each global is cleared before its object is destroyed, and the blackboard goes before the
    // fixture's own teardown because it was built on the fixture's form.
    Blackboard = nullptr;
    board.reset();
    FormConfirm = nullptr;
    confirm.reset();
    CanvasFixture::TearDown();
    TMainForm::SetThreadFactory(nullptr);
  }
  QRgb At(int x, int y) const { return canvas->Overlay()->PixelAt(x, y); }

  std::unique_ptr<TFormConfirm> confirm;
  std::unique_ptr<TBlackboard> board;
  DialogScript script;
  int asked = 0;
};

TEST_F(BlackboardPaletteTest, DragDrawsTheFrameAndSizeOnThePaletteAndReleaseAsks) {
  canvas->ImgBlackBoardClick();
  ASSERT_TRUE(form->BlackboardRegionMode);
  EXPECT_EQ(form->PanelMain->cursor().shape(), Qt::CrossCursor);
  TMainPointer& pointer = canvas->Pointer();
  pointer.PanelMainMouseDown(Qt::LeftButton, Qt::LeftButton, 100, 100);
  EXPECT_FALSE(canvas->PanelBMWidth->isHidden());
  pointer.PanelMainMouseMove(Qt::LeftButton, 300, 300);
  pointer.PanelMainMouseMove(Qt::LeftButton, 420, 340);
  EXPECT_EQ(canvas->LabelBMWidth->text(), "320x240");
  EXPECT_EQ(canvas->PanelBMWidth->y(), 100);
  // The size panel is centred on the frame: press x 100 plus half of the 320 width is 260, less
  // half the panel's own width.
  EXPECT_EQ(canvas->PanelBMWidth->x(), 100 + 160 - canvas->PanelBMWidth->width() / 2);
  // The frame runs from (100, 100) to (420, 340) with its far corner exclusive, so its last column
  // is 419 and its last row 339. The earlier frame to (300, 300) had its edges at 299. Those two
  // points lie inside the new frame, so they are clear only if the old frame was erased.
  struct Probe {
    const char* name;
    QPoint at;
    bool green;
  } probes[] = {
      {"left edge", {100, 200}, true},
      {"top edge", {250, 100}, true},
      {"right edge", {419, 200}, true},
      {"bottom edge", {250, 339}, true},
      {"inside", {250, 200}, false},
      {"the earlier frame's right edge, erased", {299, 200}, false},
      {"the earlier frame's bottom edge, erased", {200, 299}, false},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.name);
    const QRgb px = At(p.at.x(), p.at.y());
    if (p.green) {
      EXPECT_EQ(qAlpha(px), 255);
      EXPECT_EQ(qGreen(px), 128);
      EXPECT_EQ(qRed(px), 0);
    } else {
      // Erasing must bring back full transparency; any leftover colour would hide the video under
      // the overlay.
      EXPECT_EQ(qAlpha(px), 0);
    }
  }
  // A move without the left button moves no frame.
  pointer.PanelMainMouseMove(Qt::RightButton, 500, 500);
  // Had the move counted, the text would read 400x400.
  EXPECT_EQ(canvas->LabelBMWidth->text(), "320x240");

  pointer.PanelMainMouseUp(Qt::LeftButton, Qt::NoButton, 420, 340);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(canvas->PanelBMWidth->isHidden());
  EXPECT_TRUE(canvas->Overlay()->IsEmpty());
  EXPECT_TRUE(form->BlackboardRegionMode);
  EXPECT_TRUE(static_cast<bool>(canvas->OnAbout));
}

}  // namespace
