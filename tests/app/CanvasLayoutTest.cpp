// The palette's layout on several screens, its input region and its hints.
#include <QBitmap>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Canvas.h"
#include "app/Main.h"
#include "liveview/Usbmaincamframethread.h"
#include "tests/app/CanvasFixture.h"

namespace {

// One expected position. The name is looked up as a Qt object name, and left and top are compared
// with x() and y(), which count from the control's parent rather than from the screen.
struct Place {
  const char* name;  // object name of a palette control
  int left, top;
};

// Searches the whole tree below the canvas. An unknown name is recorded as a failure but does not
// stop the test, so the caller gets null and has to check for it.
QWidget* Control(TFormCanvas* canvas, const char* name) {
  auto* w = canvas->findChild<QWidget*>(name);
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

void ExpectPlaces(TFormCanvas* canvas, const std::vector<Place>& places) {
  for (const Place& p : places) {
    QWidget* w = Control(canvas, p.name);
    // The failure is already recorded by Control; going on to the next entry lets one run report
    // every control that is out of place.
    if (!w) continue;
    EXPECT_EQ(w->x(), p.left) << p.name;
    EXPECT_EQ(w->y(), p.top) << p.name;
  }
}

// Adds nothing to the fixture. Each test calls Build itself, because the screen size and the
// edition flags differ from test to test and have to be known before the palette is created.
class CanvasLayout : public CanvasFixture {};

TEST_F(CanvasLayout, DesignScreenPlacesEveryGroup) {
  Build(1920, 1080);
  // The bar's row is the screen height less a button and a 5 pixel gap: 1080 - 65 - 5 = 1010.
  // Buttons in a group stand 70 apart, and a further 5 separates groups: Photo at 992 ends at
  // 1062, ZoomIn starts at 1067. Expand and Hide share one place, so only one of them should be
  // visible at a time.
  ExpectPlaces(canvas, {
      {"PanelBackMenu", 5, 1010},        {"PanelBackMinilize", 75, 1010},
      {"PanelBackMove", 642, 1010},      {"PanelBackNote", 712, 1010},
      {"PanelBackEraser", 782, 1010},    {"PanelBackRotation", 852, 1010},
      {"PanelBackFrozen", 922, 1010},    {"PanelBackPhoto", 992, 1010},
      {"PanelBackZoomIn", 1067, 1010},   {"PanelBackZoomOut", 1137, 1010},
      {"PanelBackAutoFit", 1207, 1010},  {"PanelBackExpand", 1641, 1010},
      {"PanelBackHide", 1641, 1010},     {"PanelBackCompare", 1711, 1010},
      {"PanelBackSaveAs", 1816, 1010},   {"PanelBackLogo", 1792, 0},
      {"PanelBackSetup", 5, 641},        {"PanelBackToolBox", 5, 726},
      {"PanelBackRecord", 5, 811},       {"PanelBackExit", 5, 896},
      {"PanelBackMenuArrow", 5, 981},    {"PanelBackToolBoxArrow", 230, 726},
      {"PanelBackScan", 261, 598},       {"PanelBackSpotLight", 261, 683},
      {"PanelBackPhotoDelay", 261, 768}, {"PanelBackSubCam", 261, 853},
      {"PanelBackNoteTool", 627, 840},   {"PanelBackEraserTool", 672, 934},
      {"PanelBackToolSetup", 785, 340},
  });
  // QRect::right() is left + width - 1, so the added 1 gives the edge that must meet the screen's
  // width.
  EXPECT_EQ(canvas->SaveAs.PanelBack->geometry().right() + 1, 1920);
  EXPECT_EQ(canvas->PanelBackToolSetup->size(), QSize(350, 401));
  EXPECT_EQ(canvas->BitBtnPhotoDelayExit->y(), 935);
  EXPECT_EQ(canvas->ScanBoxLeft, 680);
  EXPECT_EQ(canvas->ScanBoxTop, 138);
  EXPECT_EQ(canvas->ScanBoxWidth, 592);  // 594 rounded down to a multiple of 4
  EXPECT_EQ(canvas->ScanBoxHeight, 594);
  EXPECT_EQ(canvas->GridIconBottomOffset, -70);
  // Fatal on null, since the next line dereferences the pointer.
  ASSERT_NE(usbMainCamFrameThread.load(), nullptr);
  // A 540 pixel square, half the screen's height, centred on (960, 540).
  EXPECT_EQ(usbMainCamFrameThread.load()->GetSpotlightRect(), (TRect{690, 270, 1230, 810}));
}

TEST_F(CanvasLayout, BoardAndHelpFlagsAddTheirEntries) {
  Build(1920, 1080, /*board=*/true, /*help=*/true);
  // BlackBoard takes the free place after Minilize, 75 + 70 = 145, and Move stays at 642 as
  // without the flag. Help goes one 85 pixel step above Setup: 641 - 85 = 556.
  ExpectPlaces(canvas, {
      {"PanelBackBlackBoard", 145, 1010}, {"PanelBackMove", 642, 1010},
      {"PanelBackHelp", 5, 556},          {"PanelBackHelpArrow", 230, 556},
      {"PanelBackFeedBack", 261, 471},    {"PanelBackAbout", 261, 556},
      {"PanelBackManual", 261, 641},
  });
  // The window is never shown in these tests, so isVisible() would be false for every control.
  // isVisibleTo(canvas) tells whether the control would appear if the canvas did.
  EXPECT_TRUE(canvas->BlackBoard.PanelBack->isVisibleTo(canvas));
  canvas->ShowQualityPanel();
  EXPECT_EQ(canvas->PanelBackQuality->pos(), QPoint(1117, 934));
}

TEST_F(CanvasLayout, SmallScreenShrinksOnlyTheScanBox) {
  Build(1366, 768);
  EXPECT_EQ(canvas->ScanBoxLeft, 483);
  EXPECT_EQ(canvas->ScanBoxTop, 98);
  // The height of 422 rounded down to a multiple of 4, as on the design screen.
  EXPECT_EQ(canvas->ScanBoxWidth, 420);
  EXPECT_EQ(canvas->ScanBoxHeight, 422);
  EXPECT_EQ(canvas->Menu.PanelBack->size(), QSize(70, 65));
  EXPECT_EQ(canvas->Menu.PanelBack->y(), 768 - 65 - 5);
}

TEST_F(CanvasLayout, DoubleScreenDoublesSizesNotGaps) {
  Build(3840, 2160);
  // Buttons double to 140 x 130 but the gaps stay 5: the row is at 2160 - 130 - 5 = 2025, and
  // ZoomIn is at 1287 + 6 * 140 + 5 = 2132.
  ExpectPlaces(canvas, {{"PanelBackMenu", 5, 2025},
                        {"PanelBackMove", 1287, 2025},
                        {"PanelBackZoomIn", 2132, 2025},
                        {"PanelBackExpand", 3282, 2025},
                        {"PanelBackNoteTool", 1257, 1695}});
  EXPECT_EQ(canvas->ScanBoxLeft, 1360);
  EXPECT_EQ(canvas->ScanBoxTop, 276);
  EXPECT_EQ(canvas->ScanBoxWidth, 1188);
  // 1188 is already a multiple of 4, so here the width equals the height.
  EXPECT_EQ(canvas->ScanBoxHeight, 1188);
  // Pictures are drawn at the control's own size, not stretched from a small one.
  EXPECT_EQ(canvas->Menu.Img->Rendered().size(), QSize(140, 130));
}

TEST_F(CanvasLayout, ScreenChangeLaysThePaletteOutForTheNewSize) {
  struct Case {
    int width, height;
    std::vector<Place> places;
    int scanLeft, scanTop, scanWidth, scanHeight;
    QSize menu, smallEraser;
  };
  // Starts from 1920 x 1080, goes up to the double screen and comes back. The second case shows
  // that sizes are worked out afresh and do not build up from the previous layout.
  const Case cases[] = {
      {3840, 2160,
       {{"PanelBackMenu", 5, 2025}, {"PanelBackMove", 1287, 2025}, {"PanelBackZoomIn", 2132, 2025},
        {"PanelBackExpand", 3282, 2025}, {"PanelBackNoteTool", 1257, 1695}},
       1360, 276, 1188, 1188, QSize(140, 130), QSize(110, 110)},
      {1920, 1080,
       {{"PanelBackMenu", 5, 1010}, {"PanelBackMove", 642, 1010}, {"PanelBackZoomIn", 1067, 1010},
        {"PanelBackExpand", 1641, 1010}, {"PanelBackNoteTool", 627, 840},
        {"PanelBackExit", 5, 896}, {"PanelBackToolSetup", 785, 340}},
       680, 138, 592, 594, QSize(70, 65), QSize(55, 55)},
  };
  Build(1920, 1080);
  // What is open and chosen stays through the change.
  canvas->ShowPenTool();
  canvas->ShowFrozen(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The screen size has to change before the resize event arrives, because the new layout is
    // worked out from it.
    UseScreen(c.width, c.height);
    // The window system reports the window's new size.
    const QSize before = form->size();
    form->resize(c.width, c.height);
    // Qt holds back the resize event of a window that is not shown, so it is delivered by hand;
    // sendEvent returns only after it has been handled.
    QResizeEvent resized(QSize(c.width, c.height), before);
    QCoreApplication::sendEvent(form.get(), &resized);
    EXPECT_EQ(canvas->size(), QSize(c.width, c.height));
    ExpectPlaces(canvas, c.places);
    EXPECT_EQ(canvas->ScanBoxLeft, c.scanLeft);
    EXPECT_EQ(canvas->ScanBoxTop, c.scanTop);
    EXPECT_EQ(canvas->ScanBoxWidth, c.scanWidth);
    EXPECT_EQ(canvas->ScanBoxHeight, c.scanHeight);
    EXPECT_EQ(canvas->Menu.PanelBack->size(), c.menu);
    EXPECT_EQ(canvas->Menu.Img->Rendered().size(), c.menu);
    EXPECT_EQ(canvas->ImageSmallEraser->size(), c.smallEraser);
    EXPECT_EQ(canvas->GridIconBottomOffset, -c.menu.height() - 5);
    EXPECT_EQ(canvas->SaveAs.PanelBack->geometry().right() + 1, c.width);
    EXPECT_TRUE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
    EXPECT_TRUE(canvas->ImgPenColorMark->isVisibleTo(canvas));
    EXPECT_TRUE(canvas->Frozen.Pressed());
    EXPECT_EQ(canvas->Frozen.Label->text(), "Unfreeze");
    EXPECT_FALSE(canvas->Hide.PanelBack->isVisibleTo(canvas));
    // UpdateInputMask is not called here: the resize itself has to bring the region up to date. On
    // the double screen the Menu button lies below y = 1080, outside anything the old layout
    // covered.
    EXPECT_TRUE(canvas->InputRegion().contains(canvas->Menu.PanelBack->geometry().center()));
  }
}

TEST_F(CanvasLayout, StartsWithTheBarAtRestAndEverythingElseHidden) {
  Build(1920, 1080);
  for (TPaletteButton* b : {&canvas->Menu, &canvas->Minilize, &canvas->Move, &canvas->Note,
                            &canvas->Eraser, &canvas->Rotation, &canvas->Frozen, &canvas->Photo,
                            &canvas->ZoomIn, &canvas->ZoomOut, &canvas->AutoFit, &canvas->Expand,
                            &canvas->Compare, &canvas->SaveAs}) {
    EXPECT_TRUE(b->PanelBack->isVisibleTo(canvas)) << b->PanelBack->objectName().toStdString();
    EXPECT_FALSE(b->Pressed()) << b->PanelBack->objectName().toStdString();
    // Grey 75 in each channel, the caption colour at rest.
    EXPECT_EQ(b->Label->Color(), 0x4B4B4Bu);
  }
  // The vector type is spelled out because the list mixes pointers to different widget classes,
  // which a bare braced list could not deduce.
  for (QWidget* w : std::vector<QWidget*>{
           canvas->Hide.PanelBack, canvas->BlackBoard.PanelBack, canvas->Exit.PanelBack,
           canvas->Scan.PanelBack, canvas->FeedBack.PanelBack, canvas->Ocr.PanelBack,
           canvas->CN.PanelBack, canvas->PanelBackNoteTool, canvas->PanelBackEraserTool,
           canvas->PanelBackToolSetup, canvas->PanelBackQuality, canvas->ImagePhotoDelayBack,
           canvas->ImageScanBar, canvas->PanelVideoFrozen, canvas->PanelBMWidth,
           canvas->ImageSmallEraser, canvas->ImageBigEraser, canvas->PanelBackLogo})
    EXPECT_FALSE(w->isVisibleTo(canvas)) << w->objectName().toStdString();
  EXPECT_FALSE(canvas->TimerScanBar->isActive());
  EXPECT_FALSE(canvas->TimerPhotoDelay->isActive());
  EXPECT_FALSE(canvas->TimerShowHint->isActive());
  // The captions are the English ones, which Build selects before creating the palette. Move's
  // caption is "Select", unlike its object name.
  EXPECT_EQ(canvas->Move.Label->text(), "Select");
  EXPECT_EQ(canvas->Frozen.Label->text(), "Freeze");
  EXPECT_EQ(canvas->Exit.Label->text(), "Exit");
}

TEST_F(CanvasLayout, InputRegionIsTheOpaquePixelsOfVisibleControls) {
  Build(1920, 1080);
  canvas->UpdateInputMask();
  // A copy of the region with the pop-ups closed; later states have to be fetched again through
  // InputRegion().
  const QRegion region = canvas->InputRegion();
  const QPoint menuFace = canvas->Menu.PanelBack->geometry().center();
  EXPECT_TRUE(region.contains(menuFace));
  // The video between the groups, and the rounded corner of a button's face.
  EXPECT_FALSE(region.contains(QPoint(960, 540)));
  // In the bar's own row, but between Minilize, which ends at 145, and Move at 642.
  EXPECT_FALSE(region.contains(QPoint(400, 1040)));
  EXPECT_FALSE(region.contains(canvas->Menu.PanelBack->pos()));
  // Opening a pop-up adds it; closing takes it away again.
  const QPoint penTool = canvas->PanelBackNoteTool->geometry().center();
  // Checked before opening, so that the later hit can only come from the pop-up.
  EXPECT_FALSE(region.contains(penTool));
  canvas->ShowPenTool();
  canvas->UpdateInputMask();
  EXPECT_TRUE(canvas->InputRegion().contains(penTool));
  canvas->HidePenTool();
  canvas->UpdateInputMask();
  EXPECT_FALSE(canvas->InputRegion().contains(penTool));
}

TEST_F(CanvasLayout, FreezeHintCentredThenGoneOnTheTimer) {
  Build(1920, 1080);
  canvas->ShowFreezeHint();
  // Centred on (960, 540), the panel starts 75 to the left and 17 above.
  EXPECT_EQ(canvas->PanelVideoFrozen->pos(), QPoint(885, 523));
  EXPECT_EQ(canvas->LabelVideoFrozen->text(), "Freeze Video");
  EXPECT_TRUE(canvas->PanelVideoFrozen->isVisibleTo(canvas));
  EXPECT_TRUE(canvas->TimerShowHint->isActive());
  EXPECT_EQ(canvas->TimerShowHint->interval(), 1000);
  // Called directly instead of waiting out the second. The handler must also stop the timer, or it
  // would go on firing every 1000 ms.
  canvas->TimerShowHintTimer();
  EXPECT_FALSE(canvas->PanelVideoFrozen->isVisibleTo(canvas));
  EXPECT_FALSE(canvas->TimerShowHint->isActive());
  canvas->ShowUnfreezeHint();
  EXPECT_EQ(canvas->LabelVideoFrozen->text(), "Unfreeze Video");
}

TEST_F(CanvasLayout, MissingPictureFilesKeepTheDrawings) {
  // The private program folder has no images folder at all.
  Build(1920, 1080);
  const QImage rest = canvas->Minilize.Img->Rendered();
  EXPECT_FALSE(rest.isNull());
  // An image can be non-null and still fully transparent, so the centre pixel must have some
  // opacity to prove that something was drawn.
  EXPECT_GT(qAlpha(rest.pixel(rest.width() / 2, rest.height() / 2)), 0);
}

}  // namespace
