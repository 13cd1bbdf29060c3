// The OCR window created offscreen and driven through its handlers: layout,
// picture geometry, crop, jobs against the loopback service, results and the
// close query. Dialogs are answered through the dialogs service.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointingDevice>
#include <QRadioButton>
#include <QTableWidget>
#include <QTouchEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "documents/Ocr.h"
#include "platform/http/Http.h"
#include "platform/jpeg/JpegEncode.h"
#include "platform/messages/Messages.h"
#include "platform/paths/Paths.h"
#include "support/DialogScript.h"
#include "support/OcrServerFixture.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"

namespace {

// A job spends its first reply on the token request, so this is pushed ahead of the recognition
// reply. Pushed in the other order, the token step would be handed the words.
const std::string kToken = "{\"access_token\":\"TOKEN-123\"}";

// What the fake host answers and records. It lives in the fixture because the form owns the host
// through a unique_ptr; a test can thus still change the answers or read the calls after the
// window has taken the host over.
struct HostState {
  bool guide = false;
  // Calls in the order they came. Recording does not change guide, so GetOcrGuide keeps giving the
  // value the test chose.
  std::vector<bool> guideSet;
  std::string photoDir;
  std::string iniPath;
};

class FakeOcrHost : public TOcrHost {
 public:
  explicit FakeOcrHost(HostState& s) : s_(s) {}
  bool GetOcrGuide() const override { return s_.guide; }
  void SetOcrGuide(bool on) override { s_.guideSet.push_back(on); }
  std::string GetPhotoDir() const override { return s_.photoDir; }
  std::string GetIniPath() const override { return s_.iniPath; }

 private:
  HostState& s_;
};

// A picture whose every pixel differs from its neighbours.
QImage Card(int w, int h) {
  // Red steps by 7 per column, green by 11 per row, blue by 1 along both: (1,0) is (7,0,1) and
  // (0,1) is (0,11,1). The pattern repeats after 256 pixels either way, so on larger cards a shift
  // by exactly 256 would go unnoticed.
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
  return image;
}

// Text that is not JSON, or whose top level is not an object, comes out as an empty object rather
// than as a failure.
QJsonObject Json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Owns the window and what it leans on. A test calls Create, usually Open, queues server replies
// and then either runs a whole job through RunJob or calls a handler directly. Handlers are called
// by name because the window is mostly left unshown.
class OcrWindow : public OcrServerFixture {
 protected:
  void TearDown() override {
    // The form holds a pointer to client, so it has to go before the base fixture takes its parts
    // down.
    form.reset();
    unsetenv("ORBIVUE_SCREEN");
    // The factors are computed from the environment when this is called, so unsetting the variable
    // alone would leave this test's screen size in force for the next one.
    InitScaleFactors();
    OcrServerFixture::TearDown();
  }
  // May be called again within a test. The new form is built before the assignment destroys the
  // old one, and pointers to the old form's controls dangle afterwards.
  void Create(int screenWidth, int screenHeight) {
    const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    setenv("ORBIVUE_SCREEN", size.c_str(), 1);
    // Has to come after setenv and before the form is constructed, because the constructor lays
    // the controls out with these factors.
    InitScaleFactors();
    form = std::make_unique<TFormOcr>(std::make_unique<FakeOcrHost>(host), &client);
  }
  // Opens a picture as the open button does once the file is chosen.
  void Open(const QImage& picture, const char* format = "BMP") {
    // The name depends on the format alone, so opening a second picture of the same format
    // overwrites the first file. A failing ASSERT here leaves only this helper; the calling test
    // runs on.
    const std::string path = dir.file(std::string("picture.") + format);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), format));
    ASSERT_TRUE(form->OpenPictureFile(path));
  }
  // Starts a job and serves its messages until it has reported and parked;
  // returns the crop file the job was given.
  std::string RunJob() {
    // The replies must already be queued. The crop path is read straight after the start because
    // the form empties it once the job is over.
    form->ImageOcrStartClick();
    const std::string crop = form->CropPath();
    // EXPECT and not ASSERT in this helper, since a fatal assertion cannot be used in a function
    // that returns a value.
    EXPECT_FALSE(crop.empty());
    // Two conditions, since they belong to two sides: the worker thread has parked itself, and the
    // form has handled the outcome and taken the busy mask away. Waiting for the thread alone
    // could return before the form has shown anything.
    EXPECT_TRUE(WaitServing(
        [&] { return form->Thread()->Suspended() && form->ImageMask->isHidden(); }, 60000));
    return crop;
  }
  // Only the texts of message boxes, in the order shown; file pickers are left out. Tests that
  // loop over cases clear dialogs.requests first, or earlier boxes would be counted again.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& r : dialogs.Of(platform::DialogRequest::kMessageBox)) out.push_back(r.text);
    return out;
  }
  // The picture state: start button back, busy display gone.
  void ExpectPictureState() {
    // isHidden asks about the control itself. isVisible would be false for each child of a window
    // that has not been shown, so it could not tell the states apart here.
    EXPECT_FALSE(form->ImageOcrStart->isHidden());
    EXPECT_TRUE(form->ImageOcrStop->isHidden());
    EXPECT_TRUE(form->ImageMask->isHidden());
    EXPECT_TRUE(form->LabelOcring->isHidden());
    EXPECT_FALSE(form->PanelBackReturn->isHidden());
    EXPECT_FALSE(form->PanelBackRotateLeft->isHidden());
  }

  // Members are destroyed in reverse order, so the form, declared last, goes before the dialog
  // script and the host state it uses.
  HostState host;
  DialogScript dialogs;
  std::unique_ptr<TFormOcr> form;
};

// --- layout -------------------------------------------------------------------

TEST_F(OcrWindow, LayoutPlacesTheControlsForTheScreen) {
  // Expected rectangles for one screen size. Buttons double from 1920 to 3840 but some distances
  // do not: the return button stays 10 from the left and bottom (1080 - 10 - 50 = 1020, 2160 - 10
  // - 100 = 2050), and the gap between the two open buttons stays 100.
  struct Case {
    int screenW, screenH;
    std::vector<std::pair<const char*, QRect>> rects;
  };
  const Case cases[] = {
      {1920, 1080,
       {{"PanelImage", {0, 0, 960, 1080}},
        {"PanelOcr", {960, 0, 960, 1080}},
        {"PanelBackOpenPicture", {430, 390, 100, 100}},
        {"PanelBackOpenCamera", {430, 590, 100, 100}},
        {"PanelBackReturn", {10, 1020, 50, 50}},
        {"PanelBackRotateLeft", {80, 1020, 50, 50}},
        {"PanelZoomFactor01", {422, 517, 115, 46}},
        {"PanelBackOcrStart", {430, 490, 100, 100}},
        {"PanelBackExport", {889, 1029, 50, 50}},
        {"PanelBackRestart", {808, 1029, 50, 50}},
        {"RadioButtonGeneral", {334, 410, 96, 30}},
        {"RadioButtonForm", {530, 410, 96, 30}},
        {"ImageGuide1", {0, 0, 960, 960}},
        {"PanelNoHint", {415, 1030, 130, 30}}}},
      {3840, 2160,
       {{"PanelImage", {0, 0, 1920, 2160}},
        {"PanelOcr", {1920, 0, 1920, 2160}},
        {"PanelBackOpenPicture", {860, 830, 200, 200}},
        {"PanelBackOpenCamera", {860, 1130, 200, 200}},
        {"PanelBackReturn", {10, 2050, 100, 100}},
        {"PanelBackRotateLeft", {130, 2050, 100, 100}},
        {"PanelZoomFactor01", {845, 1034, 230, 92}},
        {"PanelBackOcrStart", {860, 980, 200, 200}},
        {"PanelBackExport", {1788, 2068, 100, 100}},
        {"PanelBackRestart", {1646, 2068, 100, 100}},
        {"RadioButtonGeneral", {668, 870, 192, 60}},
        {"RadioButtonForm", {1060, 870, 192, 60}},
        {"ImageGuide1", {0, 0, 1920, 1920}},
        {"PanelNoHint", {830, 2080, 260, 60}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenW);
    Create(c.screenW, c.screenH);
    // Rebuilt in each round because Create has replaced the form, and with it the controls these
    // pointers name.
    const std::map<std::string, QWidget*> controls = {
        {"PanelImage", form->PanelImage},
        {"PanelOcr", form->PanelOcr},
        {"PanelBackOpenPicture", form->PanelBackOpenPicture},
        {"PanelBackOpenCamera", form->PanelBackOpenCamera},
        {"PanelBackReturn", form->PanelBackReturn},
        {"PanelBackRotateLeft", form->PanelBackRotateLeft},
        {"PanelZoomFactor01", form->PanelZoomFactor01},
        {"PanelBackOcrStart", form->PanelBackOcrStart},
        {"PanelBackExport", form->PanelBackExport},
        {"PanelBackRestart", form->PanelBackRestart},
        {"RadioButtonGeneral", form->RadioButtonGeneral},
        {"RadioButtonForm", form->RadioButtonForm},
        {"ImageGuide1", form->ImageGuide1},
        {"PanelNoHint", form->PanelNoHint}};
    EXPECT_EQ(form->geometry(), QRect(0, 0, c.screenW, c.screenH));
    // Control rectangles are relative to their parent. A name in the table that is absent from the
    // map makes at() throw, so a misspelt entry cannot pass silently.
    for (const auto& [name, rect] : c.rects) EXPECT_EQ(controls.at(name)->geometry(), rect) << name;
    // No picture yet: the open buttons, the start button and the modes.
    EXPECT_TRUE(form->Panel01->isHidden());
    EXPECT_FALSE(form->PanelBackOpenPicture->isHidden());
    EXPECT_FALSE(form->ImageOcrStart->isHidden());
    EXPECT_TRUE(form->RadioButtonGeneral->isChecked());
    EXPECT_EQ(form->ocrMode, OcrModeGeneral);
  }
}

// The window is built at every start but rarely opened: its pictures are
// read on its first show, and then every button and guide has its own.
TEST_F(OcrWindow, PicturesAreReadOnTheFirstShow) {
  // Picture paths are relative to the program's folder.
  struct InProgramFolder {
    // The member initializer runs before the constructor body, so the old folder is remembered
    // before it is left. The destructor restores it even when an ASSERT leaves the test early.
    std::filesystem::path was = std::filesystem::current_path();
    InProgramFolder() { std::filesystem::current_path(ORBIVUE_BIN_DIR); }
    ~InProgramFolder() { std::filesystem::current_path(was); }
  } folder;
  Create(1920, 1080);
  const std::pair<const char*, QLabel*> pictures[] = {
      {"ImageOpenPicture", form->ImageOpenPicture},
      {"ImageOpenPictureSel", form->ImageOpenPictureSel},
      {"ImageOpenCamera", form->ImageOpenCamera},
      {"ImageOpenCameraSel", form->ImageOpenCameraSel},
      {"ImageReturn", form->ImageReturn},
      {"ImageReturnSel", form->ImageReturnSel},
      {"ImageRotateLeft", form->ImageRotateLeft},
      {"ImageRotateLeftSel", form->ImageRotateLeftSel},
      {"ImageOcrStart", form->ImageOcrStart},
      {"ImageOcrStartSel", form->ImageOcrStartSel},
      {"ImageOcrStop", form->ImageOcrStop},
      {"ImageOcrStopSel", form->ImageOcrStopSel},
      {"ImageExport", form->ImageExport},
      {"ImageExportSel", form->ImageExportSel},
      {"ImageRestart", form->ImageRestart},
      {"ImageRestartSel", form->ImageRestartSel},
      {"ImageGuideOpenPicture", form->ImageGuideOpenPicture},
      {"ImageGuideOpenCamera", form->ImageGuideOpenCamera},
      {"ImageGuide1", form->ImageGuide1},
      {"ImageGuide2", form->ImageGuide2},
      {"ImageGuide3", form->ImageGuide3}};
  // Checked before the show; without it, pictures read already in the constructor would pass the
  // rest of the test.
  for (const auto& [name, label] : pictures) EXPECT_TRUE(label->pixmap().isNull()) << name;
  // Loaded separately to learn the size to expect. The ASSERT also proves that relative paths
  // resolve from this folder, which the form's own loading depends on.
  const QImage guide(QString::fromStdString(platform::NativePath("images\\ocr_guide1.png")));
  ASSERT_FALSE(guide.isNull());

  form->show();
  for (const auto& [name, label] : pictures) EXPECT_FALSE(label->pixmap().isNull()) << name;
  // Equal sizes mean the guide's pixmap is the file's picture unscaled, although the label itself
  // has its own size.
  EXPECT_EQ(form->ImageGuide1->pixmap().size(), guide.size());
  // A later show keeps what was read.
  form->hide();
  form->show();
  EXPECT_EQ(form->ImageGuide1->pixmap().size(), guide.size());
  form->hide();
}

TEST_F(OcrWindow, GuideStandsInForThePictureSideUntilClickedThrough) {
  // Set before Create, because the window already stands in its guide state when it has been
  // constructed.
  host.guide = true;
  Create(1920, 1080);
  EXPECT_FALSE(form->PanelGuide->isHidden());
  EXPECT_TRUE(form->PanelImage->isHidden());
  QLabel* guides[] = {form->ImageGuide1, form->ImageGuide2, form->ImageGuide3};
  for (int i = 0; i < 3; ++i) {
    // Exactly one guide shows in each round. In round i the click on guide i has to bring up guide
    // i + 1, or the next round fails; the third click closes the panel.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(guides[j]->isHidden(), i != j) << i << j;
    form->ImageGuide1Click(guides[i]);
  }
  EXPECT_TRUE(form->PanelGuide->isHidden());
  EXPECT_FALSE(form->PanelImage->isHidden());

  // setChecked emits no clicked signal, so the handler is called by hand after each change.
  form->CheckBoxNoHint->setChecked(true);
  form->CheckBoxNoHintClick();
  form->CheckBoxNoHint->setChecked(false);
  form->CheckBoxNoHintClick();
  // The box says "no hint", so the value is inverted on its way to the host: checked gives false,
  // unchecked gives true. Just two entries also show that clicking through the guides stored
  // nothing.
  EXPECT_EQ(host.guideSet, (std::vector<bool>{false, true}));
}

// --- picture ------------------------------------------------------------------

TEST_F(OcrWindow, OpenDialogStartsInThePhotoFolderAndBadFilesChangeNothing) {
  host.photoDir = dir.path();
  Create(1920, 1080);
  const std::string good = dir.file("good.bmp");
  ASSERT_TRUE(Card(64, 48).save(QString::fromStdString(good), "BMP"));
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the form tries to read it.
  std::ofstream(dir.file("bad.jpg")) << "not a picture";
  struct Case {
    const char* name;
    std::string answer;
    bool opens;
  };
  // The same window serves all the cases, so the one that opens comes last. The failing ones
  // before it check that the window still has no picture.
  const Case cases[] = {{"cancelled", "", false},
                        {"not a picture", dir.file("bad.jpg"), false},
                        {"missing", dir.file("none.bmp"), false},
                        {"a picture", good, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.requests.clear();
    // Each case answers IDOK, even the cancelled one; there the empty file name alone has to keep
    // anything from opening.
    dialogs.answer = [&](const platform::DialogRequest&) {
      return platform::DialogAnswer{platform::IDOK, c.answer};
    };
    form->ImageOpenPictureClick();
    const auto pickers = dialogs.Of(platform::DialogRequest::kOpenFile);
    ASSERT_EQ(pickers.size(), 1u);
    // The picker's request carries its starting folder in text.
    EXPECT_EQ(pickers[0].text, dir.path());
    EXPECT_NE(pickers[0].filter.find("*.jpg *.jpeg *.bmp"), std::string::npos);
    EXPECT_EQ(form->Panel01->isHidden(), !c.opens);
    EXPECT_EQ(form->PanelBackOpenPicture->isHidden(), c.opens);
    EXPECT_EQ(form->PanelBackReturn->isHidden(), !c.opens);
  }
  EXPECT_EQ(form->Image01->bitmap.format(), QImage::Format_RGB888);
  EXPECT_EQ(form->Image01->bitmap.size(), QSize(64, 48));
  EXPECT_TRUE(dialogs.Of(platform::DialogRequest::kMessageBox).empty());
}

// Checks the chain from zoom factor to control rectangle, to source and output size of the crop,
// and finally to the JPEG on disk, with one window per case.
TEST_F(OcrWindow, FitDragAndCropFollowTheVisiblePart) {
  struct Case {
    const char* name;
    int screenW, screenH;
    QSize picture;
    // How far the picture is dragged sideways before the crop is taken; 0 means no mouse events
    // are sent.
    int dragX;
    float zoom;
    QRect control;
    QRect source;  // empty: not checked
    QSize crop;
    // Where the crop's top left corner lies in the picture panel. Dragged 100 left, the picture
    // starts at x = -100 but its visible part starts at 0.
    QPoint visible;
    const char* zoomText;
  };
  // First case: half of 2048 is 1024, 1024 / 4096 = 0.25, 3072 * 0.25 = 768, and (1050 - 768) / 2
  // = 141. Dragged 100 left, 100 / 0.25 = 400 source columns are lost and 924 display columns
  // remain. In the third, 0.24f lies just below 0.24, so 4000, 3000 and 100 times it are cut to
  // 959, 719 and 23. In the fourth, 2000 x 1000 shrinks to 1920 x 960. The last has factor 60 but
  // its text stops at 1000%.
  const Case cases[] = {
      {"fitted by width", 2048, 1050, {4096, 3072}, 0, 0.25f, {0, 141, 1024, 768},
       {0, 0, 4096, 3072}, {1024, 768}, {0, 141}, "25%"},
      {"dragged 100 left", 2048, 1050, {4096, 3072}, -100, 0.25f, {-100, 141, 1024, 768},
       {400, 0, 3696, 3072}, {924, 768}, {0, 141}, "25%"},
      {"single-precision factor", 1920, 1050, {4000, 3000}, 0, 0.24f, {0, 165, 959, 719}, {},
       {959, 719}, {0, 165}, "23%"},
      {"visible part above the cap", 4000, 1050, {2000, 1000}, 0, 1.0f, {0, 25, 2000, 1000},
       {0, 0, 2000, 1000}, {1920, 960}, {0, 25}, "100%"},
      {"tiny picture", 1920, 1050, {16, 16}, 0, 60.0f, {0, 45, 960, 960}, {0, 0, 16, 16},
       {960, 960}, {0, 45}, "1000%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create(c.screenW, c.screenH);
    QImage plain(c.picture, QImage::Format_RGB888);
    plain.fill(Qt::gray);
    Open(plain, "JPG");
    if (c.dragX != 0) {
      // The press is needed first, since a move without one is ignored. Positions are relative to
      // the picture as it stood before the move.
      form->Image01MouseDown(form->Image01, Qt::LeftButton, {500, 300});
      form->Image01MouseMove(form->Image01, Qt::LeftButton, {500 + c.dragX, 300});
      form->Image01MouseUp(form->Image01, Qt::LeftButton, {500 + c.dragX, 300});
    }
    // An exact comparison of floats: the expected values are floats too, so a factor worked out in
    // double and not narrowed would fail for 0.24.
    EXPECT_EQ(form->zoomFactor, c.zoom);
    EXPECT_EQ(form->Image01->geometry(), c.control);
    EXPECT_EQ(form->PanelZoomFactor01->text().toStdString(), c.zoomText);
    EXPECT_FALSE(form->PanelZoomFactor01->isHidden());
    const OcrCropGeometry crop = form->VisibleCrop();
    if (!c.source.isEmpty()) EXPECT_EQ(crop.source, c.source);
    EXPECT_EQ(crop.output, c.crop);
    EXPECT_EQ(crop.visibleOrigin, c.visible);

    const std::string path = form->WriteVisibleCrop();
    ASSERT_FALSE(path.empty());
    // The reader reports size and format from the file's own data, not from its name.
    EXPECT_EQ(QImageReader(QString::fromStdString(path)).size(), c.crop);
    EXPECT_EQ(QImageReader(QString::fromStdString(path)).format(), "jpeg");
    // These two are what ShowGeneralResult later adds to word positions, so they must belong to
    // the crop that was just written.
    EXPECT_EQ(QPoint(form->visibleLeft, form->visibleTop), c.visible);
    // No job was started that would delete the file.
    std::filesystem::remove(path);
  }
}

TEST_F(OcrWindow, PanningReleasesAndCentreRuleKeepsThePictureUnderTheMiddle) {
  Create(1920, 1050);
  Open(Card(960, 720));
  ASSERT_EQ(form->Image01->geometry(), QRect(0, 165, 960, 720));
  // A move without a press does nothing; a drag moves by the pointer's way.
  form->Image01MouseMove(form->Image01, Qt::LeftButton, {10, 10});
  EXPECT_EQ(form->Image01->pos(), QPoint(0, 165));
  form->Image01MouseDown(form->Image01, Qt::LeftButton, {100, 100});
  // The anchor is kept in panel coordinates: the press at (100, 100) plus the picture's position
  // (0, 165).
  EXPECT_EQ(form->dragAnchor, QPoint(100, 265));
  form->Image01MouseMove(form->Image01, Qt::LeftButton, {130, 80});
  // The pointer is now at (130, 80) + (0, 165) = (130, 245) in the panel, which is (30, -20) from
  // the anchor, so the picture moves from (0, 165) to (30, 145).
  EXPECT_EQ(form->Image01->pos(), QPoint(30, 145));
  // Dragged far right: on release the left edge comes back to the middle.
  form->Image01MouseMove(form->Image01, Qt::LeftButton, {900, 80});
  // The move before this brought the picture to (830, 125). The release only applies the centre
  // rule: 830 is right of the panel's middle at 480, so x becomes 480, while y stays since the
  // picture still covers the middle row 525.
  form->Image01MouseUp(form->Image01, Qt::LeftButton, {900, 80});
  // (-1, -1) marks that no drag is under way.
  EXPECT_EQ(form->dragAnchor, QPoint(-1, -1));
  EXPECT_EQ(form->Image01->pos(), QPoint(480, 125));
  // The busy mask drags the picture too, from its own coordinates.
  form->Image01MouseDown(form->ImageMask, Qt::LeftButton, {500, 500});
  form->Image01MouseMove(form->ImageMask, Qt::LeftButton, {400, 400});
  form->Image01MouseUp(form->ImageMask, Qt::LeftButton, {400, 400});
  // Moved by (-100, -100) from (480, 125). The picture still covers the middle (480, 525), so the
  // release corrects nothing.
  EXPECT_EQ(form->Image01->pos(), QPoint(380, 25));
}

TEST_F(OcrWindow, WheelZoomsAboutTheMiddleWithinItsLimitsOnlyOverThePicture) {
  Create(1920, 1050);
  // The wheel handlers take global positions, so both points are converted from their panels.
  const QPoint inside = form->Panel01->mapToGlobal(QPoint(100, 100));
  const QPoint outside = form->PanelOcr->mapToGlobal(QPoint(100, 100));
  // No picture: the hidden picture area takes no wheel.
  form->FormMouseWheelUp(inside);
  EXPECT_EQ(form->zoomFactor, 1.0f);
  EXPECT_TRUE(form->PanelZoomFactor01->isHidden());

  Open(Card(960, 720));
  ASSERT_EQ(form->zoomFactor, 1.0f);
  // Opening the picture showed the zoom text. It is hidden by hand here so that a wheel step
  // wrongly taken outside the picture would show up by bringing it back.
  form->TimerShowZoomFactorTimer();
  EXPECT_TRUE(form->PanelZoomFactor01->isHidden());
  form->FormMouseWheelUp(outside);
  form->FormMouseWheelDown(outside);
  EXPECT_EQ(form->zoomFactor, 1.0f);
  EXPECT_EQ(form->Image01->geometry(), QRect(0, 165, 960, 720));
  EXPECT_TRUE(form->PanelZoomFactor01->isHidden());

  // The bitmap point under the panel's middle stays there.
  auto pointUnderMiddle = [&] {
    const QRect g = form->Image01->geometry();
    // (480, 525) is the middle of the 960 x 1050 panel. Its distance from the picture's corner is
    // scaled from display size back to the 960 x 720 bitmap.
    return QPointF((480.0 - g.x()) * 960 / g.width(), (525.0 - g.y()) * 720 / g.height());
  };
  // Each step moves the picture by whole pixels, so the point may drift by
  // less than one display pixel per step.
  form->FormMouseWheelUp(inside);
  // At factor 1.1 one display pixel covers 1 / 1.1 bitmap pixels, which is the largest drift
  // allowed for the first step.
  EXPECT_NEAR(pointUnderMiddle().x(), 480, 1 / 1.1);
  EXPECT_NEAR(pointUnderMiddle().y(), 360, 1 / 1.1);
  for (int i = 1; i < 16; ++i) form->FormMouseWheelUp(inside);
  // Sixteen steps in all, and 1.1 to the 16th is about 4.595. The text cuts 459.5 down to 459.
  EXPECT_NEAR(form->zoomFactor, 4.595, 0.001);
  EXPECT_EQ(form->PanelZoomFactor01->text(), "459%");
  // The drifts of 16 steps may add up: 1/1.1 + 1/1.1² and so on to the 16th power is about 7.8,
  // hence 8.
  EXPECT_NEAR(pointUnderMiddle().x(), 480, 8);
  EXPECT_NEAR(pointUnderMiddle().y(), 360, 8);
  const QRect before = form->Image01->geometry();
  // One more step would give about 5.05. It is refused as a whole instead of being cut to a limit,
  // so neither the factor nor the rectangle changes.
  form->FormMouseWheelUp(inside);
  EXPECT_NEAR(form->zoomFactor, 4.595, 0.001);
  EXPECT_EQ(form->Image01->geometry(), before);

  // Counts steps until one changes nothing; the bound of 100 keeps the test from hanging if the
  // lower limit were lost.
  int steps = 0;
  while (steps < 100) {
    const float z = form->zoomFactor;
    form->FormMouseWheelDown(inside);
    if (form->zoomFactor == z) break;
    ++steps;
  }
  EXPECT_EQ(steps, 16 + 24);  // back to 1.0, then down to just above 0.1
  EXPECT_GE(form->zoomFactor, 0.1f);
  // The step that was refused would have ended below 0.1: 1.1 to the power -24 is about 0.1015,
  // and one more step gives about 0.092.
  EXPECT_LT(form->zoomFactor * (1 / 1.1), 0.1);
  EXPECT_EQ(form->PanelZoomFactor01->text(), "10%");
}

TEST(OcrPicture, QuarterTurnLeftMovesEveryPixel) {
  const QImage card = Card(70, 131);  // odd sizes across the copy's tiles
  const QImage turned = RotatePictureLeft24(card);
  ASSERT_EQ(turned.size(), QSize(131, 70));
  // After a left turn the old right column is the new top row. For this 70 x 131 card, new (0, 0)
  // comes from old (69, 0), and new (0, 69) from old (0, 0).
  for (int y = 0; y < turned.height(); ++y)
    for (int x = 0; x < turned.width(); ++x)
      ASSERT_EQ(turned.pixel(x, y), card.pixel(card.width() - 1 - y, x)) << x << "," << y;
  // Four quarter turns must be the identity, which also checks the turn from tall to wide and
  // back.
  QImage back = card;
  for (int i = 0; i < 4; ++i) back = RotatePictureLeft24(back);
  EXPECT_EQ(back, card);
}

TEST(OcrPicture, StretchTakesTheNearestSourcePixel) {
  const QImage card = Card(40, 30);
  struct Case {
    const char* name;
    QRect source;
    QSize out;
  };
  const Case cases[] = {{"same size", {5, 6, 20, 10}, {20, 10}},
                        {"halved", {0, 0, 40, 30}, {20, 15}},
                        {"doubled", {10, 10, 5, 5}, {10, 10}},
                        {"squeezed one way", {0, 0, 40, 30}, {7, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = StretchNearest24(card, c.source, c.out.width(), c.out.height());
    ASSERT_EQ(out.size(), c.out);
    for (int y = 0; y < c.out.height(); ++y)
      for (int x = 0; x < c.out.width(); ++x) {
        // The source pixel under the centre of the output pixel, in whole numbers. Halving 40
        // columns to 20, x = 0 takes column 1 and x = 1 takes column 3. Doubling 5 to 10 from
        // column 10, x = 0 and 1 both take 10 and x = 2 takes 11.
        const int sx = c.source.x() + (2 * x + 1) * c.source.width() / (2 * c.out.width());
        const int sy = c.source.y() + (2 * y + 1) * c.source.height() / (2 * c.out.height());
        ASSERT_EQ(out.pixel(x, y), card.pixel(sx, sy)) << x << "," << y;
      }
  }
  // The source would reach column 50 of a 40-column picture, and the next one has no width. Both
  // give a null image; the rectangle is not cut to what would fit.
  EXPECT_TRUE(StretchNearest24(card, {30, 0, 20, 10}, 5, 5).isNull());
  EXPECT_TRUE(StretchNearest24(card, {0, 0, 0, 10}, 5, 5).isNull());
}

// The crop goes to the encoder row by row; its file must be the very JPEG of
// the whole stretched bitmap.
TEST(OcrPicture, CropJpegIsTheEncodedStretch) {
  const QImage card = Card(203, 157);
  struct Case {
    const char* name;
    QImage picture;
    QRect source;
    QSize out;
  };
  // With 4:2:0 sampling JPEG works in blocks of 16 x 16 pixels. None of these heights is a
  // multiple of 16 and only the width 96 is, so the padding of unfinished blocks must also come
  // out alike.
  const Case cases[] = {{"shrunk", card, {0, 0, 203, 157}, {96, 72}},
                        {"width kept", card, {11, 3, 150, 140}, {150, 61}},
                        {"grown, odd sizes", card, {7, 9, 31, 17}, {177, 131}},
                        {"32-bit picture", card.convertToFormat(QImage::Format_RGB32),
                         {20, 10, 120, 100}, {90, 75}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference path: stretch the whole picture into memory, then encode it in one call with
    // the crop's own quality.
    const QImage whole = StretchNearest24(c.picture, c.source, c.out.width(), c.out.height());
    const std::vector<uint8_t> expected = platform::EncodeJpeg(
        whole.constBits(), whole.width(), whole.height(), whole.bytesPerLine(),
        platform::JpegPixels::kRgb, platform::JpegSampling::k420, OcrCropQuality);
    // Without this, two failed encodings would both be empty and compare equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(EncodeCropJpeg(c.picture, c.source, c.out.width(), c.out.height()), expected);
  }
  // Columns 200 to 209 pass the right edge of the 203-column card, so there is no JPEG at all.
  EXPECT_TRUE(EncodeCropJpeg(card, {200, 0, 10, 10}, 5, 5).empty());
}

TEST_F(OcrWindow, TurningKeepsTheCentreAndFourTurnsGiveThePictureBack) {
  Create(1920, 1050);
  form->ImageRotateLeftClick();  // no picture: nothing
  Open(Card(960, 720));
  const QImage original = form->Image01->bitmap;
  form->ImageRotateLeftClick();
  // The factor stays 1 and the sides swap. The centre was (0 + 480, 165 + 360) = (480, 525) and
  // still is: (120 + 360, 45 + 480).
  EXPECT_EQ(form->Image01->geometry(), QRect(120, 45, 720, 960));
  EXPECT_EQ(form->Image01->bitmap.pixel(0, 0), original.pixel(959, 0));
  for (int i = 0; i < 3; ++i) form->ImageRotateLeftClick();
  EXPECT_EQ(form->Image01->bitmap, original);
  EXPECT_EQ(form->Image01->geometry(), QRect(0, 165, 960, 720));
}

TEST_F(OcrWindow, OpenCameraShowsTheRefusalAndNothingElse) {
  Create(1920, 1080);
  form->ImageOpenCameraClick();
  const auto boxes = dialogs.Of(platform::DialogRequest::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  // Masked before comparing, so the box may carry button flags as well.
  EXPECT_EQ(boxes[0].flags & platform::MB_ICONERROR, platform::MB_ICONERROR);
  EXPECT_TRUE(form->Panel01->isHidden());
  EXPECT_FALSE(form->PanelBackOpenPicture->isHidden());
  EXPECT_FALSE(form->PanelBackOpenCamera->isHidden());
}

TEST_F(OcrWindow, TouchTapsTheButtonsAndDragsThePicture) {
  std::int64_t now = 0;
  // Set before InitPointerProc, which stamps its start time from this clock. With its own clock
  // the test decides how much time lies between touches, however slowly it runs.
  SetPointerClock([&] { return now; });
  InitPointerProc();
  now += 1000;  // past the hold-off stamped at initialisation
  Create(1920, 1050);
  form->show();
  QPointingDevice device("touch", 78, QInputDevice::DeviceType::TouchScreen,
                         QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position,
                         10, 0);
  // Sends one finger event straight to the control and then lets 60 units of clock time pass. The
  // global position is worked out from where the control stands at that moment, which matters once
  // the picture has moved.
  auto touch = [&](QWidget* w, QEvent::Type type, QEventPoint::State state, QPoint local) {
    const QEventPoint point(1, state, QPointF(local), QPointF(w->mapToGlobal(local)));
    QTouchEvent event(type, &device, Qt::NoModifier, {point});
    QCoreApplication::sendEvent(w, &event);
    now += 60;
  };
  touch(form->ImageOpenCamera, QEvent::TouchBegin, QEventPoint::Pressed, {50, 50});
  EXPECT_FALSE(form->ImageOpenCameraSel->isHidden());  // pressed look while the finger is down
  touch(form->ImageOpenCamera, QEvent::TouchEnd, QEventPoint::Released, {50, 50});
  EXPECT_TRUE(form->ImageOpenCameraSel->isHidden());
  // The tap did the work of a click: the camera button's refusal was shown exactly once.
  EXPECT_EQ(dialogs.Of(platform::DialogRequest::kMessageBox).size(), 1u);

  Open(Card(960, 720));
  touch(form->Image01, QEvent::TouchBegin, QEventPoint::Pressed, {100, 100});
  touch(form->Image01, QEvent::TouchUpdate, QEventPoint::Updated, {40, 100});
  touch(form->Image01, QEvent::TouchEnd, QEventPoint::Released, {40, 100});
  // The finger went from x = 100 to 40, so the picture moved by -60. The release at the same local
  // point adds nothing.
  EXPECT_EQ(form->Image01->pos(), QPoint(-60, 165));
  EXPECT_EQ(form->dragAnchor, QPoint(-1, -1));
  InitPointerProc();
  // The clock's lambda refers to the local now, so it must be dropped before the test returns. The
  // call before it still runs on the test's clock.
  SetPointerClock(nullptr);
}

TEST_F(OcrWindow, WaitingDotsCycle) {
  Create(1920, 1080);
  // Text before and after one timer tick. A text outside the cycle, such as "x", goes to the full
  // three dots, from where the cycle starts over.
  const std::pair<const char*, const char*> steps[] = {
      {" . . .", " "}, {" ", " ."}, {" .", " . ."}, {" . .", " . . ."}, {"x", " . . ."}};
  for (const auto& [from, to] : steps) {
    form->LabelOcrWaiting->setText(from);
    form->TimerOcringTimer();
    EXPECT_EQ(form->LabelOcrWaiting->text().toStdString(), to) << from;
  }
}

// --- jobs ------------------------------------------------------------------------

TEST_F(OcrWindow, GeneralResultPlacesLabelsWhereTheWordsStand) {
  Create(2048, 1050);
  Open(Card(1024, 768));
  // Replies are used up in the order they are pushed: the token, then the words.
  server.PushJson(kToken);
  server.PushJson(
      "{\"words_result\":[{\"words\":\"第一行\",\"location\":{\"left\":10,\"top\":20,"
      "\"width\":100,\"height\":30}},{\"words\":\"second\",\"location\":{\"left\":10,"
      "\"top\":60,\"width\":100,\"height\":30}}]}");
  const std::string crop = RunJob();
  EXPECT_TRUE(Boxes().empty());
  // RunJob returned the path the job was given, so this shows that the job's end deleted the file.
  EXPECT_FALSE(std::filesystem::exists(crop));
  ASSERT_EQ(form->resultLabels.size(), 2u);
  // The picture stands at factor 1 at (0, 141), since (1050 - 768) / 2 = 141. A word at top 20 in
  // the crop therefore gets its label at 161, and one at 60 at 201.
  EXPECT_EQ(form->resultLabels[0]->pos(), QPoint(10, 161));
  EXPECT_EQ(form->resultLabels[1]->pos(), QPoint(10, 201));
  EXPECT_EQ(form->resultLabels[0]->parentWidget(), form->PanelOcr);
  EXPECT_EQ(form->resultLabels[0]->font().family(), "WenQuanYi Micro Hei");
  const std::vector<ExportLine> lines = form->ResultLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, QStringLiteral("第一行"));
  EXPECT_EQ(lines[1].text, "second");
  // Exported lines name their own font, not the one the labels are drawn with on screen.
  EXPECT_EQ(lines[0].fontName, QStringLiteral("宋体"));
  EXPECT_GE(lines[0].fontSize, 5);
  // Result state: export and restart, no start button, no modes.
  EXPECT_FALSE(form->PanelBackExport->isHidden());
  EXPECT_FALSE(form->PanelBackRestart->isHidden());
  EXPECT_TRUE(form->PanelBackOcrStart->isHidden());
  EXPECT_TRUE(form->RadioButtonGeneral->isHidden());
  EXPECT_TRUE(form->ImageMask->isHidden());
  // The crop went out as the picture and is gone afterwards.
  const auto log = server.Requests();
  ASSERT_EQ(log.size(), 2u);
  // Finding the text at position 0 makes this a prefix test: the body has to begin with the
  // picture field.
  EXPECT_EQ(log[1].body.rfind("image=%2F9j%2F", 0), 0u);
  EXPECT_TRUE(form->CropPath().empty());
  EXPECT_EQ(client.ConnectTimeout(), OcrJobTimeoutMs);

  // Restarting drops the result but keeps the picture, so another job can start without opening it
  // again.
  form->ImageRestartClick();
  EXPECT_TRUE(form->resultLabels.empty());
  EXPECT_FALSE(form->PanelBackOcrStart->isHidden());
  EXPECT_FALSE(form->ImageOcrStart->isHidden());
  EXPECT_TRUE(form->PanelBackExport->isHidden());
  EXPECT_FALSE(form->Panel01->isHidden());
}

TEST_F(OcrWindow, IncompleteWordItemsStillGiveAnEmptyLabelAtTheOrigin) {
  Create(2048, 1050);
  Open(Card(1024, 768));
  // No crop is written in this test, so its origin is set by hand.
  form->visibleLeft = 0;
  form->visibleTop = 141;
  // Four faulty items: no location, a location that is text, a left edge of 2 to the 32nd, which
  // is too large for a 32-bit int, and words that are not a string. Each still gets a label, so
  // labels and reply items keep the same numbering.
  ASSERT_TRUE(form->ShowGeneralResult(Json(
      "{\"words_result\":[{\"words\":\"no location\"},"
      "{\"words\":\"text location\",\"location\":\"10,20\"},"
      "{\"words\":\"too far\",\"location\":{\"left\":4294967296,\"top\":1,\"width\":1,\"height\":1}},"
      "{\"words\":7,\"location\":{\"left\":1,\"top\":1,\"width\":1,\"height\":1}},"
      "{\"words\":\"<b>kept</b>\",\"location\":{\"left\":5,\"top\":6,\"width\":300,\"height\":40}}]}")));
  ASSERT_EQ(form->resultLabels.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(form->resultLabels[i]->text(), "") << i;
    // Position 0, 0 plus the crop's origin (0, 141).
    EXPECT_EQ(form->resultLabels[i]->pos(), QPoint(0, 141)) << i;
  }
  EXPECT_EQ(form->resultLabels[4]->text(), "<b>kept</b>");
  // Recognised text is shown letter by letter; left to detect the format, a label could take the
  // tags as markup and swallow them.
  EXPECT_EQ(form->resultLabels[4]->textFormat(), Qt::PlainText);
  EXPECT_EQ(form->resultLabels[4]->pos(), QPoint(5, 147));
}

TEST_F(OcrWindow, FailedJobsShowTheirBoxAndReturnToThePicture) {
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> replies;
    std::vector<std::string> boxes;
  };
  // result_data is itself JSON inside a string, hence the second level of escaping. It reports a
  // finished job that found no forms.
  const std::string poll = "{\"result\":{\"ret_code\":3,\"result_data\":\"{\\\"form_num\\\":0}\"}}";
  // A general job uses a token and one reply; a table job uses a token, a request id and then a
  // poll. A failure ends the job at that point, so the lists differ in length. A general reply
  // that is not JSON is the one case that shows no box.
  const Case cases[] = {
      {"nothing found", OcrModeGeneral, {kToken, "{\"words_result\":[]}"}, {OcrNoTextText}},
      {"no words_result", OcrModeGeneral, {kToken, "{\"log_id\":1}"}, {OcrNoTextText}},
      {"token refused", OcrModeGeneral, {"{\"error\":\"invalid_client\"}"}, {OcrNetworkText}},
      {"reply not JSON", OcrModeGeneral, {kToken, "[1, 2"}, {}},
      {"table without request id", OcrModeForm, {kToken, "{\"result\":[{}]}"}, {OcrRequestText}},
      {"poll reply not JSON", OcrModeForm,
       {kToken, "{\"result\":[{\"request_id\":\"1\"}]}", "{\"result\":"}, {OcrResultText}},
      {"table without forms", OcrModeForm,
       {kToken, "{\"result\":[{\"request_id\":\"1\"}]}", poll}, {OcrNoTextText}},
  };
  // One window for all the cases, so each of them also shows that the failure before it left the
  // form able to start a new job.
  Create(1920, 1080);
  Open(Card(320, 240));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.requests.clear();
    (c.mode == OcrModeForm ? form->RadioButtonForm : form->RadioButtonGeneral)->click();
    ASSERT_EQ(form->ocrMode, c.mode);
    for (const auto& r : c.replies) server.PushJson(r);
    const std::string crop = RunJob();
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_FALSE(std::filesystem::exists(crop));
    for (const auto& box : dialogs.Of(platform::DialogRequest::kMessageBox))
      EXPECT_EQ(box.caption, OcrBoxCaption);
    ExpectPictureState();
    EXPECT_TRUE(form->resultLabels.empty());
    EXPECT_TRUE(form->StringGrid1->isHidden());
    EXPECT_TRUE(form->CropPath().empty());
  }
}

TEST_F(OcrWindow, NothingVisibleStartsNoJob) {
  Create(1920, 1080);
  Open(Card(320, 240));
  // An empty picture rectangle has no visible part to crop, so the start fails on the form's side,
  // before the thread is woken or anything is sent.
  form->Image01->setGeometry(0, 0, 0, 0);
  form->ImageOcrStartClick();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{OcrEncodingText}));
  EXPECT_TRUE(form->Thread()->Suspended());
  EXPECT_TRUE(server.Requests().empty());
  ExpectPictureState();
}

TEST_F(OcrWindow, StopDuringTheTokenRequestEndsQuietlyAndCloseWaitsForIt) {
  Create(1920, 1080);
  Open(Card(320, 240));
  form->show();
  // The request is received but stays unanswered until Release, which keeps the job inside its
  // token request while the window is examined.
  server.Push(ScriptedReply::Hold());
  form->ImageOcrStartClick();
  ASSERT_FALSE(form->CropPath().empty());
  const std::string crop = form->CropPath();
  EXPECT_TRUE(std::filesystem::exists(crop));
  EXPECT_FALSE(form->ImageMask->isHidden());
  EXPECT_EQ(form->LabelOcring->text().toStdString(), OcrBusyText);
  EXPECT_FALSE(form->ImageOcrStop->isHidden());
  EXPECT_TRUE(form->PanelBackReturn->isHidden());
  // Makes sure the thread really is waiting on the network. Otherwise the stop below could come
  // before the request was sent.
  ASSERT_TRUE(server.WaitForRequests(1));

  // While a job runs, the close query answers with a box and the window stays open.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(Boxes(), (std::vector<std::string>{OcrStopFirstText}));
  EXPECT_EQ(dialogs.requests[0].caption, OcrBoxCaption);

  form->ImageOcrStopClick();
  EXPECT_EQ(form->LabelOcring->text().toStdString(), OcrStoppingText);
  // The stop shortens the read timeout of the client that the job is waiting on, so the held
  // request ends soon instead of after the full job timeout.
  EXPECT_EQ(client.ReadTimeout(), OcrStopTimeoutMs);
  ASSERT_TRUE(WaitServing([&] { return form->Thread()->Suspended(); }, 60000));
  // Still only the box from the refused close; a job stopped by the user reports nothing.
  EXPECT_EQ(Boxes().size(), 1u);
  ExpectPictureState();
  EXPECT_FALSE(std::filesystem::exists(crop));
  // After the stop the job did not go on from the token to the recognition request.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(form->close());
  server.Release();
}

TEST_F(OcrWindow, DestroyingTheWindowEndsARunningJob) {
  Create(1920, 1080);
  Open(Card(320, 240));
  server.Push(ScriptedReply::Hold());
  form->ImageOcrStartClick();
  const std::string crop = form->CropPath();
  ASSERT_TRUE(server.WaitForRequests(1));
  form.reset();
  // Nothing waits between the reset and this check, so the destructor itself has to end the job
  // and delete the crop before it returns.
  EXPECT_FALSE(std::filesystem::exists(crop));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(server.Requests().size(), 1u);
  server.Release();
}

TEST_F(OcrWindow, NothingSecretReachesTheOutput) {
  const std::string ini = dir.file("System.ini");
  // Host points at the loopback server, so the job reads its settings from the file yet stays on
  // this machine.
  std::ofstream(ini) << "[CloudOcr]\nHost=" << server.Url()
                     << "\nAppId=APPID-9\nApiKey=API-KEY-9\nSecretKey=SECRET-KEY-9\n";
  host.iniPath = ini;
  // Capture begins before the window exists, so output from construction and from reading the
  // settings is searched too.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Create(1920, 1080);
  Open(Card(320, 240));
  server.PushJson("{\"access_token\":\"TOKEN-SECRET-9\"}");
  // The recognition request is dropped without a reply. This takes the job through its network
  // error, where a message might be tempted to include the request.
  server.Push(ScriptedReply::Close());
  RunJob();
  const std::string out =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  const auto log = server.Requests();
  ASSERT_EQ(log.size(), 2u);
  // Proves that the key from the file was really used. Otherwise the search below would pass
  // merely because the secrets had not been read.
  EXPECT_NE(log[0].target.find("client_id=API-KEY-9"), std::string::npos);
  for (const char* secret : {"API-KEY-9", "SECRET-KEY-9", "TOKEN-SECRET-9", "APPID-9"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  EXPECT_EQ(Boxes(), (std::vector<std::string>{OcrNetworkText}));
}

// --- results ------------------------------------------------------------------------

TEST_F(OcrWindow, FittedLabelFontIsTheLargestThatFits) {
  Create(1920, 1080);
  struct Case {
    const char* text;
    int width, height;
  };
  // The second text is far wider than 10 pixels even at the smallest size, so it rests at 5
  // although it does not fit; the third has room to spare, to reach for the upper end at 50.
  const Case cases[] = {{"中文字", 400, 60},
                        {"很长很长的一行识别出来的文字", 10, 10},
                        {"a", 2000, 400},
                        {"Word", 120, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QLabel label(QString::fromUtf8(c.text), form->PanelOcr);
    label.setFont(form->LabelTemplate->font());
    label.setGeometry(0, 0, c.width, c.height);
    form->FitLabelFont(&label);
    const int size = label.font().pointSize();
    // Measures independently of the form: the font's line height and the text's advance must both
    // stay within the label.
    auto fitsAt = [&](int points) {
      QFont f = label.font();
      f.setPointSize(points);
      const QFontMetrics m(f);
      return m.height() <= c.height && m.horizontalAdvance(label.text()) <= c.width;
    };
    ASSERT_GE(size, 5);
    ASSERT_LE(size, 50);
    // At 5 the text may still be too large, and at 50 a larger size may still fit, so each check
    // is left out at its own end of the range.
    if (size > 5) EXPECT_TRUE(fitsAt(size));
    if (size < 50) EXPECT_FALSE(fitsAt(size + 1));
  }
}

// Wraps table data as a finished poll reply. The data goes in as a string and the JSON writer does
// the escaping, so callers can pass text that is not valid JSON.
std::string TableReply(const std::string& data) {
  QJsonObject result;
  result["ret_code"] = 3;
  result["result_data"] = QString::fromStdString(data);
  QJsonObject reply;
  reply["result"] = result;
  return QJsonDocument(reply).toJson().toStdString();
}

TEST_F(OcrWindow, TableResultFillsTheGridFromTheLastFormWithCells) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::vector<std::string>> cells;
  };
  // A cell's word is written to each row and column it lists, so A fills both columns and the
  // untouched cell below stays empty. Of several forms the last one with cells wins: Y replaces X
  // and the empty third form is passed over. Indices that are negative, too large, text or
  // fractions drop their item without enlarging the grid, so only row 1 counts and row 0 is left
  // blank.
  const Case cases[] = {
      {"spanning cell", "{\"form_num\":1,\"forms\":[{\"body\":["
                        "{\"row\":[0],\"column\":[0,1],\"word\":\"A\"},"
                        "{\"row\":[1],\"column\":[1],\"word\":\"B\"}]}]}",
       {{"A", "A"}, {"", "B"}}},
      {"two forms", "{\"form_num\":2,\"forms\":["
                    "{\"body\":[{\"row\":[0],\"column\":[0],\"word\":\"X\"}]},"
                    "{\"body\":[{\"row\":[0],\"column\":[0,1,2],\"word\":\"Y\"}]},"
                    "{\"body\":[]}]}",
       {{"Y", "Y", "Y"}}},
      {"bad indices skipped", "{\"form_num\":1,\"forms\":[{\"body\":["
                              "{\"row\":[-1],\"column\":[0],\"word\":\"negative\"},"
                              "{\"row\":[1001],\"column\":[0],\"word\":\"too low\"},"
                              "{\"row\":[0],\"column\":[257],\"word\":\"too wide\"},"
                              "{\"row\":[\"1\"],\"column\":[0],\"word\":\"text\"},"
                              "{\"row\":[0.5],\"column\":[0],\"word\":\"half\"},"
                              "{\"row\":[1],\"column\":[0]},"
                              "{\"row\":[1],\"column\":[0],\"word\":\"ok\"}]}]}",
       {{""}, {"ok"}}},
  };
  Create(1920, 1080);
  // The same grid is refilled each time, going from 2 x 2 to 1 x 3 to 2 x 1, so rows, columns or
  // words left from the case before would be noticed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(form->ShowFormResult(Json(TableReply(c.data))));
    EXPECT_FALSE(form->StringGrid1->isHidden());
    const ExportGrid grid = form->GridCells();
    ASSERT_EQ(grid.size(), c.cells.size());
    for (std::size_t r = 0; r < grid.size(); ++r) {
      ASSERT_EQ(grid[r].size(), c.cells[r].size());
      for (std::size_t col = 0; col < grid[r].size(); ++col)
        EXPECT_EQ(grid[r][col].toStdString(), c.cells[r][col]) << r << "," << col;
    }
    const int columns = static_cast<int>(c.cells[0].size());
    // The columns share the 960-pixel panel evenly: 480 each for two, 320 each for three.
    EXPECT_EQ(form->StringGrid1->columnWidth(0), form->PanelOcr->width() / columns);
    // The grid ends 10 pixels above the export button. That button stands at y = 1029 on this
    // screen, so the grid is 1019 high.
    EXPECT_EQ(form->StringGrid1->geometry(),
              QRect(0, 0, form->PanelOcr->width(), form->PanelBackExport->y() - 10));
    EXPECT_EQ(form->StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(OcrWindow, TableRepliesWithoutCellsFindNothing) {
  // Each reply breaks one thing: a code other than 3, the code as text, no data, a result that is
  // not an object, data that is not JSON, a form count of 0, an empty list of forms, and forms
  // that are not a list.
  const std::string cases[] = {
      "{\"result\":{\"ret_code\":1,\"result_data\":\"{}\"}}",
      "{\"result\":{\"ret_code\":\"3\",\"result_data\":\"{}\"}}",
      "{\"result\":{\"ret_code\":3}}",
      "{\"result\":[]}",
      TableReply("not json"),
      TableReply("{\"form_num\":0,\"forms\":[{\"body\":[]}]}"),
      TableReply("{\"form_num\":1,\"forms\":[]}"),
      TableReply("{\"form_num\":1,\"forms\":{}}"),
  };
  Create(1920, 1080);
  for (const std::string& reply : cases) {
    SCOPED_TRACE(reply);
    dialogs.requests.clear();
    EXPECT_FALSE(form->ShowFormResult(Json(reply)));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{OcrNoTextText}));
    EXPECT_TRUE(form->StringGrid1->isHidden());
  }
}

TEST_F(OcrWindow, ReturnClearsTheResultAndShowsTheOpenButtons) {
  Create(2048, 1050);
  Open(Card(1024, 768));
  // Fills in a result without running a job; only the way back from it matters here.
  ASSERT_TRUE(form->ShowGeneralResult(Json(
      "{\"words_result\":[{\"words\":\"x\",\"location\":{\"left\":1,\"top\":1,\"width\":9,"
      "\"height\":9}}]}")));
  form->ImageReturnClick();
  EXPECT_TRUE(form->resultLabels.empty());
  EXPECT_TRUE(form->Panel01->isHidden());
  EXPECT_FALSE(form->PanelBackOpenPicture->isHidden());
  EXPECT_FALSE(form->PanelBackOcrStart->isHidden());
  EXPECT_FALSE(form->RadioButtonForm->isHidden());
  EXPECT_TRUE(form->PanelBackReturn->isHidden());
  // Turning and starting wait for a picture again.
  form->ImageOcrStartClick();
  EXPECT_TRUE(form->CropPath().empty());
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace

namespace {

// A photographed page: lines of text on white, drawn at known places.
constexpr int kPageLines = 6;
QRect PageLine(int i) { return QRect(100, 150 + i * 150, 1300, 80); }
QString PageText(int i) {
  // Both places marked %1 are filled by the single arg call, with the line number counted from 1.
  return QString::fromUtf8("第%1行：课堂讲义 Lesson text %1").arg(i + 1);
}

QImage Page() {
  QImage page(1600, 1200, QImage::Format_RGB888);
  page.fill(QColor(250, 248, 240));
  QPainter p(&page);
  QFont font("WenQuanYi Micro Hei");
  font.setPixelSize(64);
  p.setFont(font);
  p.setPen(QColor(20, 20, 30));
  for (int i = 0; i < kPageLines; ++i)
    p.drawText(PageLine(i), Qt::AlignLeft | Qt::AlignVCenter, PageText(i));
  // Columns 1300 to 1499 and rows 1000 to 1119, so the point (1400, 1060) sampled later lies in
  // the middle, well away from blurred edges.
  p.fillRect(1300, 1000, 200, 120, QColor(200, 40, 40));
  return page;
}

TEST_F(OcrWindow, ScreenShowsThePictureAndThenTheResultBesideIt) {
  // The button pictures load from beside the program, as when it runs.
  const std::filesystem::path oldDir = std::filesystem::current_path();
  std::filesystem::current_path(ORBIVUE_BIN_DIR);
  Create(1920, 1080);
  std::filesystem::current_path(oldDir);
  Open(Page());
  form->show();
  // Fitted at 0.6: 960 x 720 at (0, 180) in the left half.
  ASSERT_EQ(form->Image01->geometry(), QRect(0, 180, 960, 720));
  const std::string shots = std::string(ORBIVUE_BIN_DIR) + "/../screenshots";
  std::filesystem::create_directories(shots);
  QImage shot = form->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(1920, 1080));
  shot.save(QString::fromStdString(shots + "/ocr_picture.png"));
  // The red patch of the page is drawn where the fitted picture puts it.
  const QColor patch = shot.pixelColor(1400 * 6 / 10, 180 + 1060 * 6 / 10);
  EXPECT_GT(patch.red(), 150);
  EXPECT_LT(patch.green(), 100);

  // The service finds the lines where they are in the crop (display pixels).
  std::string words = "{\"words_result\":[";
  // Locations are given in crop pixels. The whole page is visible at 0.6, so the crop is 960 x 720
  // and each value is the page's times 6 / 10.
  for (int i = 0; i < kPageLines; ++i) {
    const QRect r = PageLine(i);
    words += std::string(i ? "," : "") + "{\"words\":\"" + PageText(i).toStdString() +
             "\",\"location\":{\"left\":" + std::to_string(r.x() * 6 / 10) +
             ",\"top\":" + std::to_string(r.y() * 6 / 10) + ",\"width\":" +
             std::to_string(r.width() * 6 / 10) + ",\"height\":" +
             std::to_string(r.height() * 6 / 10) + "}}";
  }
  words += "]}";
  server.PushJson(kToken);
  server.PushJson(words);
  RunJob();
  // Hides the zoom text as its timer would, so that it does not lie over the picture in the second
  // screenshot.
  form->TimerShowZoomFactorTimer();
  ASSERT_EQ(form->resultLabels.size(), static_cast<std::size_t>(kPageLines));
  shot = form->grab().toImage();
  shot.save(QString::fromStdString(shots + "/ocr_result.png"));
  // Each line's text stands on the right at the height it has on the left.
  for (int i = 0; i < kPageLines; ++i) {
    // Labels are placed relative to the result panel, whose left edge is at 960 in the window; the
    // grabbed image needs window coordinates.
    const QRect label = form->resultLabels[i]->geometry().translated(960, 0);
    // The first line: 180 + 150 * 6 / 10 = 270, the same height as on the left.
    EXPECT_EQ(label.y(), 180 + PageLine(i).y() * 6 / 10) << i;
    int dark = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    // Counting dark pixels shows that text was really painted in the label's rectangle, not just
    // that a label stands there.
    EXPECT_GT(dark, 50) << i;
  }
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
