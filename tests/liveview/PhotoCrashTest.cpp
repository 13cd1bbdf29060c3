// A photo writer that dies while it writes (a kill, a crash, a power cut)
// leaves under the photo's names the whole photo or nothing, and what it left
// beside them goes at the next start.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "documents/Jpeg2xxx.h"
#include "platform/newfile/NewFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/Temp.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under a folder, by its path relative to the folder.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadAll(e.path());
  return files;
}

// How the writer ended: its exit code, or 128 + the signal that ended it.
int WritePhotoIn(const std::string& photos, TPictureFormat format, long long limit) {
  const std::string exe = ORBIVUE_BIN_DIR "/photowrite";
  const std::string target = photos + "/20261217101500.jpg";
  const std::string formatText = std::to_string(format), limitText = std::to_string(limit);
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(target.c_str()),
                          const_cast<char*>(formatText.c_str()),
                          const_cast<char*>(limitText.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(PhotoCrash, AWriterKilledAtAnyByteLeavesTheWholePhotoOrNothing) {
  struct Case {
    const char* name;
    TPictureFormat format;
  };
  const Case cases[] = {
      {"jpg", fmtJpg}, {"bmp", fmtBmp}, {"png", fmtPng}, {"pdf with its jpg", fmtPdf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The photo as a writer that is left alone writes it.
    TempDir whole;
    ASSERT_EQ(WritePhotoIn(whole.path(), c.format, 0), 0);
    const std::map<std::string, std::string> photo = Files(whole.path());
    ASSERT_FALSE(photo.empty());
    // Killed at the first byte, a third and two thirds into each file and
    // at its last byte; the limit of the largest file lets the writer end.
    std::vector<long long> limits{1};
    long long largest = 0;
    for (const auto& [name, bytes] : photo) {
      const auto size = static_cast<long long>(bytes.size());
      largest = std::max(largest, size);
      for (long long at : {size / 3, size * 2 / 3, size - 1}) limits.push_back(at);
    }
    limits.push_back(largest);
    for (long long limit : limits) {
      SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
      // The writer's private temporary folder is made in this one.
      TempDir photos, tmp;
      ScopedEnv tmpDir({{"TMPDIR", tmp.path().c_str()}});
      const int end = WritePhotoIn(photos.path(), c.format, limit);
      EXPECT_EQ(end, limit < largest ? 128 + SIGXFSZ : 0);
      auto holdsOnlyWholePhotos = [&] {
        for (const auto& [name, bytes] : Files(photos.path())) {
          if (name[0] == '.') continue;  // not under a photo's name
          const auto kept = photo.find(name);
          ASSERT_NE(kept, photo.end()) << name;
          EXPECT_TRUE(bytes == kept->second)
              << name << ": " << bytes.size() << " of " << kept->second.size() << " bytes";
        }
      };
      holdsOnlyWholePhotos();
      // The next start.
      platform::RemoveLeftoverNewFiles(photos.path());
      RemoveLeftoverTempFiles();
      holdsOnlyWholePhotos();
      for (const auto& [name, bytes] : Files(photos.path())) EXPECT_NE(name[0], '.') << name;
      EXPECT_TRUE(Files(tmp.path()).empty());
    }
  }
}

}  // namespace
