#pragma once
// Starting programs and opening files, folders and addresses. Always argument
// vectors, never a shell command line. Any thread.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Opens a file, folder or URL with the desktop's default program (xdg-open),
// detached. False when the opener could not be started.
bool ShellOpen(const std::string& target);

// Starts a program detached (its own process group, stdin closed, not our
// child, so nothing is left to reap). Returns its pid, or -1 when it could
// not be started.
int StartProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::string& workDir = {});

// Result of a program run to its end.
struct RunResult {
  bool started = false;   // false: the program could not be started
  bool timedOut = false;  // killed after the time limit
  int exitCode = -1;      // valid when started and not timed out
};

// Runs a program with stdin closed and waits at most timeoutMs (< 0: no
// limit); a program still running then is killed. Serves the calling
// thread's incoming sends and Synchronize calls while it waits.
RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                     int timeoutMs);

// A program started as our own child (stdin closed, its own process group),
// so its end can be awaited and it can be ended. Destroying the object ends
// a child that still runs. Used from one thread at a time.
class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts the program in workDir ("" = ours). False when it could not be
  // started (or a child of this object still runs).
  bool Start(const std::string& path, const std::vector<std::string>& args,
             const std::string& workDir = {});
  // True from a successful Start until its end has been seen.
  bool Running();
  // Waits at most ms (0: only looks) for the end. True when the child has
  // ended (or none was started). Does not serve incoming sends.
  bool Wait(int ms);
  // Ends the child's process group at once (SIGKILL) and reaps it; nothing
  // when it has ended already.
  void Terminate();
  int Pid() const { return pid_; }
  // Exit code of the ended child; -1 when killed by a signal or not ended.
  int ExitCode() const { return exitCode_; }

 private:
  bool Reap(bool block);
  int pid_ = -1;
  int exitCode_ = -1;
};

// Full path of a program found in PATH, or "".
std::string FindInPath(const std::string& name);

// Tests replace the opening and starting of programs with a recorder: while a
// hook is set, ShellOpen and StartProgram call it instead (verb "open" or
// "start") and return its answer (true: started, pid 1).
using ShellHook = std::function<bool(const std::string& verb, const std::string& target,
                                     const std::vector<std::string>& args)>;
void SetShellHook(ShellHook hook);

}  // namespace platform
