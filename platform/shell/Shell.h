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

// Full path of a program found in PATH, or "".
std::string FindInPath(const std::string& name);

// Tests replace the opening and starting of programs with a recorder: while a
// hook is set, ShellOpen and StartProgram call it instead (verb "open" or
// "start") and return its answer (true: started, pid 1).
using ShellHook = std::function<bool(const std::string& verb, const std::string& target,
                                     const std::vector<std::string>& args)>;
void SetShellHook(ShellHook hook);

}  // namespace platform
