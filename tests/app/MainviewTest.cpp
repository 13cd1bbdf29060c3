#include <QCoreApplication>
#include <QFont>
#include <QResizeEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Main.h"
#include "support/ScreenFixture.h"
#include "support/TempDir.h"

namespace {

// The main window on a 1920 x 1080 screen with its panel filling it, in a
// private program folder and home; no camera is open, so the shown picture
// is the panel's size.
class MainView : public ScreenFixture {
 protected:
  void SetUp() override {
    UseScreen(1920, 1080);
    if (const char* home = std::getenv("HOME")) previousHome = home;
    setenv("HOME", homeDir.path().c_str(), 1);
    form = std::make_unique<TMainForm>(nullptr, exeDir.path());
    form->resize(1920, 1080);
  }
  void TearDown() override {
    form->close();
    form.reset();
    setenv("HOME", previousHome.c_str(), 1);
    ScreenFixture::TearDown();
  }
  TempDir exeDir, homeDir;
  std::string previousHome;
  std::unique_ptr<TMainForm> form;
};

TEST_F(MainView, StartsOverTheWholeScreen) {
  EXPECT_EQ(form->CurrentView.Rect, (TRect{0, 0, 1920, 1080}));
  EXPECT_EQ(form->CurrentView.Rotation, 0);
  EXPECT_FALSE(form->IsUserFrozen());
  EXPECT_EQ(form->FreezeDepth, 0);
}

TEST_F(MainView, FitShowsThePictureAtZeroPointEightCentred) {
  form->FitView();
  EXPECT_EQ(form->CurrentView.Rect, (TRect{192, 108, 1728, 972}));
  EXPECT_FLOAT_EQ(form->CurrentView.Zoom, 0.8f);
}

TEST_F(MainView, QuarterTurnSwapsTheRectangleAboutItsCentre) {
  form->FitView();
  form->RotateLiveView(1);
  EXPECT_EQ(form->CurrentView.Rect, (TRect{528, -228, 1392, 1308}));
  EXPECT_EQ(form->CurrentView.Rotation, 1);
  form->RotateLiveView(3);
  EXPECT_EQ(form->CurrentView.Rect, (TRect{528, -228, 1392, 1308}));
  form->RotateStillView(0);
  EXPECT_EQ(form->CurrentView.Rect, (TRect{192, 108, 1728, 972}));
  EXPECT_EQ(form->CurrentView.Rotation, 0);
}

TEST_F(MainView, FitOfATurnedLiveViewUsesTheSwappedSource) {
  form->CurrentView.Rotation = 1;
  form->FitView();
  // The panel turned: 1080 x 1920 fitted into 1920 x 1080, then shown at 0.8.
  EXPECT_EQ(form->CurrentView.Rect.Width(), 864);
  EXPECT_EQ(form->CurrentView.Rect.Height(), 1536);
  // The fitted width 607 is odd: its halving leaves the centre one pixel left.
  EXPECT_EQ(CentreOf(form->CurrentView.Rect), (TPoint{959, 540}));
}

TEST_F(MainView, KeyZoomStopsAtFive) {
  form->SetZoom(4.9f);
  EXPECT_FALSE(form->ZoomInStep());
  EXPECT_FLOAT_EQ(form->CurrentView.Zoom, 4.9f);
  EXPECT_TRUE(form->KeyZoomInStep());
  EXPECT_FLOAT_EQ(form->CurrentView.Zoom, 5.0f);
  EXPECT_FALSE(form->KeyZoomInStep());
  form->SetZoom(0.1f);
  EXPECT_FALSE(form->KeyZoomOutStep());
  form->SetZoom(0.105f);
  EXPECT_FALSE(form->ZoomOutStep());
}

TEST_F(MainView, ZoomAfterFitKeepsTheCentreAndCoversThePanelCentre) {
  form->FitView();
  form->SetZoom(1.6f);
  form->ApplyZoom();
  EXPECT_EQ(form->CurrentView.Rect, (TRect{-576, -324, 2496, 1404}));
  // A picture pushed right of the centre is pulled back over it when zooming.
  form->SetViewLeft(1500);
  form->SetZoom(0.5f);
  form->ApplyZoom();
  EXPECT_LE(form->CurrentView.Rect.Left, 960);
  EXPECT_GE(form->CurrentView.Rect.Right, 960);
  EXPECT_EQ(form->CurrentView.Rect.Width(), 960);
}

TEST_F(MainView, EmptyRectangleOrPanelLeavesTheViewAsItIs) {
  form->CurrentView.Rect = TRect{100, 100, 100, 100};
  form->SetZoom(2.0f);
  form->ApplyZoom();
  EXPECT_EQ(form->CurrentView.Rect, (TRect{100, 100, 100, 100}));

  // A panel of no size has no source size either: the fit is skipped.
  form->resize(0, 0);
  form->CurrentView.Rect = TRect{1, 2, 3, 4};
  form->FitView();
  EXPECT_EQ(form->CurrentView.Rect, (TRect{1, 2, 3, 4}));
}

TEST_F(MainView, DraggedPictureSnapsBackToThePanelCentreOnRelease) {
  form->FitView();
  form->MouseDownPos = TPoint{1000, 500};
  form->PanView(-100, 500);  // its right edge (1728 - 1100 = 628) now left of the centre
  EXPECT_EQ(form->CurrentView.Rect.Right, 628);
  form->ClampViewToPanel();
  EXPECT_EQ(form->CurrentView.Rect.Right, 960);
  EXPECT_EQ(form->CurrentView.Rect.Width(), 1536);
  EXPECT_EQ(form->CurrentView.Rect.Top, 108);
}

TEST_F(MainView, SmallPointerMovesAccumulateBeforeAPan) {
  form->FitView();
  form->MouseDownPos = TPoint{100, 100};
  form->PanView(104, 95);  // within 5 px both ways: no change
  EXPECT_EQ(form->CurrentView.Rect, (TRect{192, 108, 1728, 972}));
  EXPECT_EQ(form->MouseDownPos, (TPoint{100, 100}));
  form->PanView(106, 98);
  EXPECT_EQ(form->CurrentView.Rect, (TRect{198, 106, 1734, 970}));
  EXPECT_EQ(form->MouseDownPos, (TPoint{106, 98}));
}

TEST_F(MainView, UserFreezeBeforeAPushSurvivesTheNesting) {
  form->Freeze();
  form->PushFreeze();
  form->PushFreeze();
  form->PopFreeze();
  form->PopFreeze();
  EXPECT_TRUE(form->IsUserFrozen());
  EXPECT_EQ(form->FreezeDepth, 0);
  form->PopFreeze();  // unbalanced: nothing
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_TRUE(form->IsUserFrozen());
}

TEST_F(MainView, LastPopMakesAPushedPictureLiveEvenAfterAUserFreeze) {
  form->PushFreeze();
  EXPECT_TRUE(form->IsUserFrozen());
  form->PushFreeze();
  // The palette's freeze button toggles while the mode holds the picture.
  form->Unfreeze();
  form->Freeze();
  form->PopFreeze();
  EXPECT_TRUE(form->IsUserFrozen());
  form->PopFreeze();
  EXPECT_FALSE(form->IsUserFrozen());
}

TEST_F(MainView, MinimisingFreezesAndRestoringResumes) {
  form->setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(form->FreezeDepth, 1);
  EXPECT_TRUE(form->IsUserFrozen());
  form->setWindowState(Qt::WindowMaximized);
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_FALSE(form->IsUserFrozen());
  // One more repaint once the restored panel has settled.
  EXPECT_TRUE(form->TimerUpdate->isActive());
}

TEST_F(MainView, ScreenChangeScalesTheWindowFromItsDesignFont) {
  form->setWindowState(Qt::WindowFullScreen);
  QFont f = form->font();
  f.setPixelSize(16);
  form->setFont(f);
  auto resizeNow = [&] {
    QResizeEvent e(form->size(), form->size());
    QCoreApplication::sendEvent(form.get(), &e);
  };
  setenv("ORBIVUE_SCREEN", "3840x2160", 1);
  resizeNow();
  EXPECT_EQ(form->ScreenSizeSeen, (TSize{3840, 2160}));
  EXPECT_EQ(form->font().pixelSize(), 32);
  setenv("ORBIVUE_SCREEN", "2560x1440", 1);
  resizeNow();
  EXPECT_EQ(form->font().pixelSize(), 21);
  EXPECT_EQ(ScaleValue(30), 40);  // the factors follow the new screen
}

}  // namespace
