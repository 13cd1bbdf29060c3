// The real Video program started twice: the second start activates the first
// and ends with -1.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/Languages.h"
#include "app/Main.h"
#include "platform/instance/NamedMutex.h"
#include "platform/messages/Messages.h"
#include "support/ScopedEnv.h"
#include "support/SimCamFixture.h"
#include "support/TempDir.h"
#include "VideoProcess.h"

namespace {

constexpr int StartTimeoutMs = 30000;
// The caption by which other programs find the main window.
constexpr char MainCaption[] = "Ravenor Orbivue";

HWND FindMainWindow() {
  return FindWindow("TMainForm", MainCaption);
}

TEST(SingleInstance, SecondStartSendsActivateToTheRunningWindowAndEndsWithMinusOne) {
  // This test plays the running instance: it holds the lock and owns the window.
  platform::NamedMutex lock("PlintharTelvano");
  ASSERT_TRUE(lock.Owned());
  struct FirstWindow : MessageWindow {
    FirstWindow() : MessageWindow("TMainForm", MainCaption) {}
    ~FirstWindow() override { UnregisterWindow(); }
    void Dispatch(TMessage& m) override {
      received.push_back(m);
      m.Result = 0;
    }
    std::vector<TMessage> received;
  } first;

  VideoProcess second;
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitExit(StartTimeoutMs), 255);
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].Msg, 1037u);
  EXPECT_EQ(first.received[0].WParam, 0u);
  EXPECT_EQ(first.received[0].LParam, 0);
}

// The first start gets past its splash only with a camera to find.
class SingleInstanceWithCamera : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    AddCamera("0c45", "1111");
  }
};

TEST_F(SingleInstanceWithCamera, SecondRealStartEndsAndTheFirstKeepsRunningUntilTerminated) {
  VideoProcess first;
  ASSERT_TRUE(first.Started());
  HWND window = nullptr;
  ASSERT_TRUE(WaitServing([&] { return (window = FindMainWindow()) != nullptr || !first.Running(); },
                          StartTimeoutMs));
  ASSERT_NE(window, nullptr) << "the first Video ended before showing its window";

  VideoProcess second;
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitExit(StartTimeoutMs), 255);
  // Its window is still there, and answers.
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(FindMainWindow(), window);

  // A terminate request closes it the normal way.
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitExit(StartTimeoutMs), 0);
  EXPECT_EQ(FindMainWindow(), nullptr);
  // Its lock went with it: a new owner can take it.
  platform::NamedMutex again("PlintharTelvano");
  EXPECT_TRUE(again.Owned());
}

// The default runtime folder's name in the shared temporary folder is taken
// by another user: the program starts in a folder of its own, where the
// programs of this user find its window.
TEST_F(SingleInstanceWithCamera, StartsWhenAnotherUserHoldsTheRuntimeFolderName) {
  TempDir tmp;
  ScopedEnv env{{"TMPDIR", tmp.path().c_str()}, {"ORBIVUE_RUNTIME_DIR", nullptr},
                {"XDG_RUNTIME_DIR", nullptr}};
  const std::string name = tmp.file("orbivue-" + std::to_string(getuid()));
  // Another user's folder where this test may give one away, else a link to
  // a folder: neither is this user's to trust.
  if (::mkdir(name.c_str(), 0755) != 0 || ::chown(name.c_str(), 65534, 65534) != 0) {
    ::rmdir(name.c_str());
    ASSERT_EQ(::symlink(tmp.path().c_str(), name.c_str()), 0);
  }
  VideoProcess video;
  ASSERT_TRUE(video.Started());
  HWND window = nullptr;
  ASSERT_TRUE(WaitServing([&] { return (window = FindMainWindow()) != nullptr || !video.Running(); },
                          StartTimeoutMs));
  ASSERT_NE(window, nullptr) << "Video ended with " << video.WaitExit(0);
  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
}

TEST(SingleInstance, ActivationRestoresAMinimisedMainWindow) {
  TempDir exe, home;
  setenv("HOME", home.path().c_str(), 1);
  TMainForm form(nullptr, exe.path());
  form.showMinimized();
  ASSERT_TRUE(form.windowState() & Qt::WindowMinimized);
  // From another thread, as a second instance's send arrives.
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    SendMessage(form.Handle(), WM_ACTIVATE_INSTANCE, 0, 0);
    sent = true;
  });
  ASSERT_TRUE(WaitServing([&] { return sent.load(); }, StartTimeoutMs));
  sender.join();
  EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(form.isVisible());
  form.close();
}

}  // namespace
