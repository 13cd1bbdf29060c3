#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>

#include "platform/instance/NamedMutex.h"
#include "platform/paths/Paths.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

constexpr uid_t kOtherUser = 65534;

// Takes a folder name for another user; false where this test may not.
bool HoldForAnotherUser(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

// The per-user folders in the shared temporary folder, when their name is
// already taken by something this user cannot trust: each time the same
// folder of this user's own, private, and the single-instance lock is had.
TEST(RuntimeDir, NameHeldByOthersGivesTheSameFolderOfItsOwn) {
  struct Squat {
    const char* name;
    // Takes the name at base; false when the case cannot be set up here.
    std::function<bool(const std::string& base, const std::string& elsewhere)> take;
  };
  const Squat squats[] = {
      {"Free", [](const std::string&, const std::string&) { return true; }},
      {"AnotherUsersFolder", [](const std::string& base, const std::string&) {
         return HoldForAnotherUser(base);
       }},
      {"AnotherUsersFolderAndItsNextName", [](const std::string& base, const std::string&) {
         return HoldForAnotherUser(base) && HoldForAnotherUser(base + ".1");
       }},
      {"LinkToAnotherFolder", [](const std::string& base, const std::string& elsewhere) {
         std::filesystem::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, base);
         return true;
       }},
      {"File", [](const std::string& base, const std::string&) {
         std::ofstream(base) << "not a folder";
         return true;
       }},
      {"FolderOpenToAll", [](const std::string& base, const std::string&) {
         return ::mkdir(base.c_str(), 0777) == 0 && ::chmod(base.c_str(), 0777) == 0;
       }},
  };
  struct Folder { const char* prefix; std::function<std::string()> get; bool locks; };
  const Folder folders[] = {
      {"orbivue-", [] { return platform::RuntimeDir(); }, true},
      {"orbivue-tmp-", [] { return platform::PrivateTempDir(); }, false},
  };
  for (const Folder& folder : folders) {
    for (const Squat& squat : squats) {
      SCOPED_TRACE(std::string(folder.prefix) + " " + squat.name);
      TempDir tmp;
      ScopedEnv env{{"TMPDIR", tmp.path().c_str()}, {"ORBIVUE_RUNTIME_DIR", nullptr},
                    {"XDG_RUNTIME_DIR", nullptr}};
      const std::string base = tmp.file(folder.prefix + std::to_string(::getuid()));
      if (!squat.take(base, tmp.file("elsewhere"))) {
        std::printf("skipped %s: needs the right to give a folder away\n", squat.name);
        continue;
      }
      const bool taken = std::string(squat.name) != "Free";
      const std::string dir = folder.get();
      ASSERT_FALSE(dir.empty());
      EXPECT_EQ(dir == base, !taken) << dir;
      EXPECT_EQ(std::filesystem::path(dir).parent_path(), tmp.path());
      struct stat st {};
      ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_uid, ::getuid());
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      // Every program of this user arrives at the same folder.
      EXPECT_EQ(folder.get(), dir);
      if (folder.locks) {
        platform::NamedMutex lock("RuntimeDirTest");
        EXPECT_TRUE(lock.Owned()) << lock.Error();
      }
    }
  }
}

// A runtime folder named on purpose that cannot be used is no running
// instance: the lock says why it cannot be had.
TEST(RuntimeDir, UnusableNamedFolderIsReportedNotTakenForAnotherInstance) {
  TempDir tmp;
  const std::string file = tmp.file("a-file");
  std::ofstream(file) << "x";
  ScopedEnv env{{"ORBIVUE_RUNTIME_DIR", file.c_str()}};
  std::string why;
  EXPECT_EQ(platform::RuntimeDir(&why), "");
  EXPECT_NE(why.find(file), std::string::npos) << why;
  platform::NamedMutex lock("RuntimeDirTest");
  EXPECT_FALSE(lock.Owned());
  EXPECT_NE(lock.Error().find(file), std::string::npos) << lock.Error();
}

}  // namespace
