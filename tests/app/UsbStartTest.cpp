#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "ui/Languages.h"
#include "app/Main.h"
#include "ui/Scale.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Framethread.h"
#include "platform/screen/Screen.h"
#include "support/DialogScript.h"
#include "support/SimCamFixture.h"
#include "support/UsbCamSlots.h"

namespace {

// The main window over one simulated USB document camera, opened as the
// splash's connect thread leaves it.
class UsbStart : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetLanguage(ulEnglish);
    AddCamera("0c45", "1111",
              {Mjpg(1280, 720), Mjpg(1600, 1200), Mjpg(1920, 1080), Mjpg(2048, 1536),
               Mjpg(2592, 1944)},
              "Document Camera");
    ASSERT_TRUE(MainCam_OpenAndChoose());
    ASSERT_TRUE(MainCam_Open());
  }
  void TearDown() override {
    if (form) form->close();
    form.reset();
    CloseUsbCameraSlots();
    SimCamFixture::TearDown();
  }
  TMainForm& Create() {
    form = std::make_unique<TMainForm>(nullptr, exe.path());
    return *form;
  }
  void WriteIni(const std::string& text) { std::ofstream(exe.file("System.ini")) << text; }
  std::string ReadIni() const {
    std::ifstream in(exe.file("System.ini"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir exe, home;
  std::unique_ptr<TMainForm> form;
};

TEST_F(UsbStart, StoredIndexBeyondTheListIsLoweredAppliedAndSaved) {
  WriteIni("[Resolution]\nUsbResolution=12\n");
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  EXPECT_EQ(f.UsbResolutionIndex, 4);
  EXPECT_NE(ReadIni().find("UsbResolution=4\n"), std::string::npos) << ReadIni();
  EXPECT_FALSE(f.PanelMain->isHidden());
  EXPECT_FALSE(f.AutoFocusOnce);  // started with USB: no Wi-Fi auto focus in this run
  // The picture parameters are the camera's own defaults again.
  int32_t min = 0, max = 0, def = 0;
  ASSERT_TRUE(MainCam_GetBrightnessRange(min, max, def));
  EXPECT_EQ(f.BrightnessParam.Value, def);
  EXPECT_EQ(f.BrightnessParam.Min, min);
  EXPECT_EQ(f.BrightnessParam.Max, max);
}

TEST_F(UsbStart, ResolutionMismatchAppliesTheExpectedEntryOrNothing) {
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  ASSERT_EQ(f.UsbResolutionIndex, 0);
  SendMessage(f.Handle(), WM_RESOLUTION_MISMATCH, 99, 0);  // no such entry: 0 x 0
  EXPECT_EQ(f.UsbResolutionIndex, 0);
  SendMessage(f.Handle(), WM_RESOLUTION_MISMATCH, 2, 0);
  EXPECT_EQ(f.UsbResolutionIndex, 2);
  EXPECT_EQ(f.GetResolutionWidth(2), 1920);  // the list runs widest first
  EXPECT_NE(ReadIni().find("UsbResolution=2\n"), std::string::npos) << ReadIni();
}

TEST_F(UsbStart, CameraFoundEndsTheSearchAndRestartsTheUsbCamera) {
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  SendMessage(f.Handle(), WM_CAMERA_LOST, 0, 0);
  EXPECT_FALSE(f.LabelSearchDevice->isHidden());
  // A Wi-Fi report while the USB camera answers switches nothing.
  SendMessage(f.Handle(), WM_CAMERA_FOUND, ctWifi, 0);
  EXPECT_EQ(f.CameraType, ctUsb);
  EXPECT_TRUE(f.LabelSearchDevice->isHidden());
  SendMessage(f.Handle(), WM_CAMERA_LOST, 0, 0);
  SendMessage(f.Handle(), WM_CAMERA_FOUND, ctUsb, 0);
  EXPECT_TRUE(f.LabelSearchDevice->isHidden());
  EXPECT_EQ(f.CameraType, ctUsb);
  EXPECT_TRUE(f.IsCameraOpen());
}

TEST_F(UsbStart, FrameThreadStartedWithTheCameraParksWhenAStopIsServed) {
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  UsbMainCamFrameThread* frames = usbMainCamFrameThread.load();
  ASSERT_NE(frames, nullptr);
  ASSERT_FALSE(frames->Suspended());
  // Served by parking until the camera is reopened; no resume may be left over.
  f.SetStreamMode(stmDynamic);
  EXPECT_TRUE(WaitServing([frames] { return frames->Suspended(); }, 5000));
}

}  // namespace

namespace {

TEST_F(UsbStart, RotateKeyTurnsTheLiveViewAQuarterAtATime) {
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  ASSERT_TRUE(f.IsCameraOpen());
  for (int expected : {1, 2, 3, 0}) {
    SendMessage(f.Handle(), WM_KEY_ROTATE, 0, 0);
    EXPECT_EQ(f.CurrentView.Rotation, expected);
  }
  f.FormClose();
}

TEST_F(UsbStart, ClosingWithTheCameraThreadsRunningEndsThemAll) {
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  UsbMainCamFrameThread* frames = usbMainCamFrameThread.load();
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(f.ActiveFrameThread, frames);
  ASSERT_NE(usbKeyThread.load(), nullptr);
  EXPECT_FALSE(frames->Suspended());
  EXPECT_FALSE(usbKeyThread.load()->Suspended());
  f.FormClose();
  EXPECT_EQ(usbMainCamFrameThread.load(), nullptr);
  EXPECT_EQ(usbKeyThread.load(), nullptr);
  EXPECT_EQ(f.ActiveFrameThread, nullptr);
  EXPECT_EQ(f.CurrentView.Pen, nullptr);
  EXPECT_FALSE(MainCam_IsOpen());
}

}  // namespace

namespace {

// A pixel of the composed video area is the background colour.
bool IsBackground(const QImage& area, int x, int y) { return area.pixelColor(x, y) == BackgroundColor; }

TEST_F(UsbStart, LiveFramesArePaintedIntoTheVideoPanelAtTheFittedRectangle) {
  setenv("ORBIVUE_SCREEN", "1920x1080", 1);
  platform::UpdateScreenSize();
  InitScaleFactors();
  WriteIni("[Resolution]\nUsbResolution=4\n");  // 1280 x 720: smaller than the panel
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  ASSERT_EQ(f.GetResolutionWidth(4), 1280);
  // Shown at 0.8, centred: 1024 x 576 at (448, 252).
  const TRect view = f.CurrentView.Rect;
  EXPECT_EQ(view, (TRect{448, 252, 1472, 828}));

  QImage area;
  ASSERT_TRUE(WaitServing(
      [&] {
        area = f.PanelMain->GrabBacking();
        return area.size() == QSize(1920, 1080) && !IsBackground(area, 960, 540);
      },
      30000));
  // Around the picture the background; inside it the test card, whose top
  // left is its light first colour bar.
  EXPECT_TRUE(IsBackground(area, view.Left - 2, view.Top - 2));
  EXPECT_TRUE(IsBackground(area, view.Right + 1, view.Bottom + 1));
  const QColor bar = area.pixelColor(view.Left + 20, view.Top + 40);
  EXPECT_GT(bar.red(), 150);
  EXPECT_GT(bar.green(), 150);
  EXPECT_GT(bar.blue(), 150);

  // A smaller screen: the window and the composed area follow it.
  setenv("ORBIVUE_SCREEN", "1280x720", 1);
  QResizeEvent resize(f.size(), f.size());
  QCoreApplication::sendEvent(&f, &resize);
  EXPECT_EQ(f.PanelMain->size(), QSize(1280, 720));
  EXPECT_TRUE(WaitServing([&] { return f.PanelMain->GrabBacking().size() == QSize(1280, 720); },
                          30000));

  form.reset();
  unsetenv("ORBIVUE_SCREEN");
  platform::UpdateScreenSize();
  InitScaleFactors();
}

}  // namespace

namespace {

// A settings file that cannot be written does not stop the camera: it starts,
// its picture runs while the error is shown, once, in a box that comes after
// the start, and the index waits in memory for the next save that can write.
TEST_F(UsbStart, UnwritableSettingsFileLeavesTheCameraRunningAndIsToldOnce) {
  WriteIni("[Resolution]\nUsbResolution=3\n");
  const std::string ini = exe.file("System.ini");
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  std::vector<bool> pictureUnderBox;
  DialogScript dialogs;
  TMainForm& f = Create();
  // Closed while the boxes are still answered: the close reports its save too.
  struct CloseFirst {
    std::unique_ptr<TMainForm>& form;
    ~CloseFirst() {
      if (form) form->close();
    }
  } closeFirst{form};
  dialogs.answer = [&](const platform::DialogRequest&) {
    pictureUnderBox.push_back(WaitServing(
        [&] {
          const QImage area = f.PanelMain->GrabBacking();
          return !area.isNull() && !IsBackground(area, area.width() / 2, area.height() / 2);
        },
        30000));
    return platform::DialogAnswer{platform::IDOK, {}};
  };
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  EXPECT_TRUE(dialogs.requests.empty());  // nothing waits for a box during the start
  EXPECT_FALSE(f.PanelMain->isHidden());
  ASSERT_NE(usbMainCamFrameThread.load(), nullptr);
  EXPECT_FALSE(usbMainCamFrameThread.load()->Suspended());
  EXPECT_EQ(f.UsbResolutionIndex, 3);

  auto serveEvents = [] {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  };
  serveEvents();
  ASSERT_EQ(dialogs.Of(platform::DialogRequest::kMessageBox).size(), 1u);
  EXPECT_EQ(dialogs.requests[0].text, "Unable to write to " + ini);
  EXPECT_EQ(dialogs.requests[0].flags & 0xF0, platform::MB_ICONERROR);
  EXPECT_EQ(pictureUnderBox, std::vector<bool>{true});

  // Another resolution that cannot be saved either is not told again.
  SendMessage(f.Handle(), WM_RESOLUTION_MISMATCH, 2, 0);
  serveEvents();
  EXPECT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(f.UsbResolutionIndex, 2);
  EXPECT_EQ(ReadIni(), "[Resolution]\nUsbResolution=3\n");

  // Writable again: the next save, of other keys, takes the index along.
  ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
  f.SaveStorageSettings();
  EXPECT_NE(ReadIni().find("UsbResolution=2\n"), std::string::npos) << ReadIni();
  EXPECT_NE(ReadIni().find("Photo=default\n"), std::string::npos) << ReadIni();
}

// A stored index that is no number ends the camera's start with the error
// shown, but leaves nothing half-started: the frame threads run, the window
// shows, and the key thread is back.
TEST_F(UsbStart, StartThatRaisesIsShownAndLeavesTheThreadsRunning) {
  WriteIni("[Resolution]\nUsbResolution=abc\n");
  DialogScript dialogs;
  TMainForm& f = Create();
  SendMessage(f.Handle(), WM_START_CAMERA, 0, 0);
  ASSERT_NE(usbMainCamFrameThread.load(), nullptr);
  EXPECT_FALSE(usbMainCamFrameThread.load()->Suspended());
  ASSERT_NE(usbKeyThread.load(), nullptr);
  EXPECT_FALSE(usbKeyThread.load()->Suspended());
  EXPECT_TRUE(f.isVisible());
  ASSERT_TRUE(WaitServing(
      [&] {
        QCoreApplication::processEvents();
        return !dialogs.requests.empty();
      },
      20000));
  EXPECT_EQ(dialogs.requests[0].text, "'abc' is not a valid integer value");
  EXPECT_EQ(dialogs.requests[0].flags & 0xF0, platform::MB_ICONERROR);
}

}  // namespace
