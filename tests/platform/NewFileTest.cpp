// New files the program makes for the user: free names that never replace a
// file, replacement in one step, the user's mode, and the hidden files of a
// writer that died removed at the next start while a living writer's stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/newfile/NewFile.h"
#include "support/TempDir.h"
#include "support/Umask.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(NewFile, TakenNamesGetASuffixAndAreNeverReplaced) {
  TempDir dir;
  const std::string stem = dir.file("p");
  std::ofstream(stem + ".jpg") << "an earlier photo";
  std::ofstream(stem + "_1.pdf") << "an earlier PDF";
  struct Case {
    const char* name;
    bool pair;  // a ".jpg" with a ".pdf" under one stem
    std::string taken;
  };
  const Case cases[] = {
      {"the name is taken", false, stem + "_1"},
      // p_1.jpg is free now only for a lone JPEG; p_2 is the first stem free
      // for both files of a pair.
      {"a pair", true, stem + "_2"},
      {"the next lone file", false, stem + "_3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TNewFile jpg(stem), pdf(stem);
    ASSERT_TRUE(jpg.Write(c.name, std::string(c.name).size()));
    ASSERT_TRUE(pdf.Write("pdf", 3));
    const std::string taken = c.pair ? platform::LinkUnderFreeName(stem, {{&jpg, ".jpg"}, {&pdf, ".pdf"}})
                                     : platform::LinkUnderFreeName(stem, {{&jpg, ".jpg"}});
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(ReadAll(taken + ".jpg"), c.name);
    if (c.pair) {
      EXPECT_EQ(ReadAll(taken + ".pdf"), "pdf");
    }
  }
  EXPECT_EQ(ReadAll(stem + ".jpg"), "an earlier photo");
  EXPECT_EQ(ReadAll(stem + "_1.pdf"), "an earlier PDF");
  // The pair's JPEG went on with its PDF; nothing hidden is left.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"p.jpg", "p_1.pdf", "p_1.jpg", "p_2.jpg",
                                                      "p_2.pdf", "p_3.jpg"}));
}

TEST(NewFile, FailuresLeaveNothingAndTheOldFileAsItWas) {
  TempDir dir;
  {
    platform::TNewFile missing(dir.file("none") + "/photo.jpg");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.Write("x", 1));
    EXPECT_EQ(platform::LinkUnderFreeName(dir.file("none/p"), {{&missing, ".jpg"}}), "");
  }
  const std::string kept = dir.file("export.txt");
  std::ofstream(kept) << "the old export";
  {
    // A writer that stops half-way: the old file is untouched, the new one goes.
    platform::TNewFile unfinished(dir.file("photo.jpg"));
    ASSERT_TRUE(unfinished.Write("half", 4));
  }
  EXPECT_EQ(ReadAll(kept), "the old export");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"export.txt"}));
  {
    platform::TNewFile whole(dir.file("photo.jpg"));
    ASSERT_TRUE(whole.Write("the new export", 14));
    ASSERT_TRUE(whole.ReplaceAs(kept));
  }
  EXPECT_EQ(ReadAll(kept), "the new export");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"export.txt"}));
}

TEST(NewFile, AFailedWriteFailsTheFile) {
  TempDir dir;
  platform::TNewFile file(dir.file("photo.jpg"));
  platform::SetNewFileWriteHook([](std::size_t offset) { return offset < 4; });
  EXPECT_TRUE(file.Write("abcd", 4));
  EXPECT_FALSE(file.Write("efgh", 4));
  platform::SetNewFileWriteHook(nullptr);
}

TEST(NewFile, FilesTakeTheUsersNormalMode) {
  TempDir dir;
  int n = 0;
  for (mode_t mask : {002, 027}) {
    ScopedUmask umask(mask);
    for (bool replace : {false, true}) {
      SCOPED_TRACE("umask " + OctalMode(mask) + (replace ? ", replacing" : ", new name"));
      const std::string stem = dir.file("f" + std::to_string(n++));
      platform::TNewFile file(dir.file("photo.jpg"));
      ASSERT_TRUE(file.Write("x", 1));
      if (replace) {
        std::ofstream(stem + ".txt") << "old";
        ASSERT_TRUE(file.ReplaceAs(stem + ".txt"));
      } else {
        ASSERT_EQ(platform::LinkUnderFreeName(stem, {{&file, ".txt"}}), stem);
      }
      EXPECT_EQ(PermissionsOf(stem + ".txt"), OctalMode(0666 & ~mask));
    }
  }
}

TEST(NewFile, LeftoversOfDeadWritersGoAndLivingWritersKeepTheirs) {
  TempDir dir;
  // What a writer that died before naming its file leaves: a hidden file no
  // one holds.
  const std::string dead = dir.file(std::string(platform::NewFilePrefix) + "abcdefghij");
  std::ofstream(dead) << "a cut photo";
  std::ofstream(dir.file("20261217101500.jpg")) << "a photo";
  std::ofstream(dir.file(".hidden-by-the-user")) << "not ours";
  platform::TNewFile living(dir.file("photo.jpg"));
  ASSERT_TRUE(living.Write("being written", 13));
  platform::RemoveLeftoverNewFiles(dir.path());
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(dir.file("20261217101500.jpg")));
  EXPECT_TRUE(fs::exists(dir.file(".hidden-by-the-user")));
  // The living writer's file is still there and can be named.
  EXPECT_EQ(platform::LinkUnderFreeName(dir.file("shot"), {{&living, ".jpg"}}), dir.file("shot"));
  EXPECT_EQ(ReadAll(dir.file("shot.jpg")), "being written");
}

}  // namespace
