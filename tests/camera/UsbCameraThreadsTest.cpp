#include <gtest/gtest.h>

#include <QImage>

#include "support/CameraThreads.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "liveview/Maincamconnectthread.h"
#include "camera/Usbcamcalls.h"
#include "camera/Usbkeythread.h"
#include "liveview/Usbmaincamframethread.h"
#include "support/FakeMainView.h"
#include "support/TempDir.h"

namespace {

// A main camera the tests steer, and a clock that does not wait: each
// requested sleep is counted and only yields.
struct FakeCamera {
  std::atomic<bool> openable{true};
  std::atomic<bool> open{false};
  std::atomic<bool> paused{false};
  std::atomic<int> frameLength{0};  // 0: no frame in the slots
  std::atomic<int> takes{0};
  std::atomic<int> releases{0};
  std::atomic<int> pauses{0};
  std::atomic<int> resumes{0};
  std::atomic<int> opens{0};
  std::atomic<int> keyCode{0};
  std::atomic<int> sleeps{0};
  std::atomic<int> longSleepsAfterKey3{0};
  platform::FrameBytes frame = platform::FrameBytes(640 * 480 * 3, 100);
  // Frames handed back by exchanging buffers; each buffer the camera gets
  // back is filled with its next frame, of the next grey.
  std::atomic<bool> exchangeable{false};
  std::atomic<int> exchanges{0};
  std::atomic<int> nextGrey{101};
};
FakeCamera* cam = nullptr;

TMainCamCalls FakeCalls() {
  return TMainCamCalls{
      [] { return cam->openable.load(); },
      [] {
        cam->opens++;
        cam->open = cam->openable.load();
        return cam->open.load();
      },
      [] {
        cam->open = false;
        return true;
      },
      [] { return cam->open.load(); },
      [](std::int32_t) { return true; },
      [] {
        cam->pauses++;
        cam->paused = true;
        return true;
      },
      [] {
        cam->resumes++;
        cam->paused = false;
        return true;
      },
      [] { return cam->paused.load(); },
      [](const std::uint8_t** data, std::int32_t* length) {
        cam->takes++;
        const int n = cam->frameLength.load();
        if (n == 0) return std::int32_t{-1};
        *data = cam->frame.data();
        *length = n;
        return std::int32_t{0};
      },
      [](std::int32_t) { cam->releases++; },
      [] { return std::int32_t{cam->keyCode.load()}; },
      [](std::int32_t code) { cam->keyCode = code; },
      [](int ms) {
        cam->sleeps++;
        if (ms == MinimizeRestorePauseMs) cam->longSleepsAfterKey3++;
        std::this_thread::yield();
      },
      [](std::int32_t slot, platform::FrameBytes* buffer) {
        if (!cam->exchangeable.load() || slot != 0) return false;
        cam->exchanges++;
        buffer->swap(cam->frame);
        cam->frame.assign(buffer->size(), static_cast<std::uint8_t>(cam->nextGrey++));
        return true;
      },
  };
}

class UsbThreadsTest : public ::testing::Test, public CameraThreads {
 protected:
  void SetUp() override {
    cam = &fake;
    SetMainCamCalls(FakeCalls());
    closePosted = false;
  }
  void TearDown() override {
    // Threads first: they use the fake camera and the view.
    StopAll();
    SetMainCamCalls(DefaultMainCamCalls());
    cam = nullptr;
  }
  void StartFrameThread() {
    frame = std::make_unique<UsbMainCamFrameThread>();
    usbMainCamFrameThread = frame.get();
    frame->Resume();
  }
  bool WaitFor(const std::function<bool()>& done) { return WaitServing(done, 20000); }

  FakeCamera fake;
  FakeMainView view;
};

// --- Keys --------------------------------------------------------------------

TEST_F(UsbThreadsTest, KeyCodesBecomeMessages) {
  struct Case {
    int code;
    UINT message;
  };
  key = std::make_unique<UsbKeyThread>(false);
  for (Case c : {Case{1, WM_KEY_ZOOM_IN}, Case{2, WM_KEY_ZOOM_OUT}, Case{5, WM_KEY_PHOTO},
                 Case{6, WM_KEY_ROTATE}, Case{3, WM_KEY_MINIMIZE_RESTORE}}) {
    const int before = view.receivedCount.load();
    fake.keyCode = c.code;
    ASSERT_TRUE(WaitFor([&] { return view.receivedCount.load() == before + 1; })) << c.code;
    EXPECT_EQ(view.received.back().Msg, c.message) << c.code;
    ASSERT_TRUE(WaitFor([&] { return fake.keyCode.load() == 0; })) << c.code;
  }
  // Key 3 was followed by the long pause.
  ASSERT_TRUE(WaitFor([&] { return fake.longSleepsAfterKey3.load() == 1; }));
}

TEST_F(UsbThreadsTest, OtherCodesAreResetSilently) {
  key = std::make_unique<UsbKeyThread>(false);
  for (int code : {4, 7, 20}) {
    fake.keyCode = code;
    ASSERT_TRUE(WaitFor([&] { return fake.keyCode.load() == 0; })) << code;
  }
  const int sleeps = fake.sleeps.load();
  ASSERT_TRUE(WaitFor([&] { return fake.sleeps.load() > sleeps + 2; }));
  EXPECT_EQ(view.receivedCount.load(), 0);
}

TEST_F(UsbThreadsTest, CloseKeyPostsOnceAndNothingWhileHidden) {
  view.visible = false;
  key = std::make_unique<UsbKeyThread>(false);
  for (int code : {21, 1, 3}) {
    fake.keyCode = code;
    ASSERT_TRUE(WaitFor([&] { return fake.keyCode.load() == 0; }));
  }
  EXPECT_FALSE(closePosted.load());
  view.visible = true;
  fake.keyCode = 21;
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CLOSE) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return fake.keyCode.load() == 0; }));
  fake.keyCode = 21;
  ASSERT_TRUE(WaitFor([&] { return fake.keyCode.load() == 0; }));
  SleepServing(20);
  EXPECT_EQ(view.Count(WM_CLOSE), 1);
  EXPECT_EQ(view.receivedCount.load(), 1);
}

// --- Frame loop --------------------------------------------------------------

TEST_F(UsbThreadsTest, LostAfter3000CountedEmptyPolls) {
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_LOST) == 1; }));
  EXPECT_EQ(fake.takes.load(), 3000);
  ASSERT_TRUE(WaitFor([&] { return frame->Suspended(); }));
  EXPECT_EQ(view.toolBarDisables.load(), 1);
}

TEST_F(UsbThreadsTest, SmallFramesAreMissesAndNeverProcessed) {
  fake.frameLength = MinFrameBytes;  // wrong size too: processing would report it
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_LOST) == 1; }));
  EXPECT_EQ(view.Count(WM_RESOLUTION_MISMATCH), 0);
  EXPECT_EQ(fake.releases.load(), 3000);
}

TEST_F(UsbThreadsTest, PausedAndFrozenPollsAreNotCounted) {
  fake.paused = true;
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return fake.takes.load() >= 4000; }));
  frame->FreezeAfterNextFrame();
  fake.frameLength = static_cast<int>(fake.frame.size());
  ASSERT_TRUE(WaitFor([&] { return frame->IsFrozen(); }));
  // Frozen: no frames taken, nothing counted.
  fake.frameLength = 0;
  fake.paused = false;
  const int takes = fake.takes.load();
  const int sleeps = fake.sleeps.load();
  ASSERT_TRUE(WaitFor([&] { return fake.sleeps.load() >= sleeps + 4000; }));
  EXPECT_EQ(fake.takes.load(), takes);
  EXPECT_EQ(view.Count(WM_CAMERA_LOST), 0);

  frame->Unfreeze();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_LOST) == 1; }));
  EXPECT_EQ(fake.takes.load(), takes + 3000);
}

TEST_F(UsbThreadsTest, FramesWhileWifiIsCurrentAskToSwitch) {
  view.cameraType = ctWifi;
  fake.frameLength = static_cast<int>(fake.frame.size());
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_SWITCH_CAMERA) >= 2; }));
  view.cameraType = ctUsb;
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  EXPECT_EQ(view.received.front().WParam, 0u);
  // Slots were kept while the switch was asked for; one release per processed frame.
  EXPECT_LT(fake.releases.load(), fake.takes.load());
}

// A photo is written on the loop's turn only while the USB camera is the
// current one; meanwhile the request waits.
TEST_F(UsbThreadsTest, PendingPhotoIsWrittenOnlyWhileUsbIsCurrent) {
  TempDir photos;
  fake.frameLength = static_cast<int>(fake.frame.size());
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  view.cameraType = ctWifi;
  frame->RequestPhoto(PhotoForStrip, photos.file("p.jpg"), fmtJpg);
  const int switches = view.Count(WM_SWITCH_CAMERA);
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_SWITCH_CAMERA) >= switches + 3; }));
  EXPECT_EQ(view.Count(WM_PHOTO_SAVED), 0);
  EXPECT_EQ(frame->GetPhotoRequest(), PhotoForStrip);
  view.cameraType = ctUsb;
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_PHOTO_SAVED) == 1; }));
  EXPECT_EQ(frame->GetPhotoRequest(), 0);
  const QImage written(QString::fromStdString(photos.file("p.jpg")));
  EXPECT_EQ(written.size(), QSize(640, 480));
}

// Upright, a frame is kept by exchanging the kept frame's buffer for the
// slot's, which hands the slot back; turned, it is copied and released.
TEST_F(UsbThreadsTest, UprightFramesAreKeptByExchangingBuffersInsteadOfCopying) {
  fake.exchangeable = true;
  fake.frameLength = static_cast<int>(fake.frame.size());
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return fake.exchanges.load() >= 3; }));
  EXPECT_EQ(fake.releases.load(), 0);
  // The picture is the frame handed over last, not one the camera has since refilled.
  frame->FreezeAfterNextFrame();
  ASSERT_TRUE(WaitFor([&] { return frame->IsFrozen(); }));
  const int shownGrey = (fake.nextGrey.load() - 2) % 256;
  const QImage shown = frame->GetFrameBitmap();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.size(), QSize(640, 480));
  EXPECT_EQ(qBlue(shown.pixel(320, 240)), shownGrey);

  frame->Unfreeze();
  frame->SetRotation(1);
  const int exchanges = fake.exchanges.load();
  ASSERT_TRUE(WaitFor([&] { return fake.releases.load() >= 3; }));
  EXPECT_LE(fake.exchanges.load(), exchanges + 1);  // at most the one under way
  EXPECT_EQ(frame->GetFrameBitmap().size(), QSize(480, 640));
}

TEST_F(UsbThreadsTest, PauseAndResume) {
  fake.frameLength = static_cast<int>(fake.frame.size());
  StartFrameThread();
  frame->RequestPause();
  ASSERT_TRUE(WaitFor([&] { return frame->IsPaused(); }));
  EXPECT_EQ(fake.pauses.load(), 1);
  frame->ResumeFromPause();
  EXPECT_FALSE(frame->IsPaused());
  EXPECT_EQ(fake.resumes.load(), 1);
}

TEST_F(UsbThreadsTest, ResumeFromPauseInsideTheThreadsOwnSendDoesNotDeadlock) {
  view.cameraType = ctWifi;
  fake.frameLength = static_cast<int>(fake.frame.size());
  std::atomic<bool> done{false};
  view.onMessage = [&](TMessage& m) {
    if (m.Msg != WM_SWITCH_CAMERA || done.load()) return;
    frame->RequestPause();
    frame->ResumeFromPause();  // the loop is blocked in this very send
    view.cameraType = ctUsb;
    done = true;
  };
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  EXPECT_FALSE(frame->IsPaused());
  // The withdrawn request does not pause the camera later.
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  EXPECT_EQ(fake.pauses.load(), 0);
}

TEST_F(UsbThreadsTest, StopRequestParksAndWakesTheConnectThreadWithoutLost) {
  fake.frameLength = static_cast<int>(fake.frame.size());
  fake.openable = false;
  connect = std::make_unique<MainCamConnectThread>();
  mainCamConnectThread = connect.get();
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  frame->RequestStop();
  ASSERT_TRUE(WaitFor([&] { return frame->Suspended() && !connect->Suspended(); }));
  EXPECT_EQ(view.Count(WM_CAMERA_LOST), 0);
  EXPECT_EQ(view.toolBarDisables.load(), 0);
}

// --- Connect thread ----------------------------------------------------------

// Shows whether the frame thread has served its stop request.
class StopProbeThread : public UsbMainCamFrameThread {
 public:
  bool StopPending() const { return StopRequest.load(); }
};

TEST_F(UsbThreadsTest, StopServedBeforeTheConnectThreadHasParkedStillReopens) {
  fake.frameLength = static_cast<int>(fake.frame.size());
  auto probe = std::make_unique<StopProbeThread>();
  StopProbeThread* stopProbe = probe.get();
  frame = std::move(probe);
  usbMainCamFrameThread = frame.get();
  frame->RequestStop();  // a stream mode chosen while the camera was away
  connect = std::make_unique<MainCamConnectThread>();
  mainCamConnectThread = connect.get();
  connect->Resume();
  // Nothing is served here yet, so the connect thread, having opened the
  // camera and resumed the frame thread, waits in its Synchronize while the
  // frame thread serves the stop, wakes it and parks.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stopProbe->StopPending() || !frame->Suspended()) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
    std::this_thread::yield();
  }
  ASSERT_EQ(fake.opens.load(), 1);
  // The wake was not lost: the camera is opened again and the picture comes.
  ASSERT_TRUE(WaitFor([&] { return fake.opens.load() >= 2; }));
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
}

TEST_F(UsbThreadsTest, ConnectThreadReportsStartsTheFrameThreadAndParks) {
  fake.frameLength = static_cast<int>(fake.frame.size());
  frame = std::make_unique<UsbMainCamFrameThread>();
  usbMainCamFrameThread = frame.get();
  connect = std::make_unique<MainCamConnectThread>();
  mainCamConnectThread = connect.get();
  connect->SetNotifyWindow(view.Handle());
  connect->Resume();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_FOUND) == 1; }));
  EXPECT_EQ(view.received[0].WParam, static_cast<WPARAM>(ctUsb));
  ASSERT_TRUE(WaitFor([&] { return connect->Suspended(); }));
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  EXPECT_EQ(view.toolBarEnables.load(), 1);
}

TEST_F(UsbThreadsTest, CameraLostAndBackBringsThePictureBack) {
  frame = std::make_unique<UsbMainCamFrameThread>();
  usbMainCamFrameThread = frame.get();
  connect = std::make_unique<MainCamConnectThread>();
  mainCamConnectThread = connect.get();
  connect->SetNotifyWindow(view.Handle());
  connect->Resume();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_FOUND) == 1; }));
  // Unplugged: nothing arrives and the camera cannot be opened.
  fake.openable = false;
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_LOST) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return frame->Suspended(); }));
  // Plugged back.
  fake.openable = true;
  fake.frameLength = static_cast<int>(fake.frame.size());
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_FOUND) == 2; }));
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  EXPECT_EQ(view.toolBarEnables.load(), 2);
}

TEST_F(UsbThreadsTest, SuspendRequestedInsideCameraFoundDoesNotDeadlockNorStick) {
  connect = std::make_unique<MainCamConnectThread>();
  mainCamConnectThread = connect.get();
  connect->SetNotifyWindow(view.Handle());
  view.onMessage = [&](TMessage& m) {
    if (m.Msg == WM_CAMERA_FOUND) connect->RequestSuspend();
  };
  connect->Resume();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_FOUND) == 1 && connect->Suspended(); }));
  view.onMessage = nullptr;
  // Woken again, the thread tries again rather than parking on a stale request.
  connect->Resume();
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_CAMERA_FOUND) == 2; }));
}

TEST_F(UsbThreadsTest, SuspendRequestWaitsForTheParkedThread) {
  fake.openable = false;
  connect = std::make_unique<MainCamConnectThread>();
  mainCamConnectThread = connect.get();
  connect->Resume();
  // The thread clears the request just before it parks: each return must
  // find it parked, not merely on its way there.
  for (int round = 0; round < 200; ++round) {
    const int sleeps = fake.sleeps.load();
    ASSERT_TRUE(WaitFor([&] { return fake.sleeps.load() > sleeps + 5; }));
    connect->RequestSuspend();
    ASSERT_TRUE(connect->Suspended()) << round;
    connect->Resume();
  }
}

}  // namespace
