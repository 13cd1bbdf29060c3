#pragma once
// One run of the real Video program for the live benches: a private folder
// with a copy of the program (it finds its pictures beside itself), a home, a
// runtime folder and a simulated camera; an Xvfb screen and a session bus of
// its own, as a desktop has (without a bus the first text shown waits for one
// to be started); ORBIVUE_TRACE set, so the program writes its milestones and
// counts to standard error, which the run reads.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Reads what is available on fd into buffer, waiting at most timeoutMs.
// False at end of file.
inline bool ReadSome(int fd, std::string& buffer, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, std::max(0, timeoutMs)) <= 0) return true;
  char chunk[4096];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  return true;
}

// Starts args[0] (looked up on PATH when it has no slash) with stdin on
// /dev/null; stdout and stderr go to the given descriptors (-1: /dev/null),
// descriptor 3 to fd3 when it is not -1. env null: this process's own.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>* env,
                   int stdoutFd = -1, int stderrFd = -1, int fd3 = -1) {
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e = env ? *env : std::vector<std::string>{};
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int devnull = open("/dev/null", O_RDWR);
  posix_spawn_file_actions_adddup2(&actions, devnull, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devnull, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd >= 0 ? stderrFd : devnull, STDERR_FILENO);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  return pid;
}

inline void Stop(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A server that tells where it listens with one line on descriptor 3
// (Xvfb's display number, dbus-daemon's address); stopped with the object.
// The line is empty when it could not be started.
struct LineServer {
  pid_t pid = -1;
  std::string line;
  explicit LineServer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = Spawn(args, nullptr, -1, -1, fds[1]);
    close(fds[1]);
    std::string out;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (pid > 0 && out.find('\n') == std::string::npos && Clock::now() < deadline)
      if (!ReadSome(fds[0], out, 200)) break;
    close(fds[0]);
    if (out.find('\n') != std::string::npos) line = out.substr(0, out.find('\n'));
  }
  ~LineServer() { Stop(pid, SIGTERM); }
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;
};

inline long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

class ProgramRun {
 public:
  // screen "WxH"; cameraFormats as simcam --formats, null for the
  // simulator's own camera. Ready() tells whether the program was started.
  ProgramRun(const std::string& screen, const char* cameraFormats)
      : x_({"Xvfb", "-displayfd", "3", "-screen", "0", screen + "x24", "-nolisten", "tcp"}),
        bus_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}) {
    char rootTemplate[] = "/tmp/program_run_XXXXXX";
    if (!mkdtemp(rootTemplate) || x_.line.empty()) return;
    root_ = rootTemplate;
    const std::string bin = BinDir();
    const fs::path program = root_ / "program", home = root_ / "home", runtime = root_ / "runtime";
    cams_ = root_ / "simcam";
    for (const fs::path& d : {program, home, cams_, runtime}) fs::create_directories(d);
    fs::permissions(runtime, fs::perms::owner_all);
    std::error_code error;
    // A copy, not a link: the program finds its folder through its own file.
    fs::copy_file(bin + "/Video", program / "Video", error);
    if (error) return;
    fs::create_directory_symlink(bin + "/images", program / "images", error);
    std::vector<std::string> simcam = {bin + "/simcam", "--dir", cams_.string(), "create"};
    if (cameraFormats) {
      simcam.push_back("--formats");
      simcam.push_back(cameraFormats);
    }
    const pid_t maker = Spawn(simcam, nullptr);
    int status = 0;
    if (maker <= 0 || waitpid(maker, &status, 0) != maker || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
          name == "HOME" || name.rfind("ORBIVUE_", 0) == 0 || name == "XDG_RUNTIME_DIR" ||
          (name == "DBUS_SESSION_BUS_ADDRESS" && !bus_.line.empty()))
        continue;
      env.push_back(v);
    }
    display_ = ":" + x_.line;
    env.push_back("DISPLAY=" + display_);
    if (!bus_.line.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.line);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + home.string());
    env.push_back("ORBIVUE_SIMCAM_DIR=" + cams_.string());
    env.push_back("ORBIVUE_RUNTIME_DIR=" + runtime.string());
    env.push_back("ORBIVUE_TRACE=1");

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) return;
    start_ = Clock::now();
    pid_ = Spawn({(program / "Video").string()}, &env, -1, errPipe[1]);
    close(errPipe[1]);
    err_ = errPipe[0];
    if (pid_ <= 0) {
      close(err_);
      err_ = -1;
    }
  }
  ~ProgramRun() {
    // Asked to end, the program closes the normal way.
    Stop(pid_, SIGTERM);
    if (err_ >= 0) close(err_);
    std::error_code e;
    if (!root_.empty()) fs::remove_all(root_, e);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Ready() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Display() const { return display_; }
  std::string CameraFolder() const { return cams_.string(); }
  double ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

  // Reads the program's standard error until a line holding `text` arrives
  // or timeoutMs passes; every complete line read is handed to onLine.
  // True when the text came.
  template <typename OnLine>
  bool ReadUntil(const std::string& text, int timeoutMs, OnLine onLine) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (err_ >= 0 && Clock::now() < deadline) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (!ReadSome(err_, pending_, std::min(left, 50))) return false;
      for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        onLine(line);
        if (!text.empty() && line.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
  bool ReadUntil(const std::string& text, int timeoutMs) {
    return ReadUntil(text, timeoutMs, [](const std::string&) {});
  }

 private:
  LineServer x_;
  LineServer bus_;
  fs::path root_, cams_;
  std::string display_;
  pid_t pid_ = -1;
  int err_ = -1;
  std::string pending_;
  Clock::time_point start_;
};

}  // namespace bench
