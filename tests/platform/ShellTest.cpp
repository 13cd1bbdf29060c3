/*
 * Checks both ways of launching a program: detached, where the caller gets only a process id, and
 * waited for, where it gets an exit code or a timeout. A detached program cannot be waited on, so
 * the test has it write its findings to a marker file and polls that file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/messages/Messages.h"
#include "platform/shell/Shell.h"
#include "support/TempDir.h"

namespace {

bool FileHasText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return !text.empty();
}

TEST(Shell, StartedProgramRunsDetachedWithItsArgumentsAndFolder) {
  TempDir dir;
  const std::string marker = dir.file("marker");
  // The arguments reach the program as they are, with no shell in between.
  int pid = platform::StartProgram("/bin/sh", {"-c", "pwd > \"$1\"; read x; echo \"$?\" >> \"$1\"", "sh", marker},
                                   dir.path());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitServing([&] { return FileHasText(marker); }, 20000));
  // The shell writes the folder first and the read's result later, so one line of text is not
  // enough; both must be there before the file is read for checking.
  ASSERT_TRUE(WaitServing(
      [&] {
        std::ifstream in(marker);
        std::string a, b;
        return std::getline(in, a) && std::getline(in, b);
      },
      20000));
  std::ifstream in(marker);
  std::string folder, readResult;
  std::getline(in, folder);
  std::getline(in, readResult);
  EXPECT_EQ(folder, dir.path());
  EXPECT_EQ(readResult, "1");  // stdin is closed: the read meets its end at once
  // Not our child: nothing is left for us to reap.
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Shell, MissingProgramIsReportedAsNotStarted) {
  EXPECT_EQ(platform::StartProgram("/nonexistent/program", {}), -1);
  TempDir dir;
  // The program exists here, but a working folder that cannot be entered also counts as not
  // started.
  EXPECT_EQ(platform::StartProgram("/bin/true", {}, dir.file("no-such-folder")), -1);
}

TEST(Shell, RunProgramGivesTheExitCodeAndKillsOnTimeout) {
  platform::RunResult ok = platform::RunProgram("/bin/sh", {"-c", "exit 3"}, 20000);
  EXPECT_TRUE(ok.started);
  EXPECT_FALSE(ok.timedOut);
  EXPECT_EQ(ok.exitCode, 3);
  // The sleep lasts 30 seconds against a limit of 100 ms, so only the timeout can end the run
  // early.
  platform::RunResult slow = platform::RunProgram("/bin/sleep", {"30"}, 100);
  EXPECT_TRUE(slow.started);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_FALSE(platform::RunProgram("/nonexistent/program", {}, 1000).started);
}

}  // namespace
