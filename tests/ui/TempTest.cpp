/*
 * Tests the helpers that make, fill and clean up temporary JPEG files, and those for timestamps,
 * URL encoding, colours and the version code. The file tests point TMPDIR at a folder of their own
 * first, because the helpers derive their private folder from it. Environment, locale and
 * timestamp clock belong to the whole process, so a test that changes one puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "ui/Temp.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Points the private temporary folder at a folder of the test's own.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old, hadOld_ = true;
    setenv("TMPDIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TempDir dir;

 private:
  std::string saved_;
  // An unset TMPDIR and an empty one both leave saved_ empty; this flag tells TearDown whether to
  // restore or to unset.
  bool hadOld_ = false;
};

TEST_F(TempFolder, EveryCallGetsItsOwnPrivateFile) {
  std::set<std::string> paths;
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes to its own element and no lock is needed.
  std::vector<std::string> fromThreads(8);
  for (size_t i = 0; i < fromThreads.size(); ++i)
    threads.emplace_back([&, i] { fromThreads[i] = MakeTempJpegPath(); });
  for (auto& t : threads) t.join();
  for (const auto& p : fromThreads) paths.insert(p);
  paths.insert(MakeTempJpegPath());
  // The set drops duplicates, so eight paths from threads and one from here give 9 only if all
  // differ.
  EXPECT_EQ(paths.size(), fromThreads.size() + 1);
  for (const auto& p : paths) {
    ASSERT_FALSE(p.empty());
    const fs::path path(p);
    EXPECT_EQ(path.parent_path(), fs::path(GetTempJpegFolder()));
    EXPECT_EQ(path.extension(), ".jpg");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(path.filename().string().rfind("~temp", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);  // held by its caller until deleted
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  struct stat folder {};
  ASSERT_EQ(stat(GetTempJpegFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(fs::path(GetTempJpegFolder()).parent_path(), fs::path(dir.path()));
}

TEST_F(TempFolder, UnusableFolderIsReportedWithAnEmptyPath) {
  // The private folder's place is taken by a plain file.
  const std::string blocker = dir.file("blocker");
  // No folder can be made beneath a plain file, whatever rights the user running the test has.
  std::ofstream(blocker) << "x";
  setenv("TMPDIR", blocker.c_str(), 1);
  EXPECT_EQ(MakeTempJpegPath(), "");
}

TEST_F(TempFolder, FillTempFileWritesExactlyTheBytes) {
  auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* name;
    std::string before, bytes;
  };
  // The length 5 is given because the third byte is zero; without it the string would end after
  // two bytes.
  const Case cases[] = {{"new file", "", std::string("\xFF\xD8\0\xFF\xD9", 5)},
                        {"longer old content is cut", "0123456789", "abc"},
                        {"shorter old content is covered", "xy", "abcdef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeTempJpegPath();
    ASSERT_FALSE(path.empty());
    // Old content goes into the file just made. In the second case ten bytes become three, so the
    // old "3456789" must not remain.
    if (!c.before.empty()) std::ofstream(path, std::ios::binary) << c.before;
    EXPECT_TRUE(FillTempFile(path, c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(contents(path), c.bytes);
    fs::remove(path);
  }
  // The file must exist: a deleted crop is not made again.
  EXPECT_FALSE(FillTempFile(dir.file("gone.jpg"), "x", 1));
  EXPECT_FALSE(fs::exists(dir.file("gone.jpg")));
}

TEST(Timestamp, FourteenZeroPaddedDigits) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 must come out as "2026" and "01".
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(MakeTimestampText(t), "20260105090503");
  // Without an argument the current time is used, so only length and digits can be checked.
  const std::string now = MakeTimestampText();
  EXPECT_EQ(now.size(), 14u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

TEST(Timestamp, NameIsTheDigitsOfDateAndTime) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(MakeTimestampName(t), "20240305090703");
  // Whatever the locale would spell (a month's name, a time zone), the name
  // is the 14 digits of yyyy-MM-dd and HH:mm:ss.
  const std::string was = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    // A locale that is not installed is skipped instead of failing the test.
    if (!std::setlocale(LC_ALL, locale)) continue;
    EXPECT_EQ(MakeTimestampName(t), "20240305090703") << locale;
  }
  std::setlocale(LC_ALL, was.c_str());
  // With the clock held at one second, two calls must agree even if the real time moves on between
  // them.
  SetTimestampClock([]() -> std::time_t { return 1700000000; });
  const std::string fixed = MakeTimestampName();
  EXPECT_EQ(fixed.size(), 14u);
  EXPECT_EQ(MakeTimestampName(), fixed);
  SetTimestampClock(nullptr);
}

TEST(TempJpegPath, LeftoversOfEndedProcessesGoAndLivingOnesStay) {
  TempDir tmp;
  ScopedEnv env({{"TMPDIR", tmp.path().c_str()}});
  const std::string mine = MakeTempJpegPath();
  ASSERT_FALSE(mine.empty());
  // A process that has ended, and been reaped, has no id any longer.
  const pid_t ended = fork();
  // _exit keeps the child from running the exit handlers and flushing the buffers it copied from
  // the test process.
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  // Until it is waited for, an ended child still holds its process id and would pass for a living
  // one.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string folder = GetTempJpegFolder();
  // The number after "~temp" is the process id by which the owner is recognised.
  const std::string left = folder + "/~temp" + std::to_string(ended) + "-abcdefghij.jpg";
  const std::string other = folder + "/office-profile-1";
  std::ofstream(left) << "a photo's JPEG";
  std::ofstream(other) << "not ours to judge";
  RemoveLeftoverTempFiles();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(other));
}

TEST(UrlEncoding, FormEncodesEveryByteOutsideTheSafeSet) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a b+c/\xC3\xA9", "a+b%2Bc%2F%C3%A9"},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"", ""},
      {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
      {"=&?", "%3D%26%3F"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.out;
  // Three plain or "+" characters, %2B, c, %2F and two encoded bytes give 3 + 3 + 1 + 3 + 6 = 16.
  EXPECT_EQ(UrlEncode("a b+c/\xC3\xA9").size(), 16u);
}

TEST(SmallHelpers, HexDigitsColoursBackslashesAndVersion) {
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(9), '9');
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(15), 'F');
  // Red sits in the lowest byte and blue in the third: 0x00336699 has red 0x99, green 0x66 and
  // blue 0x33.
  EXPECT_EQ(GetRed(0x00336699), 0x99);
  EXPECT_EQ(GetGreen(0x00336699), 0x66);
  EXPECT_EQ(GetBlue(0x00336699), 0x33);
  const struct {
    std::string in, out;
  } cases[] = {{"C:\\data\\", "C:\\data"}, {"C:\\data", "C:\\data"}, {"a\\\\", "a\\"}, {"", ""}};
  // Only one backslash is taken off, so a text ending in two keeps one.
  for (const auto& c : cases) {
    std::string s = c.in;
    StripTrailingBackslash(s);
    EXPECT_EQ(s, c.out);
  }
  // The bytes are major 3, minor 4, an unused 0 and patch 1, which VersionText shows as "3.4.1".
  EXPECT_EQ(GetAppVersionCode(), 0x03040001);
  EXPECT_EQ(GetProgramFolder(), fs::path(ORBIVUE_BIN_DIR).string());
}

}  // namespace
