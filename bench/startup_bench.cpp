// Start-up of the real Video program on a simulated camera, on a screen of
// its own (an Xvfb per run, whatever platform the caller's environment
// names) with a session bus of its own, as a desktop has: the time from exec to the first camera frame on the screen, which
// the program marks on standard error when ORBIVUE_TRACE is set, and its
// resident memory 10 s after exec. Set-ups: a 1920 x 1080 screen with a 1080p
// camera and with an 8 MP camera, and a 3840 x 2160 screen with an 8 MP
// camera. Three runs each; medians. The last line is the ratio of the slower
// of the two 1920 x 1080 set-ups' times to the splash's own minimum of one
// second; the 3840 x 2160 one is shown beside them.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

std::string BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdoutFd, int stderrFd) {
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args, e = env;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int devnull = open("/dev/null", O_RDWR);
  posix_spawn_file_actions_adddup2(&actions, devnull, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devnull, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd >= 0 ? stderrFd : devnull, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  return pid;
}

void Stop(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Reads what is available on fd into buffer, waiting at most timeoutMs.
// False at end of file.
bool ReadSome(int fd, std::string& buffer, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, std::max(0, timeoutMs)) <= 0) return true;
  char chunk[4096];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  return true;
}

// An Xvfb of the given size on a display number it picks itself.
struct Xserver {
  pid_t pid = -1;
  std::string display;
  explicit Xserver(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb writes the display number to the descriptor it is given; it
    // inherits the pipe's write end as descriptor 3.
    const std::string size = screen + "x24";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const int devnull = open("/dev/null", O_RDWR);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);
    std::string prog = "/usr/bin/Xvfb";
    std::vector<std::string> args = {prog, "-displayfd", "3", "-screen", "0", size, "-nolisten",
                                     "tcp"};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    close(fds[1]);
    std::string out;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (out.find('\n') == std::string::npos && Clock::now() < deadline)
      if (!ReadSome(fds[0], out, 200)) break;
    close(fds[0]);
    if (out.find('\n') != std::string::npos) display = ":" + out.substr(0, out.find('\n'));
  }
  ~Xserver() { Stop(pid, SIGTERM); }
};

// A session bus of its own, as a desktop session has: without one, the
// first text shown asks for one to be started, which no teacher's desktop
// makes it wait for. Empty address when dbus-daemon cannot be started.
struct SessionBus {
  pid_t pid = -1;
  std::string address;
  SessionBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const int devnull = open("/dev/null", O_RDWR);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);
    std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=3"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    close(fds[1]);
    std::string out;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid > 0 && out.find('\n') == std::string::npos && Clock::now() < deadline)
      if (!ReadSome(fds[0], out, 200)) break;
    close(fds[0]);
    if (out.find('\n') != std::string::npos) address = out.substr(0, out.find('\n'));
  }
  ~SessionBus() { Stop(pid, SIGTERM); }
};

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct Run {
  double firstFrameS = -1;
  double rssMb = -1;
};

std::optional<Run> RunOnce(const Setup& setup) {
  const std::string bin = BinDir();
  char rootTemplate[] = "/tmp/startup_bench_XXXXXX";
  if (!mkdtemp(rootTemplate)) return std::nullopt;
  const fs::path root = rootTemplate;
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{root};
  const fs::path program = root / "program", home = root / "home", cams = root / "simcam",
                 runtime = root / "runtime";
  for (const fs::path& d : {program, home, cams, runtime}) fs::create_directories(d);
  fs::permissions(runtime, fs::perms::owner_all);
  std::error_code error;
  // A copy, not a link: the program finds its folder through its own file.
  fs::copy_file(bin + "/Video", program / "Video", error);
  if (error) return std::nullopt;
  fs::create_directory_symlink(bin + "/images", program / "images", error);

  std::vector<std::string> simcam = {bin + "/simcam", "--dir", cams.string(), "create"};
  if (setup.cameraFormats) {
    simcam.push_back("--formats");
    simcam.push_back(setup.cameraFormats);
  }
  const pid_t maker = Spawn(simcam, {}, -1, -1);
  int status = 0;
  if (maker <= 0 || waitpid(maker, &status, 0) != maker || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;

  Xserver x(setup.screen);
  if (x.display.empty()) return std::nullopt;
  const SessionBus bus;

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
        name == "HOME" || name.rfind("ORBIVUE_", 0) == 0 || name == "XDG_RUNTIME_DIR" ||
        (name == "DBUS_SESSION_BUS_ADDRESS" && !bus.address.empty()))
      continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + x.display);
  if (!bus.address.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("HOME=" + home.string());
  env.push_back("ORBIVUE_SIMCAM_DIR=" + cams.string());
  env.push_back("ORBIVUE_RUNTIME_DIR=" + runtime.string());
  env.push_back("ORBIVUE_TRACE=1");

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return std::nullopt;
  const auto start = Clock::now();
  const pid_t video = Spawn({(program / "Video").string()}, env, -1, errPipe[1]);
  close(errPipe[1]);
  if (video <= 0) {
    close(errPipe[0]);
    return std::nullopt;
  }
  auto elapsedMs = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  Run run;
  std::string err;
  bool open = true;
  while (open && elapsedMs() < FirstFrameTimeoutMs) {
    open = ReadSome(errPipe[0], err, 50);
    if (err.find("milestone first frame\n") != std::string::npos) {
      run.firstFrameS = elapsedMs() / 1000.0;
      break;
    }
  }
  // Keep the pipe drained until the memory is read.
  while (open && elapsedMs() < RssAfterMs) {
    err.clear();
    open = ReadSome(errPipe[0], err, static_cast<int>(RssAfterMs - elapsedMs()));
  }
  if (run.firstFrameS > 0 && elapsedMs() >= RssAfterMs)
    run.rssMb = static_cast<double>(ResidentKb(video)) / 1024.0;
  // Asked to end, the program closes the normal way.
  Stop(video, SIGTERM);
  close(errPipe[0]);
  if (run.firstFrameS < 0) return std::nullopt;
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
