// Start-up of the real Video program on a simulated camera, each run with a
// screen and a session bus of its own (see ProgramRun.h): the time from exec
// to the first camera frame on the screen, which the program marks on
// standard error, and its resident memory 10 s after exec. Set-ups: a
// 1920 x 1080 screen with a 1080p camera and with an 8 MP camera, and a
// 3840 x 2160 screen with an 8 MP camera. Three runs each; medians. The last
// line is the ratio of the slower of the two 1920 x 1080 set-ups' times to
// the splash's own minimum of one second; the 3840 x 2160 one is shown beside
// them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench/ProgramRun.h"

namespace {

constexpr double SplashMinimumS = 1.0;
constexpr int RssAfterMs = 10000;
constexpr int FirstFrameTimeoutMs = 30000;
constexpr int Runs = 3;

struct Setup {
  const char* screen;
  const char* cameraFormats;  // simcam --formats; null: the simulator's own list (up to 8 MP)
  const char* label;
  bool bounded;  // counts for the ratio; the others are shown for comparison
};

const char* const Camera1080p = "MJPG:1920x1080@30,MJPG:1280x720@30,MJPG:640x480@30";

const Setup Setups[] = {
    {"1920x1080", Camera1080p, "1080p camera", true},
    {"1920x1080", nullptr, "8 MP camera", true},
    {"3840x2160", nullptr, "8 MP camera", false},
};

struct Run {
  double firstFrameS = -1;
  double rssMb = -1;
};

std::optional<Run> RunOnce(const Setup& setup) {
  bench::ProgramRun program(setup.screen, setup.cameraFormats);
  if (!program.Ready()) return std::nullopt;
  Run run;
  if (!program.ReadUntil("milestone first frame", FirstFrameTimeoutMs)) return std::nullopt;
  run.firstFrameS = program.ElapsedMs() / 1000.0;
  // Keep the pipe drained until the memory is read.
  program.ReadUntil("", static_cast<int>(std::ceil(RssAfterMs - program.ElapsedMs())) + 1);
  if (program.ElapsedMs() >= RssAfterMs)
    run.rssMb = static_cast<double>(bench::ResidentKb(program.Pid())) / 1024.0;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
  double worst = 0;
  for (const Setup& setup : Setups) {
    std::vector<double> times, rss;
    for (int i = 0; i < Runs; ++i) {
      const std::optional<Run> run = RunOnce(setup);
      if (!run) {
        std::printf("%s %s: run %d showed no camera frame\n", setup.screen, setup.label, i + 1);
        continue;
      }
      times.push_back(run->firstFrameS);
      if (run->rssMb > 0) rss.push_back(run->rssMb);
      std::printf("%s %s: run %d first frame %.3f s, resident %.1f MB\n", setup.screen,
                  setup.label, i + 1, run->firstFrameS, run->rssMb);
      std::fflush(stdout);
    }
    if (times.empty()) {
      std::printf("ratio inf\n");
      return 1;
    }
    const double first = Median(times);
    std::printf("%s %s: first_frame_s %.3f\n", setup.screen, setup.label, first);
    std::printf("rss_mb %.0f (%s, %s)\n", Median(rss), setup.screen, setup.label);
    if (setup.bounded) worst = std::max(worst, first / SplashMinimumS);
  }
  std::printf("ratio %.2f\n", worst);
  return 0;
}
