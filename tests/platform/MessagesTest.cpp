#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/shell/Shell.h"
#include "support/TempDir.h"

namespace {

// A window that records where and what it was sent.
class RecordingWindow : public MessageWindow {
 public:
  explicit RecordingWindow(const std::string& cls = "TestWnd", const std::string& cap = "Test")
      : MessageWindow(cls, cap) {}
  ~RecordingWindow() override { UnregisterWindow(); }
  void Dispatch(TMessage& m) override {
    lastMsg = m.Msg;
    onGui = IsGuiThread();
    calls++;
    if (onDispatch) onDispatch(m);
    m.Result = static_cast<LRESULT>(m.WParam * 2 + m.LParam);
  }
  std::atomic<UINT> lastMsg{0};
  std::atomic<bool> onGui{false};
  std::atomic<int> calls{0};
  std::function<void(TMessage&)> onDispatch;
};

TEST(Messages, CrossThreadSendRunsOnOwnerThreadAndReturnsResult) {
  RecordingWindow w;
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    result = SendMessage(w.Handle(), WM_USER + 5, 20, 2);
    returned = true;
  });
  // The sender stays blocked until the GUI thread runs the handler.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(w.calls.load(), 0);
  ASSERT_TRUE(WaitServing([&] { return returned.load(); }, 20000));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(w.onGui.load());
  EXPECT_EQ(w.lastMsg.load(), WM_USER + 5u);
}

TEST(Messages, SameThreadSendIsDirect) {
  RecordingWindow w;
  EXPECT_EQ(SendMessage(w.Handle(), WM_USER, 1, 1), 3);
  EXPECT_EQ(w.calls.load(), 1);
}

TEST(Messages, GuiWaitOnSendingWorkerDoesNotDeadlock) {
  RecordingWindow w;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) SendMessage(w.Handle(), WM_USER + 1, 0, 0);
    Synchronize([&] { EXPECT_TRUE(IsGuiThread()); });
    finished = true;
  });
  // The join a window does on its threads: a plain join here would deadlock.
  EXPECT_TRUE(WaitServing([&] { return finished.load(); }, 10000));
  worker.join();
  EXPECT_EQ(w.calls.load(), 20);
}

TEST(Messages, SendToGoneWindowReturnsAtOnce) {
  HWND gone;
  {
    RecordingWindow w;
    gone = w.Handle();
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(SendMessage(gone, WM_USER, 1, 1), 0);
  EXPECT_FALSE(PostMessage(gone, WM_USER, 1, 1));
  EXPECT_EQ(SendMessage(nullptr, WM_USER, 1, 1), 0);
}

TEST(Messages, PendingSendIsAnsweredWhenWindowCloses) {
  auto w = std::make_unique<RecordingWindow>();
  std::atomic<bool> returned{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&, h = w->Handle()] {
    result = SendMessage(h, WM_USER, 5, 0);
    returned = true;
  });
  // Wait until the send is queued, without serving it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  w.reset();
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(result.load(), 0);
}

TEST(Messages, PostedMessageArrivesLater) {
  RecordingWindow w;
  std::thread([&] { EXPECT_TRUE(PostMessage(w.Handle(), WM_CLOSE, 0, 0)); }).join();
  EXPECT_EQ(w.calls.load(), 0);
  ServeIncoming();
  EXPECT_EQ(w.lastMsg.load(), WM_CLOSE);
}

TEST(Messages, FindWindowByClassAndCaption) {
  RecordingWindow a("ClassA", "Caption A");
  RecordingWindow b("ClassB", "Caption B");
  EXPECT_EQ(FindWindow("ClassB", "Caption B"), b.Handle());
  EXPECT_EQ(FindWindow("ClassA", nullptr), a.Handle());
  EXPECT_EQ(FindWindow("ClassA", "Caption B"), nullptr);
  a.SetMessageCaption("Renamed");
  EXPECT_EQ(FindWindow("ClassA", "Renamed"), a.Handle());
}

TEST(Messages, CrossProcessSendReachesDispatch) {
  RecordingWindow w("CrossProcWnd", "Cross process window");
  platform::RunResult run;
  std::atomic<bool> done{false};
  // The child's send is served by this (GUI) thread while it waits.
  std::thread runner([&] {
    run = platform::RunProgram(ORBIVUE_BIN_DIR "/msgsend",
                               {"CrossProcWnd", "Cross process window", "1039", "7", "1"}, 20000);
    done = true;
  });
  ASSERT_TRUE(WaitServing([&] { return done.load(); }, 25000));
  runner.join();
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(w.lastMsg.load(), 1039u);
  EXPECT_TRUE(w.onGui.load());
}

TEST(Messages, CrossProcessFindOfMissingWindowFails) {
  platform::RunResult run =
      platform::RunProgram(ORBIVUE_BIN_DIR "/msgsend", {"NoSuchClass", "none", "1", "0", "0"}, 20000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 3);
}

}  // namespace
