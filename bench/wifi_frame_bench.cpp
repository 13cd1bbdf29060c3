// The Wi-Fi camera's frames from the simulator (sending as fast as they are
// read) through WifiCam_GetFrame and the frame processing as the Wi-Fi frame
// thread runs it (decode, rotation, effects, composition into a 1920 x 1080
// video panel), against a bare single-thread libavcodec decode of the same
// JPEG. Both at 1920 x 1080 and 3264 x 2448, one simulator per size.
//
// Times are the CPU time of the thread that processes the frames, so the
// figures are what the frame thread's one core pays for a frame; the wait
// for each frame is left out. Printed per size: the path's time and frames per second on
// one core, the bare decode and their ratio. The last line is
// "ratio <path / bare decode>", the larger of the two sizes.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/BenchFrames.h"
#include "bench/MjpegBench.h"
#include "camera/Wifi_camera_api.h"
#include "liveview/Videopanel.h"
#include "platform/paths/Paths.h"
#include "platform/wifisdk/WifiSdk.h"
#include "tests/support/FakeMainView.h"

extern char** environ;

namespace {

constexpr int PanelWidth = 1920;
constexpr int PanelHeight = 1080;

std::vector<std::uint8_t> buffer(WifiFrameBufferBytes);
std::vector<std::uint8_t> lastFrame;

bool NextFrame(int& length) {
  // Spins until a frame not yet handed out has arrived.
  for (;;) {
    if (WifiCam_GetFrame(buffer.data(), length)) return true;
    if (!WifiCam_IsDeviceConnected()) return false;
  }
}

// The live view for a w x h camera: the picture fitted to the panel.
struct LiveView {
  LiveView(int w, int h) {
    view.width = w;
    view.height = h;
    panel.resize(PanelWidth, PanelHeight);
    thread.SetTargetWindow(&panel, PanelWidth, PanelHeight);
    const int shownH = PanelWidth * h / w;
    const int top = (PanelHeight - shownH) / 2;
    thread.SetViewRect(TRect{0, top, PanelWidth, top + shownH});
  }
  FakeMainView view;
  TVideoPanel panel;
  BenchFrameThread thread;
};

void WifiPath(benchmark::State& state, int w, int h) {
  LiveView live(w, h);
  int length = 0;
  // Steady state: the buffers exist after the first frame.
  if (!NextFrame(length) || !live.thread.Feed(buffer.data(), length) ||
      live.thread.GetFrameBitmap().size() != QSize(w, h)) {
    state.SkipWithError("frame not shown");
    return;
  }
  for (auto _ : state) {
    // Waiting for the next frame is not the frame thread's work (its queue
    // thread receives them); queued repaints, which pile up without an event
    // loop, are served meanwhile.
    state.PauseTiming();
    QCoreApplication::processEvents();
    const bool got = NextFrame(length);
    state.ResumeTiming();
    if (!got || !live.thread.Feed(buffer.data(), length)) {
      state.SkipWithError("frame not shown");
      break;
    }
  }
  lastFrame.assign(buffer.begin(), buffer.begin() + length);
}

// libavcodec alone on the last frame the path received.
void BareAvcodec(benchmark::State& state) { mjpegbench::DecodeBare(state, lastFrame); }

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0) perFrame[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perFrame;
};

// The simulator sending w x h frames on a free loopback port (its first line
// names the port), its address set for WifiCam_*. Returns its pid, -1 when
// it did not start.
pid_t StartSimulator(int w, int h, FILE** out) {
  const std::string sim = platform::ExeDir() + "/wificamsim";
  std::vector<std::string> args = {sim, "--fps", "0", "--sizes",
                                   std::to_string(w) + "x" + std::to_string(h)};
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, sim.c_str(), &fa, nullptr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    std::printf("cannot start %s\n", sim.c_str());
    return -1;
  }
  *out = ::fdopen(fds[0], "r");
  char line[128] = {};
  int port = 0;
  if (*out && std::fgets(line, sizeof line, *out)) std::sscanf(line, "listening 127.0.0.1:%d", &port);
  if (port <= 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  setenv("ORBIVUE_WIFICAM_ADDR", addr.c_str(), 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  benchmark::Initialize(&argc, argv);

  struct Size {
    int w, h;
  };
  double worst = 0;
  bool all = true;
  for (const Size s : {Size{1920, 1080}, Size{3264, 2448}}) {
    FILE* simOut = nullptr;
    const pid_t pid = StartSimulator(s.w, s.h, &simOut);
    const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
    double path = 0, bare = 0;
    if (pid > 0 && WifiCam_StartPreview()) {
      lastFrame.clear();
      benchmark::RegisterBenchmark(("BM_WifiPath/" + size).c_str(),
                                   [s](benchmark::State& st) { WifiPath(st, s.w, s.h); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(3.0);
      TimeReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      benchmark::ClearRegisteredBenchmarks();
      WifiCam_StopPreview();
      benchmark::RegisterBenchmark(("BM_BareAvcodec/" + size).c_str(), BareAvcodec)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(3.0);
      benchmark::RunSpecifiedBenchmarks(&reporter);
      benchmark::ClearRegisteredBenchmarks();
      for (const auto& [name, t] : reporter.perFrame) {
        if (name.rfind("BM_WifiPath/", 0) == 0) path = t;
        if (name.rfind("BM_BareAvcodec/", 0) == 0) bare = t;
      }
    }
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (simOut) std::fclose(simOut);
    if (path <= 0 || bare <= 0) {
      all = false;
      continue;
    }
    std::printf("%s: Wi-Fi path %.2f ms (%.1f frames/s on one core), bare libavcodec %.2f ms; ratio %.3f\n",
                size.c_str(), path, 1000.0 / path, bare, path / bare);
    worst = std::max(worst, path / bare);
  }
  benchmark::Shutdown();
  WifiCam_DeleteLock();
  if (!all || worst <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", worst);
  return 0;
}
