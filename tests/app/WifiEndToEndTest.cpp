// The real Video program with a simulated USB camera, a simulated WLAN whose
// camera hotspot is bound in System.ini, and the Wi-Fi camera simulator: the
// Wi-Fi camera takes over when the USB camera goes, comes back after its
// simulator is killed or a hostile server sat on its port, shows frames
// another encoder wrote, and the setup assistant opens at another program's
// request.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRandomGenerator>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "ipc/Crossprogram.h"
#include "liveview/Usbmaincamframethread.h"
#include "platform/messages/Messages.h"
#include "support/CannedServer.h"
#include "support/FfmpegJpeg.h"
#include "support/SimCamFixture.h"
#include "support/HexText.h"
#include "support/TempDir.h"
#include "support/TestJpeg.h"
#include "support/WifiCamSim.h"
#include "VideoProcess.h"

namespace {

constexpr int StartTimeoutMs = 60000;
// Losing the USB camera, declaring the Wi-Fi camera lost and joining its
// hotspot each take many seconds of polls; under load much longer.
constexpr int SwitchTimeoutMs = 180000;
constexpr int PhotoWaitMs = 15000;
constexpr int PhotoPauseMs = 3000;
constexpr char Hotspot[] = "MIRL_E2E";
// Not the default pass phrase: only the one in System.ini joins.
constexpr char PassPhrase[] = "55501234";

// A picture of one colour with noise, so its JPEG frames are well above the
// size below which a frame counts as none.
void WritePicture(const std::string& file, QColor colour) {
  QImage img(640, 360, QImage::Format_RGB888);
  QRandomGenerator rng(7);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      auto jitter = [&](int v) { return std::clamp(v + rng.bounded(-30, 31), 0, 255); };
      img.setPixelColor(x, y,
                        QColor(jitter(colour.red()), jitter(colour.green()), jitter(colour.blue())));
    }
  img.save(QString::fromStdString(file), "PNG");
}

// The colour a photo mostly shows: the mean over its middle.
QColor MeanColour(const std::string& file) {
  QImage img(QString::fromStdString(file));
  if (img.isNull()) return {};
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = img.height() / 4; y < img.height() * 3 / 4; y += 4)
    for (int x = img.width() / 4; x < img.width() * 3 / 4; x += 4) {
      const QColor c = img.pixelColor(x, y);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  if (!n) return {};
  return QColor(int(r / n), int(g / n), int(b / n));
}

// The colour clearly dominates: its strongest channel is far above the others.
bool Shows(QColor seen, QColor want) {
  auto channel = [](QColor c, int i) { return i == 0 ? c.red() : i == 1 ? c.green() : c.blue(); };
  for (int i = 0; i < 3; ++i) {
    const bool strong = channel(want, i) > 128;
    if (strong && channel(seen, i) < 140) return false;
    if (!strong && channel(seen, i) > 100) return false;
  }
  return true;
}

// Whether a photo shows the colour blocks, each block judged by its mean
// over a patch at its centre; the first block that differs goes to *why.
bool ShowsColourBlocks(const std::string& file, std::string* why) {
  const QImage img(QString::fromStdString(file));
  if (img.isNull()) {
    *why = "no picture";
    return false;
  }
  const int w = img.width(), h = img.height();
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      const int cx = bx * w / 4 + w / 8, cy = by * h / 2 + h / 4;
      long sum[3] = {0, 0, 0}, n = 0;
      for (int y = cy - 20; y < cy + 20; ++y)
        for (int x = cx - 20; x < cx + 20; ++x, ++n) {
          const QRgb p = img.pixel(x, y);
          sum[0] += qRed(p);
          sum[1] += qGreen(p);
          sum[2] += qBlue(p);
        }
      const uint8_t* want = BlockColourAt(w, h, cx, cy);
      for (int k = 0; k < 3; ++k) {
        if (std::abs(sum[k] / n - want[k]) > 16) {
          *why = "block " + std::to_string(bx) + "," + std::to_string(by) + " channel " +
                 std::to_string(k) + " is " + std::to_string(sum[k] / n) + ", not " +
                 std::to_string(want[k]);
          return false;
        }
      }
    }
  }
  return true;
}

class VideoOnWifi : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    camera = AddCamera("0c45", "1111");
    setenv("ORBIVUE_WLAN", "sim", 1);
    setenv("ORBIVUE_WLAN_DIR", wlan.path().c_str(), 1);
    std::ofstream(wlan.file("adapters")) << "Simulated Wireless USB Adapter\tUSB\\VID_0BDA&PID_8179\n";
    // The camera's hotspot, a second camera's in lower case, and a network
    // that is no camera's.
    std::ofstream(wlan.file("hotspots"))
        << Hex(Hotspot) << "\t90\t7\t4\t0\t1\t" << PassPhrase << "\n"
        << Hex("k7other") << "\t60\t7\t4\t0\t1\t12345678\n"
        << Hex("OfficeNet") << "\t70\t7\t4\t0\t1\t12345678\n";
    std::ofstream(wlan.file("link"));
    for (auto [name, colour] : {std::pair{"red", QColor(220, 20, 20)},
                                {"blue", QColor(20, 20, 220)},
                                {"green", QColor(20, 200, 20)}})
      WritePicture(pictures.file(std::string(name) + ".png"), colour);
  }
  void TearDown() override {
    unsetenv("ORBIVUE_WLAN");
    unsetenv("ORBIVUE_WLAN_DIR");
    unsetenv("ORBIVUE_WIFICAM_ADDR");
    SimCamFixture::TearDown();
  }

  // [Wifi] with the hotspot and its pass phrase in plain text, as written
  // before pass phrases were stored protected.
  static std::string Settings() {
    return std::string("[Wifi]\nName=") + Hotspot + "\nPassword=" + PassPhrase + "\n";
  }

  std::unique_ptr<WifiCamSim> StartSim(const std::string& colour, int port) {
    return std::make_unique<WifiCamSim>(std::vector<std::string>{
        "--listen", "127.0.0.1:" + std::to_string(port), "--picture",
        pictures.file(colour + ".png"), "--sizes", "1920x1080", "--fps", "10"});
  }

  // The SSID the simulated adapter is joined to ("" = none).
  std::string Link() const { return UnhexFirstLine(wlan.file("link")); }

  HWND WaitForMainWindow(VideoProcess& video) {
    HWND window = nullptr;
    WaitServing([&] {
      return (window = FindWindow(kMainWindowClass, kMainWindowCaption)) != nullptr ||
             !video.Running();
    }, StartTimeoutMs);
    return window;
  }

  static std::set<std::string> Photos(const VideoProcess& video) {
    std::set<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(video.HomeDir(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().extension() == ".jpg") found.insert(it->path().string());
    return found;
  }

  // Asks for one photo and returns the photo that came of it, "" when none
  // came within PhotoWaitMs.
  static std::string NewPhoto(VideoProcess& video, const std::function<void()>& ask) {
    const std::set<std::string> before = Photos(video);
    ask();
    std::string added;
    WaitServing([&] {
      for (const std::string& p : Photos(video))
        if (!before.count(p)) added = p;
      return !added.empty() || !video.Running();
    }, PhotoWaitMs);
    return added;
  }

  // Asks for key photos until one shows the colour, within timeoutMs; the
  // mean colour of the last photo seen otherwise goes to *last.
  static bool PhotoShows(HWND window, VideoProcess& video, QColor want, int timeoutMs,
                         QColor* last) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline && video.Running()) {
      const std::string added = NewPhoto(video, [&] { SendMessage(window, WM_KEY_PHOTO, 0, 0); });
      if (added.empty()) continue;
      // The file may still be being written.
      QColor seen;
      WaitServing([&] { return (seen = MeanColour(added)).isValid(); }, PhotoWaitMs);
      *last = seen;
      if (Shows(seen, want)) return true;
      // A photo taken while the camera is away shows its last picture, and
      // writing it holds the frame loop up: asked back to back, photos would
      // keep the loop from noticing the camera is gone.
      WaitServing([&] { return !video.Running(); }, PhotoPauseMs);
    }
    return false;
  }

  std::string camera;
  TempDir wlan;
  TempDir pictures;
};

TEST_F(VideoOnWifi, TheWifiCameraTakesOverAndComesBackAfterItsServerWentOrTurnedHostile) {
  auto sim = StartSim("red", 0);
  const int port = sim->port();
  ASSERT_GT(port, 0);
  setenv("ORBIVUE_WIFICAM_ADDR", sim->address().c_str(), 1);
  TempDir logs;
  VideoProcess video(logs.file("stderr.txt"), Settings());
  ASSERT_TRUE(video.Started());
  const HWND window = WaitForMainWindow(video);
  ASSERT_NE(window, nullptr) << "Video ended before showing its window";
  QColor last;

  // The USB camera is started (its resolution is applied and stored); while
  // it answers, the Wi-Fi hotspot is not even joined.
  ASSERT_TRUE(WaitServing([&] {
    std::ifstream in(video.ProgramDir() + "/System.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("UsbResolution=") != std::string::npos || !video.Running();
  }, StartTimeoutMs));
  EXPECT_EQ(Link(), "");

  // The USB camera goes: the hotspot of System.ini is joined with its pass
  // phrase and the Wi-Fi camera's picture is what a photo shows.
  SetPlugged(camera, false);
  EXPECT_TRUE(WaitServing([&] { return Link() == Hotspot || !video.Running(); },
                          SwitchTimeoutMs));
  ASSERT_TRUE(video.Running());
  EXPECT_TRUE(PhotoShows(window, video, QColor(220, 20, 20), SwitchTimeoutMs, &last))
      << last.name().toStdString();

  // The simulator is killed; a new one on the same port shows another picture.
  sim->Kill();
  sim = StartSim("blue", port);
  ASSERT_EQ(sim->port(), port);
  EXPECT_TRUE(PhotoShows(window, video, QColor(20, 20, 220), SwitchTimeoutMs, &last))
      << last.name().toStdString();

  // A hostile server takes the port: garbage for a stream part, a huge
  // length, a reply block that is no block. Video keeps answering another
  // program meanwhile, and the next real camera on the port is shown.
  sim->Kill();
  {
    CannedServer hostile(
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=f\r\n\r\n"
        "--f\r\nContent-Type: image/jpeg\r\nContent-Length: 99999999999\r\n\r\n\xff\xd8garbage",
        port);
    ASSERT_TRUE(hostile.ok());
    EXPECT_TRUE(WaitServing([&] { return hostile.connections() >= 3 || !video.Running(); },
                            SwitchTimeoutMs));
    LRESULT result = 0;
    EXPECT_TRUE(SendMessageTimeout(window, WM_SWITCH_CAMERA, 1, 0, SwitchTimeoutMs, &result));
    ASSERT_TRUE(video.Running());
  }
  sim = StartSim("green", port);
  ASSERT_EQ(sim->port(), port);
  EXPECT_TRUE(PhotoShows(window, video, QColor(20, 200, 20), SwitchTimeoutMs, &last))
      << last.name().toStdString();
  // The pass phrase never went to the program's output.
  std::ifstream err(logs.file("stderr.txt"));
  const std::string output((std::istreambuf_iterator<char>(err)), {});
  EXPECT_EQ(output.find(PassPhrase), std::string::npos);

  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
}

// A Wi-Fi camera whose frames another encoder wrote, with 4:2:2 noted as Y
// 2x2, Cb and Cr 1x2: once it has taken over, the camera's photo key takes
// a photo of its picture.
TEST_F(VideoOnWifi, OtherEncodersFramesAreShownAndTheCameraKeyPhotographsThem) {
  const int w = 1920, h = 1080;
  // Noise keeps the frame well above the size below which it counts as none.
  const auto jpeg = EncodeFfmpegJpeg(ColourBlocksRgb(w, h, 24), w, h, FfmpegSampling::k422);
  ASSERT_EQ(JpegSamplingFactors(jpeg), "2x2,1x2,1x2");
  ASSERT_GT(jpeg.size(), 100000u);
  const std::string frame = pictures.file("frame.jpg");
  std::ofstream(frame, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  WifiCamSim sim({"--frame", frame, "--fps", "10"});
  ASSERT_GT(sim.port(), 0);
  setenv("ORBIVUE_WIFICAM_ADDR", sim.address().c_str(), 1);
  TempDir logs;
  VideoProcess video(logs.file("stderr.txt"), Settings());
  ASSERT_TRUE(video.Started());
  ASSERT_NE(WaitForMainWindow(video), nullptr) << "Video ended before showing its window";
  // The USB camera has started (its resolution is stored) before it goes.
  ASSERT_TRUE(WaitServing([&] {
    std::ifstream in(video.ProgramDir() + "/System.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("UsbResolution=") != std::string::npos || !video.Running();
  }, StartTimeoutMs));

  SetPlugged(camera, false);
  ASSERT_TRUE(WaitServing([&] { return Link() == Hotspot || !video.Running(); },
                          SwitchTimeoutMs));
  // The camera's key (status 1) until a photo shows the blocks: a press that
  // comes before the camera has taken over is lost, as on the real camera.
  std::string why = "no photo";
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SwitchTimeoutMs);
  while (!shown && std::chrono::steady_clock::now() < deadline && video.Running()) {
    bool pressed = false;
    const std::string added = NewPhoto(video, [&] { pressed = sim.Press(1); });
    ASSERT_TRUE(pressed);
    if (added.empty()) continue;
    // The file may still be being written.
    WaitServing([&] { return !QImage(QString::fromStdString(added)).isNull(); }, PhotoWaitMs);
    shown = ShowsColourBlocks(added, &why);
  }
  EXPECT_TRUE(shown) << why;

  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
}

TEST_F(VideoOnWifi, ShowWifiListFromAnotherProgramOpensTheAssistantWithTheCameraHotspots) {
  TempDir logs;
  const std::string log = logs.file("stderr.txt");
  VideoProcess video(log, Settings());
  ASSERT_TRUE(video.Started());
  ASSERT_NE(WaitForMainWindow(video), nullptr);

  // Another program asks; its send returns once the assistant is closed.
  const std::string msgsend = std::string(ORBIVUE_BIN_DIR) + "/msgsend";
  std::string number = std::to_string(WM_SHOW_WIFI_LIST);
  std::vector<std::string> args = {msgsend, kMainWindowClass, kMainWindowCaption, number, "0", "0"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t sender = -1;
  ASSERT_EQ(posix_spawn(&sender, msgsend.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  // The camera hotspots, upper-cased, the other network not.
  std::string listed;
  EXPECT_TRUE(WaitServing([&] {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("wifi list: ", 0) == 0) listed = line;
    return (listed.find(Hotspot) != std::string::npos &&
            listed.find("K7OTHER") != std::string::npos) ||
           !video.Running();
  }, SwitchTimeoutMs)) << listed;
  EXPECT_EQ(listed.find("OfficeNet"), std::string::npos);
  EXPECT_EQ(listed.find("OFFICENET"), std::string::npos);
  // Listing joins nothing.
  EXPECT_EQ(Link(), "");

  // Ending the program ends the assistant, and the other program's send.
  video.Signal(SIGTERM);
  EXPECT_EQ(video.WaitExit(StartTimeoutMs), 0);
  int status = 0;
  EXPECT_EQ(waitpid(sender, &status, 0), sender);
}

}  // namespace
