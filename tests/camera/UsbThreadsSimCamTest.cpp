// The USB camera threads on the simulated document camera, through the USB
// camera API. Only the clock is the test's.
#include <gtest/gtest.h>

#include "support/CameraThreads.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "liveview/Maincamconnectthread.h"
#include "camera/Usb_camera_api.h"
#include "camera/Usbcamcalls.h"
#include "camera/Usbkeythread.h"
#include "liveview/Usbmaincamframethread.h"
#include "support/FakeMainView.h"
#include "support/SimCamFixture.h"

namespace {

// Runs the USB key, frame and connect threads against the simulated document camera, with only
// their sleep call replaced. The key tests open the camera themselves and start the key thread
// alone. The unplug test starts the connect thread, whose WM_CAMERA_FOUND makes the view choose a
// resolution before frames are expected. Results arrive through the fake main view, so the tests
// wait with WaitServing, which also lets posted messages be handled.
constexpr int WaitMs = 30000;
// Counts sleeps of exactly MinimizeRestorePauseMs. It is atomic because camera threads call
// SleepMs while the test's thread reads it.
std::atomic<int> longPauses{0};

class UsbThreadsSimCam : public SimCamFixture, public CameraThreads {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    TMainCamCalls calls = DefaultMainCamCalls();
    // Time runs ten times faster: the camera still delivers its first frame
    // well within 3000 polls, and a lost camera is declared in 1.5 s.
    calls.SleepMs = [](int ms) {
      if (ms == MinimizeRestorePauseMs) longPauses++;
      // A tenth of the requested time: 500 ms gives 500 * 100 = 50000 microseconds, or 50 ms.
      std::this_thread::sleep_for(std::chrono::microseconds(ms * 100));
    };
    SetMainCamCalls(calls);
    longPauses = 0;
    closePosted = false;
    // The main window's camera start: give the camera its first resolution
    // and expect frames of that size.
    view.onMessage = [this](TMessage& m) {
      if (m.Msg != WM_CAMERA_FOUND) return;
      MainCam_LoadResolutions();
      MainCam_SetResolution(0, 0);
      view.width = MainCam_GetResolutionWidth(0);
      view.height = MainCam_GetResolutionHeight(0);
    };
  }
  // The threads stop first, because they still use the open camera and the replaced calls.
  void TearDown() override {
    StopAll();
    MainCam_Close();
    SetMainCamCalls(DefaultMainCamCalls());
    SimCamFixture::TearDown();
  }
  // Both global pointers and the notify window are set before Resume, so the connect thread finds
  // the frame thread and a window to report to from its first turn.
  void StartThreads() {
    frame = std::make_unique<UsbMainCamFrameThread>();
    usbMainCamFrameThread = frame.get();
    connect = std::make_unique<MainCamConnectThread>();
    mainCamConnectThread = connect.get();
    connect->SetNotifyWindow(view.Handle());
    connect->Resume();
  }

  FakeMainView view;
};

TEST_F(UsbThreadsSimCam, KeysPressedOnTheCameraReachTheMainWindow) {
  const std::string id = AddCamera("0c45", "1111", {Mjpg(1280, 720)});
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  key = std::make_unique<UsbKeyThread>(false);
  struct Case {
    long code;
    UINT message;
  };
  for (Case c : {Case{1, WM_KEY_ZOOM_IN}, Case{2, WM_KEY_ZOOM_OUT}, Case{5, WM_KEY_PHOTO},
                 Case{6, WM_KEY_ROTATE}, Case{3, WM_KEY_MINIMIZE_RESTORE}, Case{21, WM_CLOSE}}) {
    // Read before the key is pressed; read later, it could already include the message that the
    // wait looks for.
    const int before = view.receivedCount.load();
    PressKey(id, c.code);
    ASSERT_TRUE(WaitServing([&] { return view.receivedCount.load() == before + 1; }, WaitMs)) << c.code;
    EXPECT_EQ(view.received.back().Msg, c.message) << c.code;
    // The key channel falls back to 0 once the thread has taken the key, so the next press cannot
    // overwrite an unread one.
    ASSERT_TRUE(WaitServing([&] { return KeyChannel(id) == 0; }, WaitMs)) << c.code;
  }
  // Of the six keys, only minimize/restore is followed by the long pause.
  EXPECT_EQ(longPauses.load(), 1);
  // Reset silently, and a second close key posts nothing.
  for (long code : {4L, 7L, 20L, 21L}) {
    PressKey(id, code);
    ASSERT_TRUE(WaitServing([&] { return KeyChannel(id) == 0; }, WaitMs)) << code;
  }
  // Nothing signals that a message was not sent, so a late one gets time to arrive before the
  // count is checked.
  SleepServing(20);
  EXPECT_EQ(view.receivedCount.load(), 6);
}

TEST_F(UsbThreadsSimCam, HiddenMainWindowGetsNoKeys) {
  const std::string id = AddCamera("0c45", "1111", {Mjpg(1280, 720)});
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  view.visible = false;
  key = std::make_unique<UsbKeyThread>(false);
  for (long code : {1L, 21L}) {
    PressKey(id, code);
    ASSERT_TRUE(WaitServing([&] { return KeyChannel(id) == 0; }, WaitMs)) << code;
  }
  SleepServing(20);
  EXPECT_EQ(view.receivedCount.load(), 0);
  // The close key pressed while hidden must not mark the close as posted, or a later one would be
  // swallowed.
  EXPECT_FALSE(closePosted.load());
}

TEST_F(UsbThreadsSimCam, UnpluggedCameraIsLostAndComesBackWithItsPicture) {
  const std::string id = AddCamera("0c45", "1111", {Mjpg(1280, 720)});
  StartThreads();
  ASSERT_TRUE(WaitServing([&] { return view.Count(WM_CAMERA_FOUND) == 1; }, WaitMs));
  ASSERT_TRUE(WaitServing([&] { return !frame->GetFrameBitmap().isNull(); }, WaitMs));
  EXPECT_EQ(frame->GetFrameBitmap().size(), QSize(1280, 720));
  // Kept from before the unplugging, to compare with the picture after the camera returns.
  const QImage before = frame->GetFrameBitmap();

  SetPlugged(id, false);
  ASSERT_TRUE(WaitServing([&] { return view.Count(WM_CAMERA_LOST) == 1; }, WaitMs));
  ASSERT_TRUE(WaitServing([&] { return frame->Suspended(); }, WaitMs));
  EXPECT_EQ(view.toolBarDisables.load(), 1);

  view.negative = true;  // tells a new picture from the old one
  SetPlugged(id, true);
  ASSERT_TRUE(WaitServing([&] { return view.Count(WM_CAMERA_FOUND) == 2; }, WaitMs));
  ASSERT_TRUE(WaitServing([&] {
    const QImage now = frame->GetFrameBitmap();
    // The centre pixel of a 1280 x 720 frame. The old bitmap may still be there after the
    // reconnect, so a bitmap that is merely not null would prove nothing.
    return !now.isNull() && now.pixel(640, 360) != before.pixel(640, 360);
  }, WaitMs));
  EXPECT_EQ(view.Count(WM_CAMERA_LOST), 1);
}

}  // namespace
