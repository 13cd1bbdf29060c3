// The Wi-Fi camera threads against a camera, a link and a clock of the test's own.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "liveview/Maincamconnectthread.h"
#include "camera/Usbkeythread.h"
#include "liveview/Usbmaincamframethread.h"
#include "camera/Wifi_camera_api.h"
#include "camera/Wificamcalls.h"
#include "liveview/Wificonnectthread.h"
#include "camera/Wififramequeuethread.h"
#include "liveview/Wififramethread.h"
#include "camera/Wifikeythread.h"
#include "camera/Wifirequestthread.h"
#include "support/FakeMainView.h"
#include "support/TempDir.h"
#include "support/TestJpeg.h"
#include "support/WlanSimFixture.h"

namespace {

// Runs the Wi-Fi queue, frame, connect and key threads against a scripted camera whose state the
// test changes while they run. The queue thread fetches frames into a ring, the frame thread takes
// them out and counts misses, and on a lost camera the connect thread takes over. The replaced
// calls capture nothing and reach this state through wcam, so it must outlive the threads. Members
// are atomic where threads and test share them; the JPEG is filled in before a thread exists. The
// last tests use the simulated WLAN and the request thread instead.
struct FakeWifiCamera {
  std::atomic<bool> feeding{false};
  std::atomic<int> frameLength{0};
  std::atomic<int> fetched{0};
  std::atomic<int> keyState{0};
  std::atomic<bool> usbAnswers{false};
  std::atomic<int> stops{0};
  std::atomic<int> sleeps{0};
  std::vector<std::uint8_t> jpeg;
};
FakeWifiCamera* wcam = nullptr;

TWifiCamCalls FakeCalls() {
  TWifiCamCalls c = DefaultWifiCamCalls();
  c.StartPreview = [] { return true; };
  c.StopPreview = [] { return ++wcam->stops, true; };
  c.IsDeviceConnected = [] { return true; };
  // Never reports a link, so a running connect thread keeps looping and stops the session again
  // and again; the tests read its progress from the stop count.
  c.EnsureLink = [](bool) { return 1; };
  c.GetLinkState = [] { return 1; };
  c.GetFrame = [](std::uint8_t* buffer, int& length) {
    if (!wcam->feeding.load()) return false;
    const int n = ++wcam->fetched;
    length = wcam->frameLength.load();
    // The picture is served only when the announced length matches it. Otherwise the frame has
    // just its first 8 bytes written, with the fetch number in front.
    if (!wcam->jpeg.empty() && length == static_cast<int>(wcam->jpeg.size())) {
      std::memcpy(buffer, wcam->jpeg.data(), wcam->jpeg.size());
    } else {
      std::memset(buffer, 0, 8);
      std::memcpy(buffer, &n, sizeof n);  // each frame marked with its number
    }
    return true;
  };
  // Reading clears the state, so each one is delivered once and a 0 tells the test that it has
  // been taken.
  c.GetKeyStatus = [] { return wcam->keyState.exchange(0); };
  c.MainCamIsResponsive = [] { return wcam->usbAnswers.load(); };
  c.LoadWifiSettings = [] {};
  c.SleepMs = [](int) {
    // No real time passes, so this count is the tests' measure of how far the loops have got.
    wcam->sleeps++;
    std::this_thread::yield();
  };
  return c;
}

class WifiThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wcam = &fake;
    SetWifiCamCalls(FakeCalls());
    view.cameraType = ctWifi;
  }
  // Both threads stop before either global pointer is cleared or object freed, since the frame
  // loop can wake the connect thread through its pointer. The calls are restored next, and wcam is
  // cleared last because the fakes dereference it unchecked.
  void TearDown() override {
    key.reset();
    if (frame) frame->Stop();
    if (connect) connect->Stop();
    wifiFrameThread = nullptr;
    wifiConnectThread = nullptr;
    frame.reset();
    connect.reset();
    queue.reset();
    SetWifiCamCalls(DefaultWifiCamCalls());
    wcam = nullptr;
  }
  bool WaitFor(const std::function<bool()>& done) { return WaitServing(done, 20000); }
  void StartFrameThread() {
    frame = std::make_unique<WifiFrameThread>();
    // Set before Resume, so that code using the global pointer finds the thread from its first
    // turn.
    wifiFrameThread = frame.get();
    frame->Resume();
  }
  static int Mark(const std::uint8_t* data) {
    int n;
    std::memcpy(&n, data, sizeof n);
    return n;
  }

  FakeWifiCamera fake;
  FakeMainView view;
  std::unique_ptr<WifiFrameQueueThread> queue;
  std::unique_ptr<WifiFrameThread> frame;
  std::unique_ptr<WifiConnectThread> connect;
  std::unique_ptr<WifiKeyThread> key;
};

TEST_F(WifiThreadsTest, ReaderTakesTheMiddleOfTheBacklog) {
  queue = std::make_unique<WifiFrameQueueThread>();
  // Peek moves the read index halfway into the backlog, around a ring of 20 slots. From 3 to 9
  // there are 6 waiting, so 3 + 6 / 2 = 6 is taken. From 15 to 2 there are 7, so 15 + 3 = 18. From
  // 18 to 1 there are 3, giving 19, and Pop then wraps to 0. A single waiting frame is taken as it
  // is.
  struct Case {
    int r, w, taken, afterPop;
  } cases[] = {{3, 9, 6, 7}, {15, 2, 18, 19}, {4, 5, 4, 5}, {18, 1, 19, 0}, {10, 11, 10, 11}};
  for (const auto& c : cases) {
    // The camera is not feeding, so the queue thread leaves these indexes alone.
    queue->SetIndexesForTest(c.r, c.w);
    const std::uint8_t* data = nullptr;
    int length = 0;
    ASSERT_TRUE(queue->Peek(&data, &length));
    EXPECT_EQ(queue->ReadIndex(), c.taken) << c.r << "," << c.w;
    queue->Pop();
    EXPECT_EQ(queue->ReadIndex(), c.afterPop) << c.r << "," << c.w;
  }
  queue->SetIndexesForTest(7, 7);
  const std::uint8_t* data = nullptr;
  int length = 0;
  EXPECT_FALSE(queue->Peek(&data, &length));
  EXPECT_TRUE(queue->IsEmpty());
  // Write one behind read means full, which keeps it distinct from equal indexes, the empty case.
  // The ring thus holds at most 19 frames.
  queue->SetIndexesForTest(8, 7);
  EXPECT_TRUE(queue->IsFull());
}

TEST_F(WifiThreadsTest, FullRingNeverRefillsTheSlotBeingRead) {
  fake.frameLength = 20000;
  queue = std::make_unique<WifiFrameQueueThread>();
  fake.feeding = true;
  ASSERT_TRUE(WaitFor([&] { return queue->IsFull(); }));
  const std::uint8_t* data = nullptr;
  int length = 0;
  // The writer may have just dropped the full backlog.
  ASSERT_TRUE(WaitFor([&] { return queue->Peek(&data, &length); }));
  // The pointer leads into the ring itself, not to a copy, so the number read through it would
  // change if the writer reused the slot.
  const int mark = Mark(data);
  // The writer runs on through several drops of the backlog.
  const int fetched = fake.fetched.load();
  // More than 60 fetches are three times round the 20 slots, so an unprotected slot would have
  // been overwritten.
  ASSERT_TRUE(WaitFor([&] { return fake.fetched.load() > fetched + 60; }));
  EXPECT_EQ(Mark(data), mark);
  queue->Pop();
  // Cleared while read: the slot stays until popped.
  ASSERT_TRUE(WaitFor([&] { return queue->Peek(&data, &length); }));
  const int mark2 = Mark(data);
  // Called between Peek and Pop: the queue parks, but the slot in use keeps its contents until
  // Pop, after which the ring is empty.
  queue->SuspendAndClear();
  ASSERT_TRUE(WaitFor([&] { return queue->Suspended(); }));
  EXPECT_EQ(Mark(data), mark2);
  queue->Pop();
  EXPECT_TRUE(queue->IsEmpty());
  // A parked queue is left as it is.
  queue->SetIndexesForTest(3, 9);
  // Clearing belongs to the running queue thread, so the indexes of a parked one stay at 3 and 9.
  queue->SuspendAndClear();
  EXPECT_EQ(queue->ReadIndex(), 3);
  EXPECT_EQ(queue->WriteIndex(), 9);
}

TEST_F(WifiThreadsTest, SmallFramesAreMissesUntilTheCameraIsLost) {
  fake.frameLength = 5000;
  fake.feeding = true;
  // Created parked. It runs only if the frame thread wakes it, so the stop counted below proves
  // the handover.
  connect = std::make_unique<WifiConnectThread>();
  wifiConnectThread = connect.get();
  frame = std::make_unique<WifiFrameThread>();
  wifiFrameThread = frame.get();
  // The loop starts on a backlog of small frames: each is taken, counted, popped.
  ASSERT_TRUE(WaitFor([&] { return frame->Queue()->IsFull(); }));
  frame->Resume();
  ASSERT_TRUE(WaitFor([&] { return frame->Suspended() && frame->Queue()->Suspended(); }));
  // The connect thread took over: it stops the old session first.
  ASSERT_TRUE(WaitFor([&] { return fake.stops.load() >= 1; }));
  EXPECT_TRUE(frame->Queue()->IsEmpty());
  EXPECT_EQ(view.Count(WM_SWITCH_CAMERA), 0);
}

TEST_F(WifiThreadsTest, NoLossWhileTheUsbCameraAnswers) {
  fake.usbAnswers = true;
  StartFrameThread();
  // Waiting is measured in sleeps, and those of any thread using these calls count. The loss limit
  // is passed three times over while the camera delivers nothing.
  ASSERT_TRUE(WaitFor([&] { return fake.sleeps.load() > 3 * WifiFrameThread::LostAfterMisses; }));
  EXPECT_FALSE(frame->Suspended());
  // The answering USB camera keeps the misses at zero, so they do not pile up and declare a loss
  // the moment it stops answering.
  EXPECT_EQ(frame->MissCount(), 0);
}

// A grey 640 x 480 JPEG padded above the size of a real frame with a comment
// segment.
std::vector<std::uint8_t> PaddedGreyFrame() {
  const uint8_t grey[3] = {90, 90, 90};
  const std::vector<std::uint8_t> jpeg =
      EncodeTestJpeg(TwoHalvesRgb(640, 480, grey, grey), 640, 480, JpegSampling::k422);
  // The comment segment goes right after the two-byte start-of-image marker, which must stay first
  // in the file.
  std::vector<std::uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
  const int pad = MinFrameBytes;
  // FF FE opens a JPEG comment, followed by its length with the high byte first. The length has
  // only 16 bits, so the padding cannot exceed 65535.
  padded.insert(padded.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(pad >> 8),
                               static_cast<std::uint8_t>(pad & 0xFF)});
  // The segment length includes its own two bytes. A pad of 1000 would be written as 03 E8 and
  // followed by 998 filler bytes.
  padded.insert(padded.end(), pad - 2, 'x');
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  return padded;
}

TEST_F(WifiThreadsTest, FramesWhileUsbIsCurrentAskToSwitchUntilSwitched) {
  fake.jpeg = PaddedGreyFrame();
  fake.frameLength = static_cast<int>(fake.jpeg.size());
  view.cameraType = ctUsb;
  // The view stays on USB through the first requests and changes when the count reads 2; three
  // requests are expected in all. Until then each frame leads to another request and no bitmap.
  view.onMessage = [&](TMessage& m) {
    if (m.Msg == WM_SWITCH_CAMERA && view.Count(WM_SWITCH_CAMERA) == 2) view.cameraType = ctWifi;
  };
  fake.feeding = true;
  frame = std::make_unique<WifiFrameThread>();
  wifiFrameThread = frame.get();
  // Resuming with a frame already waiting keeps the loop from counting empty polls as misses at
  // the start.
  ASSERT_TRUE(WaitFor([&] { return !frame->Queue()->IsEmpty(); }));
  frame->Resume();
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }))
      << view.receivedCount.load() << " " << frame->HasSizeMismatch() << " " << fake.fetched.load()
      << " " << frame->Suspended() << " " << frame->MissCount();
  EXPECT_EQ(view.Count(WM_SWITCH_CAMERA), 3);
  for (const auto& m : view.received)
    if (m.Msg == WM_SWITCH_CAMERA) EXPECT_EQ(m.WParam, static_cast<WPARAM>(ctWifi));
}

// A photo is written on the loop's turn only while the Wi-Fi camera is the
// current one; meanwhile the request waits.
TEST_F(WifiThreadsTest, PendingPhotoIsWrittenOnlyWhileWifiIsCurrent) {
  TempDir photos;
  fake.jpeg = PaddedGreyFrame();
  fake.frameLength = static_cast<int>(fake.jpeg.size());
  fake.feeding = true;
  // The fake's sleeps return at once, so the empty polls that declare the
  // camera lost can all pass while a loaded machine holds the queue thread
  // back from a fetch; the answering USB camera keeps the count at zero.
  fake.usbAnswers = true;
  StartFrameThread();
  ASSERT_TRUE(WaitFor([&] { return !frame->GetFrameBitmap().isNull(); }));
  view.cameraType = ctUsb;  // no USB frame thread runs: the loop keeps turning
  // Requested while USB is current, so it has to wait although Wi-Fi frames keep arriving.
  frame->RequestPhoto(PhotoWithFlash, photos.file("w.jpg"), fmtJpg);
  const int switches = view.Count(WM_SWITCH_CAMERA);
  // Each further switch request shows that the loop took another frame. After three of them the
  // photo is still pending, so it was held back and not merely late.
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_SWITCH_CAMERA) >= switches + 3; }));
  EXPECT_EQ(view.Count(WM_PHOTO_SAVED), 0);
  EXPECT_EQ(frame->GetPhotoRequest(), PhotoWithFlash);
  view.cameraType = ctWifi;
  ASSERT_TRUE(WaitFor([&] { return view.Count(WM_PHOTO_SAVED) == 1; }));
  // Reading the file back shows that a complete picture was written, not just that the message was
  // sent.
  EXPECT_EQ(QImage(QString::fromStdString(photos.file("w.jpg"))).size(), QSize(640, 480));
}

TEST_F(WifiThreadsTest, KeyStatesBecomeMessagesWhileVisible) {
  key = std::make_unique<WifiKeyThread>(false);
  struct Case {
    int state;
    UINT message;
  } cases[] = {{4, WM_KEY_ZOOM_IN}, {3, WM_KEY_ZOOM_OUT}, {1, WM_KEY_PHOTO}};
  for (const auto& c : cases) {
    const int before = view.receivedCount.load();
    fake.keyState = c.state;
    ASSERT_TRUE(WaitFor([&] { return view.receivedCount.load() == before + 1; }));
    EXPECT_EQ(view.received.back().Msg, c.message);
  }
  view.visible = false;
  // State 1 posted a photo message while the window was visible, so its silence here comes from
  // the window being hidden.
  for (int state : {2, 5, 1}) {
    fake.keyState = state;
    ASSERT_TRUE(WaitFor([&] { return fake.keyState.load() == 0; }));
  }
  // The last state was acted on (its sleep began) before the window shows.
  const int hiddenSleeps = fake.sleeps.load();
  // A cleared state only shows that it was fetched. Two further sleeps show that the loop has
  // finished with it, so showing the window cannot let the old state through.
  ASSERT_TRUE(WaitFor([&] { return fake.sleeps.load() > hiddenSleeps + 1; }));
  view.visible = true;
  // State 2 posts nothing even with the window visible, so the total stays at the three messages
  // from the table.
  fake.keyState = 2;
  ASSERT_TRUE(WaitFor([&] { return fake.keyState.load() == 0; }));
  const int sleeps = fake.sleeps.load();
  ASSERT_TRUE(WaitFor([&] { return fake.sleeps.load() > sleeps + 2; }));
  EXPECT_EQ(view.receivedCount.load(), 3);
}

TEST_F(WifiThreadsTest, SuspendRequestParksALoopingConnectThread) {
  connect = std::make_unique<WifiConnectThread>(false);
  wifiConnectThread = connect.get();
  // Two stops show that the thread is going round its loop and not only through its first pass.
  ASSERT_TRUE(WaitFor([&] { return fake.stops.load() >= 2; }));
  connect->RequestSuspend();
  // Checked without waiting: RequestSuspend has to return only once the thread is parked.
  EXPECT_TRUE(connect->Suspended());
  const int stops = fake.stops.load();
  // Wakes the thread through wifiConnectThread, which is why the test sets that pointer.
  ResumeWifiConnectThread();
  ASSERT_TRUE(WaitFor([&] { return fake.stops.load() > stops; }));
}

// The connect thread over the simulated WLAN: a bound hotspot is joined with
// its pass phrase, the session started, the window told.
class WifiConnectJoinTest : public WlanSimFixture {};

TEST_F(WifiConnectJoinTest, BoundHotspotIsJoinedAndReported) {
  // Only the SDK underneath is faked. The join, the session and the link state run through the
  // real camera calls over the simulated WLAN.
  TWifiSdkCalls sdk = WifiSdkCalls();
  sdk.StartPreview = [](const char*) { return 5; };
  sdk.StopPreview = [](int) { return 1; };
  sdk.IsDeviceConnected = [](int) { return 1; };
  SetWifiSdkCalls(sdk);
  TWifiCamCalls calls = DefaultWifiCamCalls();
  // Does nothing, so the name and pass phrase set below are not replaced by stored settings.
  calls.LoadWifiSettings = [] {};
  calls.SleepMs = [](int) { std::this_thread::yield(); };
  calls.MainCamIsResponsive = [] { return false; };
  SetWifiCamCalls(calls);
  SetHotspots({{"HomeNet"}, {"MIRL_SIM"}});
  WifiCam_SetWifiName("MIRL_SIM");
  WifiCam_SetWifiPassword(DefaultWifiPassPhrase);
  {
    FakeMainView view;
    auto connect = std::make_unique<WifiConnectThread>();
    // Set before Resume, so the report of the found camera has a window to go to.
    connect->SetNotifyWindow(view.Handle());
    connect->Resume();
    ASSERT_TRUE(WaitServing([&] { return view.Count(WM_CAMERA_FOUND) == 1; }, 20000));
    EXPECT_EQ(view.received.back().WParam, static_cast<WPARAM>(ctWifi));
    EXPECT_EQ(Link(), "MIRL_SIM");
    EXPECT_TRUE(WifiCam_IsPreviewing());
    ASSERT_TRUE(WaitServing([&] { return connect->Suspended(); }, 20000));
    // The thread is freed while the view and the replaced calls it uses still exist.
    connect.reset();
  }
  SetWifiCamCalls(DefaultWifiCamCalls());
}

TEST(WifiRequestThreadTest, AnswersComeBackInOrderToTheAskerAndNoneOnceItIsFreed) {
  auto requests = std::make_unique<WifiRequestThread>();
  std::vector<int> answers;  // the test's thread only
  bool offThread = true;
  const std::thread::id asker = std::this_thread::get_id();
  // The question runs on the request thread and its answer on the asker's thread, while that
  // thread serves events. A wrong thread records -1 and a wrong answer -2, so the final list 1, 2
  // proves order, thread and value together.
  requests->Ask([&] { return std::this_thread::get_id() != asker; },
                [&](bool answer) {
                  offThread = answer;
                  answers.push_back(std::this_thread::get_id() == asker ? 1 : -1);
                });
  requests->Ask([] { return false; }, [&](bool answer) { answers.push_back(answer ? -2 : 2); });
  requests->Ask([] { return true; });  // no answer wanted
  ASSERT_TRUE(WaitServing([&] { return answers.size() == 2; }, 10000));
  EXPECT_TRUE(offThread);
  EXPECT_EQ(answers, (std::vector<int>{1, 2}));

  // Freed while the camera is answering: that answer and the request behind
  // it go with it.
  std::atomic<bool> asking{false};
  std::atomic<bool> lateRun{false};
  // The running question needs a plain pointer, because reset() empties the unique_ptr before the
  // destructor runs.
  WifiRequestThread* raw = requests.get();
  requests->Ask(
      [&] {
        // Tells the test that the question is running. It then returns only after termination is
        // requested, so freeing the object has to request that and wait for the thread.
        asking.store(true);
        while (!raw->Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
      },
      [&](bool) { answers.push_back(3); });
  // Queued behind the blocked question. Running it would set lateRun, so the flag shows that it
  // was dropped and not just left unanswered.
  requests->Ask([&] { return lateRun.exchange(true); }, [&](bool) { answers.push_back(4); });
  ASSERT_TRUE(WaitServing([&] { return asking.load(); }, 10000));
  requests.reset();
  // Serves whatever is still queued for this thread, so an answer that outlived the object would
  // show up in the list.
  ServeIncoming();
  EXPECT_EQ(answers, (std::vector<int>{1, 2}));
  EXPECT_FALSE(lateRun.load());
}

}  // namespace
