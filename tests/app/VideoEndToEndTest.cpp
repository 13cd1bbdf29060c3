// The real Video program on a simulated document camera: it finds the camera
// by itself, streams it into its video panel, and its frame loop pauses and
// resumes the stream when the window is minimised and restored from outside.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "camera/Usbkeythread.h"
#include "platform/messages/Messages.h"
#include "support/SimCamFixture.h"
#include "VideoProcess.h"

namespace {

constexpr int StartTimeoutMs = 60000;
constexpr char MainCaption[] = "Ravenor Orbivue";

class VideoEndToEnd : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    camera = AddCamera("0c45", "1111");
  }

  // Some process streams the camera: it holds the camera's stream lock.
  bool Streaming() const {
    const std::string path = CameraDir(camera) + "/stream.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;  // never streamed yet
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
  }

  static bool ResolutionApplied(const VideoProcess& video) {
    std::ifstream in(video.ProgramDir() + "/System.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find("UsbResolution=") != std::string::npos;
  }

  std::string camera;
};

TEST_F(VideoEndToEnd, StreamsTheCameraAndPausesItWhileMinimised) {
  VideoProcess video;
  ASSERT_TRUE(video.Started());
  HWND window = nullptr;
  ASSERT_TRUE(WaitServing(
      [&] { return (window = FindWindow("TMainForm", MainCaption)) != nullptr || !video.Running(); },
      StartTimeoutMs));
  ASSERT_NE(window, nullptr) << "Video ended before showing its window";

  // Found, opened and started without any help: the start applies the
  // resolution, which System.ini records, and leaves the camera streaming.
  ASSERT_TRUE(WaitServing([&] { return ResolutionApplied(video) || !video.Running(); },
                          StartTimeoutMs));
  ASSERT_TRUE(video.Running());
  EXPECT_TRUE(Streaming());

  // The camera key minimises: the frame loop pauses the camera, which ends the stream.
  SendMessage(window, WM_KEY_MINIMIZE_RESTORE, 0, 0);
  EXPECT_TRUE(WaitServing([&] { return !Streaming() || !video.Running(); }, StartTimeoutMs));
  ASSERT_TRUE(video.Running());
  // Pressed again it restores the window, and the picture is live again.
  SendMessage(window, WM_KEY_MINIMIZE_RESTORE, 0, 0);
  EXPECT_TRUE(WaitServing([&] { return Streaming() || !video.Running(); }, StartTimeoutMs));
  ASSERT_TRUE(video.Running());

  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
  // Its files stayed in its own folder; the run marker went at close.
  EXPECT_TRUE(std::filesystem::exists(video.ProgramDir() + "/System.ini"));
  EXPECT_FALSE(std::filesystem::exists(video.ProgramDir() + "/running.dat"));
  EXPECT_FALSE(Streaming());
}

// The camera's own minimise key, pressed on the simulated camera: the first
// press minimises and pauses the stream, the next one restores it, and the
// close key still closes the program afterwards.
TEST_F(VideoEndToEnd, CameraMinimiseKeyMinimisesAndRestoresAndCloseStillWorks) {
  VideoProcess video;
  ASSERT_TRUE(video.Started());
  ASSERT_TRUE(WaitServing(
      [&] { return FindWindow("TMainForm", MainCaption) != nullptr || !video.Running(); },
      StartTimeoutMs));
  ASSERT_TRUE(WaitServing([&] { return ResolutionApplied(video) || !video.Running(); },
                          StartTimeoutMs));
  ASSERT_TRUE(WaitServing([&] { return Streaming() || !video.Running(); }, StartTimeoutMs));
  auto press = [&](int key) {
    const std::string command = std::string(ORBIVUE_BIN_DIR) + "/simcam --dir '" + Root() +
                                "' press " + camera + " " + std::to_string(key);
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The key thread takes the key and clears the channel.
    ASSERT_TRUE(WaitServing([&] { return KeyChannel(camera) == 0 || !video.Running(); },
                            StartTimeoutMs));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    press(MinimizeRestoreKey);
    EXPECT_TRUE(WaitServing([&] { return !Streaming() || !video.Running(); }, StartTimeoutMs));
    press(MinimizeRestoreKey);
    EXPECT_TRUE(WaitServing([&] { return Streaming() || !video.Running(); }, StartTimeoutMs));
    ASSERT_TRUE(video.Running());
  }
  // Minimised, the close key still ends the program the normal way.
  press(MinimizeRestoreKey);
  EXPECT_TRUE(WaitServing([&] { return !Streaming() || !video.Running(); }, StartTimeoutMs));
  press(21);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
  EXPECT_FALSE(std::filesystem::exists(video.ProgramDir() + "/running.dat"));
}

}  // namespace

namespace {

// Without a camera the real program waits in its splash; a terminate request
// ends the program start there, with -1 and no main window.
class VideoWithoutCamera : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
};

TEST_F(VideoWithoutCamera, TerminateDuringTheSplashEndsTheStartWithoutAMainWindow) {
  VideoProcess video;
  ASSERT_TRUE(video.Started());
  ASSERT_TRUE(WaitServing(
      [&] { return FindWindow("TFormWelcome", nullptr) != nullptr || !video.Running(); },
      StartTimeoutMs));
  ASSERT_TRUE(video.Running());
  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 255);
  EXPECT_EQ(FindWindow("TMainForm", MainCaption), nullptr);
  EXPECT_FALSE(std::filesystem::exists(video.ProgramDir() + "/running.dat"));
}

}  // namespace
