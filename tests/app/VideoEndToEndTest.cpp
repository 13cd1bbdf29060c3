// The real Video program on a simulated document camera: it finds the camera
// by itself, streams it into its video panel, and its frame loop pauses and
// resumes the stream when the window is minimised and restored from outside.
#include <gtest/gtest.h>

#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "camera/Usbkeythread.h"
#include "platform/messages/Messages.h"
#include "support/SimCamFixture.h"
#include "VideoProcess.h"
#include "support/TempDir.h"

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

// Three presses of the camera's photo key, a second apart: three photos of
// the camera's full 3264 x 2448 picture in the photo folder, each under its
// own name, and each answered by the shutter flash.
TEST_F(VideoEndToEnd, CameraPhotoKeyWritesAPhotoAndFlashesEachTime) {
  unsetenv("XDG_DOCUMENTS_DIR");
  TempDir logs;
  const std::string log = logs.file("stderr.txt");
  VideoProcess video(log);
  ASSERT_TRUE(video.Started());
  ASSERT_TRUE(WaitServing(
      [&] { return FindWindow("TMainForm", MainCaption) != nullptr || !video.Running(); },
      StartTimeoutMs));
  ASSERT_TRUE(WaitServing([&] { return ResolutionApplied(video) || !video.Running(); },
                          StartTimeoutMs));
  ASSERT_TRUE(WaitServing([&] { return Streaming() || !video.Running(); }, StartTimeoutMs));

  // The photos, wherever the photo folder lies in the program's home.
  const auto photos = [&] {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(video.HomeDir(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().extension() == ".jpg") found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto flashes = [&] {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == "shutter flash";
    return n;
  };
  const auto key = std::find_if(std::begin(CameraKeys), std::end(CameraKeys),
                                [](const TCameraKey& k) { return k.Message == WM_KEY_PHOTO; });
  ASSERT_NE(key, std::end(CameraKeys));
  const int PhotoKey = key->Code;
  const auto press = [&] {
    const std::string command = std::string(ORBIVUE_BIN_DIR) + "/simcam --dir '" + Root() +
                                "' press " + camera + " " + std::to_string(PhotoKey);
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(WaitServing([&] { return KeyChannel(camera) == 0 || !video.Running(); },
                            StartTimeoutMs));
  };
  constexpr int PhotoWaitMs = 15000;
  // A press before the first frame is processed is dropped without a trace,
  // and the stream starts well before the first 3264 x 2448 frame is shown:
  // the first photo is asked for again until one is written. The wait is
  // long enough for a photo under load, so no retry doubles one.
  for (int tries = 0; tries < 3 && photos().empty(); ++tries) {
    press();
    WaitServing([&] { return !photos().empty() || !video.Running(); }, PhotoWaitMs);
  }
  ASSERT_EQ(photos().size(), 1u);
  for (std::size_t n = 2; n <= 3; ++n) {
    SCOPED_TRACE(n);
    WaitServing([] { return false; }, 1000);  // the next press a second later
    press();
    ASSERT_TRUE(WaitServing([&] { return photos().size() == n || !video.Running(); },
                            StartTimeoutMs));
  }
  EXPECT_TRUE(WaitServing([&] { return flashes() == 3 || !video.Running(); }, StartTimeoutMs));
  EXPECT_EQ(flashes(), 3);
  const std::vector<std::string> files = photos();
  ASSERT_EQ(files.size(), 3u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[2] = {};
    in.read(reinterpret_cast<char*>(magic), 2);
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
    QImageReader reader(QString::fromStdString(file));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(3264, 2448));
  }

  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
}

// A System.ini that is no settings file (a 10 MB number, a named pipe no
// one writes) neither holds up the start nor keeps a terminate request from
// ending the program: it starts with the defaults.
TEST_F(VideoEndToEnd, SettingsFileThatIsNoSettingsFileHoldsUpNeitherStartNorEnd) {
  struct Case {
    const char* name;
    std::string settings;
    std::function<void(const std::string&)> prepare;
  };
  const Case cases[] = {
      {"TenMegabyteNumber", "[Pen]\nWidth=" + std::string(10 * 1000 * 1000, '9') + "\n", {}},
      {"NamedPipe", "",
       [](const std::string& dir) { ASSERT_EQ(::mkfifo((dir + "/System.ini").c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoProcess video({}, c.settings, c.prepare);
    ASSERT_TRUE(video.Started());
    EXPECT_TRUE(WaitServing(
        [&] { return FindWindow("TMainForm", MainCaption) != nullptr || !video.Running(); },
        StartTimeoutMs));
    EXPECT_TRUE(video.Running());
    video.Signal(SIGTERM);
    EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
  }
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
