// 1920 x 1080 frames from the Wi-Fi camera simulator (sending as fast as
// they are read) through WifiCam_GetFrame and AvDecoder_Decode back to back,
// against bare AvDecoder_Decode of the same JPEG. The last line printed is
// "ratio <bare frames/s / Wi-Fi frames/s>".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "camera/Avdecoder.h"
#include "camera/Wifi_camera_api.h"
#include "platform/paths/Paths.h"
#include "platform/wifisdk/WifiSdk.h"

extern char** environ;

namespace {

constexpr int W = 1920, H = 1080;
std::vector<std::uint8_t> buffer(WifiFrameBufferBytes);
std::vector<std::uint8_t> lastFrame;

bool NextFrame(int& length) {
  // Spins until a frame not yet handed out has arrived.
  for (;;) {
    if (WifiCam_GetFrame(buffer.data(), length)) return true;
    if (!WifiCam_IsDeviceConnected()) return false;
  }
}

void BM_WifiFrame(benchmark::State& state) {
  AvDecoder* decoder = AvDecoder_Create();
  int length = 0;
  for (auto _ : state) {
    if (!NextFrame(length) || !AvDecoder_Decode(decoder, buffer.data(), length, W, H)) {
      state.SkipWithError("no frame");
      break;
    }
  }
  lastFrame.assign(buffer.begin(), buffer.begin() + length);
  AvDecoder_Destroy(decoder);
}

void BM_BareDecode(benchmark::State& state) {
  AvDecoder* decoder = AvDecoder_Create();
  const int n = static_cast<int>(lastFrame.size());
  AvDecoder_Decode(decoder, lastFrame.data(), n, W, H);
  for (auto _ : state) {
    if (!AvDecoder_Decode(decoder, lastFrame.data(), n, W, H)) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  AvDecoder_Destroy(decoder);
}

BENCHMARK(BM_WifiFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareDecode)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0)
        perFrame[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perFrame;
};

}  // namespace

int main(int argc, char** argv) {
  // The simulator on a free loopback port; its first line names the port.
  const std::string sim = platform::ExeDir() + "/wificamsim";
  std::vector<std::string> args = {sim, "--fps", "0", "--sizes", "1920x1080"};
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return 1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, sim.c_str(), &fa, nullptr, av.data(), environ) != 0) {
    std::printf("cannot start %s\nratio unavailable\n", sim.c_str());
    return 1;
  }
  ::close(out[1]);
  FILE* f = ::fdopen(out[0], "r");
  char line[128] = {};
  int port = 0;
  if (f && std::fgets(line, sizeof line, f)) std::sscanf(line, "listening 127.0.0.1:%d", &port);
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  setenv("ORBIVUE_WIFICAM_ADDR", addr.c_str(), 1);

  int rc = 1;
  if (port > 0 && WifiCam_StartPreview()) {
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    WifiCam_StopPreview();
    const double wifi = reporter.perFrame["BM_WifiFrame/min_time:3.000/real_time"];
    const double bare = reporter.perFrame["BM_BareDecode/min_time:3.000/real_time"];
    if (wifi > 0 && bare > 0) {
      std::printf("Wi-Fi %.1f frames/s, bare decode %.1f frames/s\n", 1000.0 / wifi, 1000.0 / bare);
      std::printf("ratio %.3f\n", wifi / bare);
      rc = 0;
    }
  }
  if (rc != 0) std::printf("ratio unavailable\n");
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (f) std::fclose(f);
  WifiCam_DeleteLock();
  return rc;
}
