#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/messages/Messages.h"
#include "platform/messages/RemoteWindows.h"
#include "platform/paths/Paths.h"
#include "platform/shell/Shell.h"
#include "support/DialogScript.h"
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

// A handler (or a Synchronize call) that raises ends with 0 for its sender,
// and its message is shown in an error box under the application's title
// once the sender has been answered, so no sender waits on the box.
TEST(Messages, ExceptionInAHandlerIsShownInAnErrorBoxAfterTheSenderIsAnswered) {
  enum How { kSameThread, kOtherThread, kSynchronize };
  struct Case { const char* name; How how; std::function<void()> raise; const char* text; };
  const Case cases[] = {
      {"SameThreadSend", kSameThread, [] { throw std::runtime_error("Unable to write to x"); },
       "Unable to write to x"},
      {"SendFromAnotherThread", kOtherThread, [] { throw std::runtime_error("bad value"); },
       "bad value"},
      {"NoStandardException", kOtherThread, [] { throw 7; }, ""},
      {"Synchronize", kSynchronize, [] { throw std::logic_error("in sync"); }, "in sync"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> answered{false};
    std::vector<bool> answeredAtShow;
    DialogScript dialogs;
    dialogs.answer = [&](const platform::DialogRequest&) {
      answeredAtShow.push_back(answered.load());
      return platform::DialogAnswer{platform::IDOK, {}};
    };
    RecordingWindow w;
    w.onDispatch = [&](TMessage&) { c.raise(); };
    std::atomic<LRESULT> result{-1};
    std::thread worker;
    if (c.how == kSameThread) {
      result = SendMessage(w.Handle(), WM_USER + 7, 1, 1);
      answered = true;
    } else {
      worker = std::thread([&] {
        if (c.how == kSynchronize) {
          Synchronize(c.raise);
          result = 0;
        } else {
          result = SendMessage(w.Handle(), WM_USER + 7, 1, 1);
        }
        answered = true;
      });
      ASSERT_TRUE(WaitServing([&] { return answered.load(); }, 20000));
      worker.join();
    }
    EXPECT_EQ(result.load(), 0);
    ASSERT_TRUE(WaitServing(
        [&] {
          QCoreApplication::processEvents();
          return !dialogs.requests.empty();
        },
        20000));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const platform::DialogRequest& box = dialogs.requests[0];
    EXPECT_EQ(box.kind, platform::DialogRequest::kMessageBox);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, QApplication::applicationDisplayName().toStdString());
    EXPECT_EQ(box.flags & 0xF0, platform::MB_ICONERROR);
    EXPECT_EQ(answeredAtShow, std::vector<bool>{true});
  }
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

// Sockets in the runtime folder other than this process's own.
std::vector<std::string> OtherSockets() {
  std::vector<std::string> names;
  const std::string own = "win-" + std::to_string(getpid()) + ".sock";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(platform::RuntimeDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("win-", 0) == 0 && name != own) names.push_back(name);
  }
  return names;
}

TEST(Messages, ProgramReturningWithoutShutdownEndsCleanly) {
  // A program that forgets ShutdownMessaging still ends with its own exit
  // code, and its socket goes with it.
  for (const char* mode : {"plain", "qt"}) {
    SCOPED_TRACE(mode);
    const platform::RunResult run = platform::RunProgram(ORBIVUE_BIN_DIR "/msgexit", {mode}, 60000);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(OtherSockets(), std::vector<std::string>{});
  }
}

}  // namespace

TEST(Messages, GuiThreadRunningAProgramServesItsSend) {
  // The GUI thread itself waits for a program that sends to one of its
  // windows (as ffmpeg runs for a drawing save): the wait must serve the send.
  RecordingWindow w("RunServesWnd", "Run serves window");
  const platform::RunResult run = platform::RunProgram(
      ORBIVUE_BIN_DIR "/msgsend", {"RunServesWnd", "Run serves window", "1040", "1", "0"}, 20000);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(w.lastMsg.load(), 1040u);
  EXPECT_TRUE(w.onGui.load());
}

TEST(Messages, ShutdownServesAPendingSendWhoseHandlerOpensAWindow) {
  // A send from another process is still on its way to the GUI thread when
  // messaging shuts down; its handler opens a top-level window.
  RecordingWindow w("ShutdownWnd", "Shutdown window");
  std::unique_ptr<RecordingWindow> opened;
  w.onDispatch = [&](TMessage&) {
    if (!opened) opened = std::make_unique<RecordingWindow>("OpenedWnd", "Opened on shutdown");
  };
  std::atomic<bool> sent{false};
  std::thread sender([&, id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(
                             w.Handle()))] {
    // This process's own socket stands in for another process.
    sent = platform::RemoteSend(getpid(), id, WM_USER + 7, 0, 0, false, 20000, nullptr);
  });
  // Give the send time to reach this thread's queue, without serving it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ShutdownMessaging();
  ASSERT_TRUE(WaitServing([&] { return w.calls.load() > 0; }, 5000));
  sender.join();
  EXPECT_TRUE(sent.load());
  EXPECT_TRUE(opened);
}

TEST(Messages, FindWindowIgnoresAListenerOfAnotherUser) {
  // A socket planted in the runtime folder by another user's process answers
  // every find; it must not be taken for one of our windows.
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string path = platform::RuntimeDir() + "/win-999999.sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // System calls only: the parent has threads.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        syscall(SYS_setuid, 65534) != 0 || listen(fd, 4) != 0) {
      (void)!write(ready[1], "n", 1);
      _exit(1);
    }
    (void)!write(ready[1], "x", 1);
    const struct {
      std::int64_t result = 0;
      std::uint32_t ok = 1;
      std::uint32_t id = 5;
    } reply;
    for (;;) {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      char request[4096];
      (void)!read(c, request, sizeof request);
      (void)!write(c, &reply, sizeof reply);
      close(c);
    }
  }
  char x = 0;
  const bool listening = read(ready[0], &x, 1) == 1 && x == 'x';
  close(ready[0]);
  close(ready[1]);
  if (!listening) {
    waitpid(child, nullptr, 0);
    unlink(path.c_str());
    GTEST_SKIP() << "cannot listen as another user here";
  }
  EXPECT_EQ(FindWindow("PlantedClass", nullptr), nullptr);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  unlink(path.c_str());
}
