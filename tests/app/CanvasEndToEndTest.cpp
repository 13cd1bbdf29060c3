// The palette driven only by mouse events at the main window's window, over
// the live simulated camera: choose the pen and a colour, draw, save.
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Photoadapter.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Comparegridview.h"
#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "platform/messages/Messages.h"
#include "platform/screen/Screen.h"
#include "support/DialogScript.h"
#include "support/LoopUntil.h"
#include "support/SimCamFixture.h"
#include "support/UsbCamSlots.h"
#include "ui/Drawresult.h"
#include "ui/Languages.h"
#include "ui/Scale.h"
#include "WindowInput.h"

namespace {

class CanvasEndToEnd : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("ORBIVUE_SCREEN", "1920x1080", 1);
    platform::UpdateScreenSize();
    InitScaleFactors();
    SetLanguage(ulEnglish);
    AddCamera("0c45", "1111", {Mjpg(1280, 720)}, "Document Camera");
    ASSERT_TRUE(MainCam_OpenAndChoose());
    ASSERT_TRUE(MainCam_Open());
  }
  void TearDown() override {
    FormDrawResult = nullptr;
    form.reset();
    CloseUsbCameraSlots();
    unsetenv("ORBIVUE_SCREEN");
    platform::UpdateScreenSize();
    InitScaleFactors();
    SimCamFixture::TearDown();
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) { MouseAt(form.get(), type, at, held); }
  void Click(QPoint at) { ClickAt(form.get(), at); }
  static QPoint Centre(QWidget* w) { return CentreInWindow(w); }

  // The program's main window on the 1280 x 720 camera, with its palette and
  // photo strip, showing the camera's picture in its panel.
  TFormCanvas* Start() {
    std::ofstream(exe.file("System.ini")) << "[Resolution]\nUsbResolution=0\n";
    form = std::make_unique<TMainForm>(nullptr, exe.path());
    TFormCanvas* canvas = CreateFormCanvas(form.get());
    form->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*form));
    // The offscreen screen is small; the window keeps the size it is given.
    form->setGeometry(0, 0, 1920, 1080);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(form->GetResolutionWidth(form->GetResolutionIndex()), 1280);
    // The first show started the camera; wait for its picture in the panel.
    EXPECT_TRUE(WaitServing([&] { return LiveShown(form->PanelMain->GrabBacking()); }, 30000));
    // Starting the camera asked for a maximised window, which the small
    // offscreen screen makes 800 pixels wide: the test's screen again.
    form->setWindowState(Qt::WindowNoState);
    form->setGeometry(0, 0, 1920, 1080);
    QCoreApplication::processEvents();
    return canvas;
  }
  // The camera's picture in the middle of the area, the background around it.
  static bool LiveShown(const QImage& shown) {
    return shown.size() == QSize(1920, 1080) && shown.pixelColor(960, 540) != BackgroundColor &&
           shown.pixelColor(30, 30) == BackgroundColor;
  }
  // The two black cells of a new compare grid, left and right, where the
  // live view has its background.
  static bool GridShown(const QImage& shown) {
    return shown.size() == QSize(1920, 1080) && shown.pixelColor(30, 30) == QColor(Qt::black) &&
           shown.pixelColor(1890, 30) == QColor(Qt::black);
  }

  TempDir exe, home, drawings;
  std::unique_ptr<TMainForm> form;
};

TEST_F(CanvasEndToEnd, PenColourStrokeOnTheLiveCameraIsSavedAroundThePicture) {
  TFormCanvas* canvas = Start();
  form->StorageDraw = drawings.path();
  const TRect view = form->CurrentView.Rect;
  ASSERT_EQ(view, (TRect{448, 252, 1472, 828}));

  // Pen, then its pop-up, then the red colour cell.
  Click(Centre(canvas->Note.Img));
  ASSERT_EQ(form->DrawTool, dtPen);
  Click(Centre(canvas->Note.ImgSel));
  ASSERT_TRUE(canvas->PanelBackNoteTool->isVisible());
  const QPoint red = canvas->ImgNoteTool->mapTo(form.get(), QPoint(207, 32));
  Click(red);
  ASSERT_EQ(form->PenColor, 2);

  // A press on the video closes the pop-up and starts the stroke; it runs
  // from 50 source pixels left of the picture into it.
  const int y = 540;
  Mouse(QEvent::MouseButtonPress, QPoint(408, y), Qt::LeftButton);
  EXPECT_FALSE(canvas->PanelBackNoteTool->isVisible());
  for (int x = 420; x <= 600; x += 20) Mouse(QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, QPoint(600, y), Qt::NoButton);
  ASSERT_EQ(form->ActivePen->GetStrokeCount(), 1);

  TFormDrawResult dialog;
  FormDrawResult = &dialog;
  std::string memo;
  DialogScript script;
  script.formAction = [&](QDialog& d) {
    memo = dialog.Memo1->toPlainText().toStdString();
    dialog.ButtonExit->click();
  };
  Click(Centre(canvas->SaveAs.Img));
  ASSERT_TRUE(LoopUntil([&] { return !memo.empty(); }));
  const std::string prefix = "Draw has been saved to:\n";
  ASSERT_EQ(memo.rfind(prefix, 0), 0u) << memo;
  const QImage saved(QString::fromStdString(memo.substr(prefix.size())));
  ASSERT_FALSE(saved.isNull());
  // The 1280 x 720 picture grown 50 px to the left by the stroke.
  EXPECT_EQ(saved.size(), QSize(1330, 720));
  const QColor left = saved.pixelColor(3, 100);
  EXPECT_LT(left.red() + left.green() + left.blue(), 40) << "black where nothing was";
  const QColor stroke = saved.pixelColor(25, 360);
  EXPECT_GT(stroke.red(), 180);
  EXPECT_LT(stroke.green(), 70);
  EXPECT_LT(stroke.blue(), 70);
}

TEST_F(CanvasEndToEnd, CompareShowsTheGridAtTheFirstFrameAfterEveryPress) {
  TFormCanvas* canvas = Start();
  const QPoint compare = Centre(canvas->Compare.Img);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Click(compare);
    ASSERT_NE(GetCompareGridView(), nullptr);
    // The cameras stand still while the grid is open: nothing but the press
    // itself may put the grid on the screen.
    ASSERT_TRUE(GridShown(form->PanelMain->GrabBacking()));
    Click(compare);  // the pressed picture: Exit
    ASSERT_EQ(GetCompareGridView(), nullptr);
    ASSERT_TRUE(WaitServing([&] { return LiveShown(form->PanelMain->GrabBacking()); }, 30000));
  }
}

}  // namespace
