#include "platform/shell/Shell.h"

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/messages/Messages.h"

extern char** environ;

namespace platform {
namespace {

std::mutex gHookMutex;
ShellHook gHook;

bool CallHook(const char* verb, const std::string& target, const std::vector<std::string>& args,
              bool* answer) {
  ShellHook hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gHook;
  }
  if (!hook) return false;
  *answer = hook(verb, target, args);
  return true;
}

// The program path followed by its arguments, as exec wants them.
struct ArgumentVector {
  ArgumentVector(const std::string& path, const std::vector<std::string>& args) : texts(args) {
    texts.insert(texts.begin(), path);
    for (auto& a : texts) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> texts;
  std::vector<char*> pointers;  // into texts
};

int Spawn(const std::string& path, const std::vector<std::string>& args,
          const std::string& workDir) {
  ArgumentVector argv(path, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new process group, so a child never shares our terminal's signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Reads exactly n bytes unless the other side closes first.
bool ReadAll(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t k = read(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

int StartProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::string& workDir) {
  if (bool answer = false; CallHook("start", path, args, &answer)) return answer ? 1 : -1;
  // Everything the children use is prepared before fork: after it, only
  // async-signal-safe calls until exec.
  ArgumentVector argv(path, args);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  // A short-lived middle child starts the program and ends at once, so the
  // program is adopted by init and never becomes our zombie.
  pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (middle == 0) {
    pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      int in = open("/dev/null", O_RDONLY);
      if (in >= 0) dup2(in, 0);
      if (workDir.empty() || chdir(workDir.c_str()) == 0) execve(path.c_str(), argv.pointers.data(), environ);
      int err = errno;
      (void)!write(report[1], &err, sizeof err);
      _exit(127);
    }
    (void)!write(report[1], &program, sizeof program);
    _exit(program > 0 ? 0 : 1);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe carries the program's pid, then an errno only when exec failed;
  // it closes once exec has succeeded.
  pid_t program = -1;
  int err = 0;
  const bool started = ReadAll(report[0], &program, sizeof program) && program > 0 &&
                       !ReadAll(report[0], &err, sizeof err);
  close(report[0]);
  return started ? program : -1;
}

std::string FindInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

void SetShellHook(ShellHook hook) {
  std::lock_guard lock(gHookMutex);
  gHook = std::move(hook);
}

RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                     int timeoutMs) {
  RunResult result;
  int pid = Spawn(path, args, {});
  if (pid <= 0) return result;
  result.started = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return result;
    }
    if (r < 0 && errno != EINTR) return result;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      return result;
    }
    // The GUI thread runs conversions too; a child that sends to our windows
    // (or a worker sending meanwhile) must be served, not left blocked.
    SleepServing(5);
  }
}

TChildProcess::~TChildProcess() { Terminate(); }

bool TChildProcess::Start(const std::string& path, const std::vector<std::string>& args,
                          const std::string& workDir) {
  if (Running()) return false;
  exitCode_ = -1;
  pid_ = Spawn(path, args, workDir);
  return pid_ > 0;
}

bool TChildProcess::Reap(bool block) {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // r < 0 (ECHILD): someone else reaped it; it has ended all the same.
  pid_ = -1;
  return true;
}

bool TChildProcess::Running() { return !Reap(false); }

bool TChildProcess::Wait(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (Reap(false)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(5000);
  }
}

void TChildProcess::Terminate() {
  if (!Running()) return;
  // The whole group: a script's own children go with it.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  Reap(true);
}

bool ShellOpen(const std::string& target) {
  if (bool answer = false; CallHook("open", target, {}, &answer)) return answer;
  std::string opener = FindInPath("xdg-open");
  if (opener.empty()) return false;
  return StartProgram(opener, {target}) > 0;
}

}  // namespace platform
