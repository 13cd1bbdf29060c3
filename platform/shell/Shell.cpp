#include "platform/shell/Shell.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

std::mutex gChildrenMutex;
std::set<int> gRunning;  // detached children not yet reaped

int Spawn(const std::string& path, const std::vector<std::string>& args,
          const std::string& workDir) {
  std::vector<std::string> argvStore;
  argvStore.push_back(path);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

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
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

}  // namespace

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

int StartProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::string& workDir) {
  if (bool answer = false; CallHook("start", path, args, &answer)) return answer ? 1 : -1;
  int pid = Spawn(path, args, workDir);
  if (pid <= 0) return -1;
  {
    std::lock_guard lock(gChildrenMutex);
    gRunning.insert(pid);
  }
  // The reaper waits for this child only, so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(gChildrenMutex);
    gRunning.erase(pid);
  }).detach();
  return pid;
}

bool ProgramRunning(int pid) {
  std::lock_guard lock(gChildrenMutex);
  return gRunning.count(pid) != 0;
}

void KillProgram(int pid) {
  if (ProgramRunning(pid)) kill(pid, SIGKILL);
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

bool ShellOpen(const std::string& target) {
  if (bool answer = false; CallHook("open", target, {}, &answer)) return answer;
  std::string opener = FindInPath("xdg-open");
  if (opener.empty()) return false;
  return StartProgram(opener, {target}) > 0;
}

}  // namespace platform
