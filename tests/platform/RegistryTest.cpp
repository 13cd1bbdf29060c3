/*
 * Exercises the registry calls against INI-style hive files, one per hive, in a temporary folder
 * named by an environment variable. Tests write a hive as raw text and read it through
 * RegistryKey, or change it with RegistrySetString and compare the file's text. Query folds a
 * failed open or read into a "#code" string, so one comparison covers both values and errors.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"
#include "support/FifoFeeder.h"
#include "support/TempDir.h"

namespace {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistrySetString;

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and no hives.
// The variable is process-wide, so tests sharing a process must not run at the same time.
class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ORBIVUE_REGISTRY_DIR", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("ORBIVUE_REGISTRY_DIR"); }

  // Replaces the whole hive, so a second call in a test leaves nothing of the first.
  void WriteHive(const char* file, const std::string& text) {
    std::ofstream(dir.file(file), std::ios::binary) << text;
  }
  std::string ReadHive(const char* file) {
    std::ifstream in(dir.file(file), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Value text, or "#<code>" when the read failed.
  static std::string Query(RegistryHive hive, const std::string& key, const std::string& name) {
    RegistryKey k;
    // Open and read failures look alike here: "#2" may mean a missing hive, key or name.
    if (long rc = k.Open(hive, key); rc != platform::kRegistryOk) return "#" + std::to_string(rc);
    std::string v;
    if (long rc = k.QueryString(name, &v); rc != platform::kRegistryOk)
      return "#" + std::to_string(rc);
    return v;
  }

  TempDir dir;
};

TEST_F(RegistryFixture, KeysAndNamesIgnoreCaseAndHivesAreSeparate) {
  // The decoy path under [Other] comes first, so a lookup that ignored sections would return
  // /wrong. Line ends are mixed on purpose, and "eq=a=b" must split at its first equals sign only.
  WriteHive("HKLM.ini",
            "[Other]\npath=/wrong\n"
            "[SOFTWARE\\VaradaVode]\r\nPath=/opt/orbivue\r\nempty=\n"
            "eq=a=b\n");
  WriteHive("HKCU.ini", "[software\\VARADAVODE]\npath=/home/user\n");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "path"), "/opt/orbivue");
  // A trailing backslash on the key makes no difference.
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "Software\\varadavode\\", "PATH"), "/opt/orbivue");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "empty"), "");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "eq"), "a=b");
  EXPECT_EQ(Query(RegistryHive::CurrentUser, "software\\VARADAVODE", "path"), "/home/user");
}

TEST_F(RegistryFixture, MissingPiecesAreNotFound) {
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "path"), "#2");
  // The path belongs to a sibling key, so neither VARADAVODE nor the parent "software" may pick it
  // up.
  WriteHive("HKLM.ini", "[software\\VARADAVODE]\nother=1\n[software\\next]\npath=/x\n");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "path"), "#2");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software", "path"), "#2");
  EXPECT_EQ(Query(RegistryHive::CurrentUser, "software\\VARADAVODE", "other"), "#2");
  // A hive is read up to a megabyte, its last line too; a larger one not at all.
  const std::string tail = "[software\\VARADAVODE]\npath=/far\n";
  // Filler and tail make exactly 1,048,576 bytes, with the wanted key at the very end.
  const std::string filler(1024 * 1024 - tail.size(), '\n');
  WriteHive("HKLM.ini", filler + tail);
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "path"), "/far");
  // One byte over the limit, now with the key at the front: "#2" shows that the file is not read
  // in part.
  WriteHive("HKLM.ini", tail + filler + "\n");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "software\\VARADAVODE", "path"), "#2");
}

// A hive that is there but not read (a named pipe, a file over the limit)
// is not waited on, reads as no hive and is not replaced by a set, which
// would lose every key in it.
TEST_F(RegistryFixture, HiveThatIsNoSmallFileIsNeitherWaitedOnNorReplaced) {
  const std::string hive = "[k]\nv=1\n";
  {
    FifoFeeder pipe(dir.file("HKLM.ini"), hive);
    // A reader that waited on the pipe got the hive: stop before the next read waits again.
    RegistryKey key;
    ASSERT_EQ(key.Open(RegistryHive::LocalMachine, "k"), platform::kRegistryNotFound);
    EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "k", "v", "2"),
              platform::kRegistryAccessDenied);
    EXPECT_TRUE(pipe.StillAPipe());
  }
  // The pipe must go first, or WriteHive would open it for writing instead of making a regular
  // file.
  std::filesystem::remove(dir.file("HKLM.ini"));
  // Eight bytes of hive plus a full megabyte of newlines, so eight bytes over the limit.
  const std::string large = hive + std::string(1024 * 1024, '\n');
  WriteHive("HKLM.ini", large);
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "k", "v"), "#2");
  EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "k", "v", "2"),
            platform::kRegistryAccessDenied);
  EXPECT_TRUE(ReadHive("HKLM.ini") == large);
}

TEST_F(RegistryFixture, ValuesThatAreNoTextAreRefused) {
  // The nul case passes its length, 8, since a plain literal would end at the nul. The overlong
  // bytes C0 AF would decode to a slash, and ED A0 80 to the surrogate U+D800. The leading slash
  // takes the last value one byte past the maximum.
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      {"nul inside", std::string("/opt/a\0b", 8)},
      {"control character", "/opt/\x1b[31m"},
      {"broken UTF-8", "/opt/\xc3"},
      {"overlong UTF-8", "/opt/\xc0\xaf"},
      {"surrogate", "/opt/\xed\xa0\x80"},
      {"too long", "/" + std::string(platform::kRegistryMaxValue, 'a')},
  };
  for (const auto& c : cases) {
    WriteHive("HKLM.ini", "[k]\nv=" + c.raw + "\n");
    EXPECT_EQ(Query(RegistryHive::LocalMachine, "k", "v"), "#13") << c.name;
  }
  // Well-formed multi-byte text is accepted, so the refusals above are not about bytes outside
  // ASCII.
  WriteHive("HKLM.ini", "[k]\nv=/opt/Orbivü\n");
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "k", "v"), "/opt/Orbivü");
}

TEST_F(RegistryFixture, SetCreatesReplacesAndKeepsTheRest) {
  WriteHive("HKLM.ini", "[a]\nx=1\n[Software\\VARADAVODE]\nPATH=/old\nkeep=yes\n[b]\ny=2\n");
  ASSERT_EQ(RegistrySetString(RegistryHive::LocalMachine, "software\\varadavode", "path", "/new"),
            platform::kRegistryOk);
  ASSERT_EQ(RegistrySetString(RegistryHive::LocalMachine, "Software\\VARADAVODE", "added", "z"),
            platform::kRegistryOk);
  ASSERT_EQ(RegistrySetString(RegistryHive::LocalMachine, "c\\d", "w", "3"), platform::kRegistryOk);
  // A replaced line stays in place but takes the caller's spelling (PATH becomes path), while the
  // section header keeps its own. A new name goes at the end of its section, before [b], and a new
  // section at the end of the file.
  EXPECT_EQ(ReadHive("HKLM.ini"),
            "[a]\nx=1\n[Software\\VARADAVODE]\npath=/new\nkeep=yes\nadded=z\n[b]\ny=2\n"
            "[c\\d]\nw=3\n");

  // No HKCU file exists yet, so the set has to create it.
  ASSERT_EQ(RegistrySetString(RegistryHive::CurrentUser, "k", "v", "1"), platform::kRegistryOk);
  EXPECT_EQ(Query(RegistryHive::CurrentUser, "K", "V"), "1");
}

TEST_F(RegistryFixture, SetRefusesWhatCouldNotBeReadBack) {
  const long bad = platform::kRegistryBadData;
  // A line break would split the value over two lines, an equals sign would cut the name short and
  // a "]" would end the section header early.
  EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "k", "v", "line\nbreak"), bad);
  EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "k", "a=b", "1"), bad);
  EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "k", "", "1"), bad);
  EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "k]x", "v", "1"), bad);
  EXPECT_EQ(RegistrySetString(RegistryHive::LocalMachine, "", "v", "1"), bad);
  // None of the refused sets may have stored a value under k.
  EXPECT_EQ(Query(RegistryHive::LocalMachine, "k", "v"), "#2");
}

}  // namespace
