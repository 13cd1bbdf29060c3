#pragma once
// One run of the real Video program from a private program folder (a copy of
// the program with its pictures beside it, so System.ini, "running.dat" and
// the temp folder land there, not in the build tree) and a private home. It
// inherits this test's runtime folder and platform. Killed if a test leaves it
// running.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/messages/Messages.h"
#include "support/TempDir.h"

extern char** environ;

class VideoProcess {
 public:
  // With errorLog set, the program's standard error goes to that file; with
  // settings set, the program starts with that System.ini; prepare, when set,
  // is given the program folder before the program starts.
  explicit VideoProcess(const std::string& errorLog = {}, const std::string& settings = {},
                        const std::function<void(const std::string& programDir)>& prepare = {}) {
    namespace fs = std::filesystem;
    const std::string bin = ORBIVUE_BIN_DIR;
    const std::string program = programDir_.file("Video");
    std::error_code error;
    // A copy, not a link: the program finds its folder through its own file.
    fs::copy_file(bin + "/Video", program, error);
    if (error) return;
    fs::create_directory_symlink(bin + "/images", programDir_.file("images"), error);
    if (!settings.empty()) {
      std::ofstream ini(programDir_.file("System.ini"), std::ios::binary);
      ini << settings;
    }
    if (prepare) prepare(programDir_.path());

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + home_.path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorLog.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~VideoProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  VideoProcess(const VideoProcess&) = delete;
  VideoProcess& operator=(const VideoProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() { return Started() && !Poll(); }
  void Signal(int sig) { kill(pid_, sig); }
  const std::string& ProgramDir() const { return programDir_.path(); }
  const std::string& HomeDir() const { return home_.path(); }

  // Waits (serving this thread's messages) until the program has ended.
  // Returns its exit code, or -1000 when it did not end in time.
  int WaitExit(int timeoutMs) {
    if (!WaitServing([&] { return Poll(); }, timeoutMs)) return -1000;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2000 - WTERMSIG(status_);
  }

 private:
  bool Poll() {
    if (exited_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  TempDir programDir_, home_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};
