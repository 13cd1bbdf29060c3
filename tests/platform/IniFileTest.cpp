#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/inifile/IniFile.h"
#include "platform/sysutils/StrToInt.h"
#include "support/FifoFeeder.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(IniFile, MissingFileSectionOrKeyReadsDefault) {
  TempDir dir;
  platform::TIniFile ini(dir.file("System.ini"));
  EXPECT_EQ(ini.ReadString("Pen", "Width", "1"), "1");
  Spit(dir.file("System.ini"), "[Pen]\nColor=3\n");
  EXPECT_EQ(ini.ReadString("Pen", "Width", "1"), "1");
  EXPECT_EQ(ini.ReadString("Shape", "Color", "5"), "5");
}

TEST(IniFile, NamesCaseInsensitiveAndBlanksTrimmed) {
  TempDir dir;
  Spit(dir.file("a.ini"), "; comment\r\n  [ pen ]  \r\n  WIDTH =  7  \r\n[Other]\r\nWidth=9\r\n");
  platform::TIniFile ini(dir.file("a.ini"));
  EXPECT_EQ(ini.ReadString("Pen", "width", "0"), "7");
  EXPECT_EQ(ini.ReadString("OTHER", "WIDTH", "0"), "9");
}

TEST(IniFile, WritesAppendSectionsAndKeysAndReplaceInPlace) {
  TempDir dir;
  platform::TIniFile ini(dir.file("a.ini"));
  ini.WriteString("System", "CameraType", "0");  // first write creates the file
  ini.WriteInteger("Pen1", "Width", 2);
  ini.WriteInteger("Pen1", "Type", -1);
  ini.WriteString("system", "Extra", "x");       // new key at the end of its section
  ini.WriteInteger("PEN1", "WIDTH", 4);           // replaced in place, key kept as spelled
  EXPECT_EQ(Slurp(dir.file("a.ini")),
            "[System]\nCameraType=0\nExtra=x\n[Pen1]\nWidth=4\nType=-1\n");
}

TEST(IniFile, NewKeyGoesAfterLastEntryNotAfterBlankLines) {
  TempDir dir;
  Spit(dir.file("a.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  platform::TIniFile ini(dir.file("a.ini"));
  ini.WriteString("A", "z", "3");
  EXPECT_EQ(Slurp(dir.file("a.ini")), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

// A line ending in more than one carriage return reads the same before and
// after another value is written in the file's own (plain) line ends.
TEST(IniFile, StrayCarriageReturnsAreLineEndsBeforeAndAfterARewrite) {
  TempDir dir;
  Spit(dir.file("a.ini"), "[Resolution]\nUsbResolution=2\r\r\n[B]\ny=2\r\r\r\n");
  platform::TIniFile ini(dir.file("a.ini"));
  EXPECT_EQ(ini.ReadString("Resolution", "UsbResolution", "?"), "2");
  EXPECT_EQ(ini.ReadString("B", "y", "?"), "2");
  ini.WriteString("ab", "ca", "value 1");
  EXPECT_EQ(ini.ReadString("Resolution", "UsbResolution", "?"), "2");
  EXPECT_EQ(ini.ReadString("B", "y", "?"), "2");
  EXPECT_EQ(ini.ReadString("ab", "ca", "?"), "value 1");
}

TEST(IniFile, LineBreaksCannotInjectSectionsOrKeys) {
  TempDir dir;
  platform::TIniFile ini(dir.file("a.ini"));
  ini.WriteString("Storage", "Photo", "default");
  for (const std::string& bad : {std::string("x\n[Pen]\nWidth=abc"), std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_THROW(ini.WriteString("Storage", "Photo", bad), platform::EIniFileException);
  }
  EXPECT_EQ(Slurp(dir.file("a.ini")), "[Storage]\nPhoto=default\n");
  EXPECT_EQ(ini.ReadString("Pen", "Width", "1"), "1");
}

TEST(IniFile, ReadOnlyFileRaisesUnableToWrite) {
  TempDir dir;
  const std::string path = dir.file("System.ini");
  Spit(path, "[Pen]\nWidth=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  platform::TIniFile ini(path);
  try {
    ini.WriteInteger("Pen", "Width", 2);
    FAIL() << "no error";
  } catch (const platform::EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  EXPECT_EQ(Slurp(path), "[Pen]\nWidth=1\n");
}

TEST(IniFile, MissingFolderRaisesUnableToWrite) {
  TempDir dir;
  platform::TIniFile ini(dir.file("no/such/System.ini"));
  EXPECT_THROW(ini.WriteString("A", "b", "c"), platform::EIniFileException);
}

// A save that cannot write the whole new file, on a file system out of
// blocks, out of inodes or out of both, leaves the old file byte for byte and
// says so; the same save goes through once there is room again.
TEST(IniFile, SaveOnAFullFileSystemLeavesTheOldFileWhole) {
  // Two pages of settings: one more entry needs a third.
  std::string old = "[Big]\n";
  for (int i = 0; old.size() < 8180; ++i) old += "k" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
  old.resize(8189);
  old += "\n";
  struct Case { const char* name; bool blocks, inodes; };
  const Case cases[] = {
      {"NoFreeBlocks", true, false},
      {"NoFreeInodes", false, true},
      {"NoFreeBlocksNorInodes", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallTmpfs fs(64, 16);
    if (!fs.Mounted()) GTEST_SKIP() << "no tmpfs of its own can be mounted here";
    const std::string path = fs.file("System.ini");
    Spit(path, old);
    if (c.blocks) fs.FillBlocks();
    if (c.inodes) fs.FillInodes();
    platform::TIniFile ini(path);
    try {
      ini.WriteInteger("Pen", "Width", 2);
      ADD_FAILURE() << "no error";
    } catch (const platform::EIniFileException& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    const std::string after = Slurp(path);
    EXPECT_EQ(after.size(), old.size());
    EXPECT_TRUE(after == old) << "changed from byte " << std::mismatch(after.begin(), after.end(), old.begin(), old.end()).first - after.begin();
    for (const auto& entry : std::filesystem::directory_iterator(fs.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "System.ini" || name.rfind("filler-", 0) == 0) << "left behind: " << name;
    }
    fs.Free();
    ini.WriteInteger("Pen", "Width", 2);
    EXPECT_EQ(Slurp(path), old + "[Pen]\nWidth=2\n");
  }
}

// Only a regular file of at most a megabyte is a settings file. Anything
// else there (a named pipe, a folder, a file too large to be one) reads as
// defaults without waiting on it, and takes no write: it stays as it was.
TEST(IniFile, OnlyASmallRegularFileIsReadOrWritten) {
  const std::string settings = "[Pen]\nWidth=2\n";
  const std::size_t limit = 1 << 20;
  struct Case {
    const char* name;
    std::string content;  // of a regular file; unused for the others
    enum { kFile, kPipe, kFolder } kind;
    bool read;
  };
  const Case cases[] = {
      {"FileOfTheLimit", settings + std::string(limit - settings.size(), '\n'), Case::kFile, true},
      {"FileOneByteLarger", settings + std::string(limit - settings.size() + 1, '\n'), Case::kFile,
       false},
      {"NamedPipe", "", Case::kPipe, false},
      {"Folder", "", Case::kFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("System.ini");
    std::unique_ptr<FifoFeeder> pipe;
    if (c.kind == Case::kFile) Spit(path, c.content);
    if (c.kind == Case::kPipe) pipe = std::make_unique<FifoFeeder>(path, settings);
    if (c.kind == Case::kFolder) std::filesystem::create_directory(path);
    platform::TIniFile ini(path);
    // A reader that waited on the pipe got its settings: no write then, it would wait again.
    const std::string width = ini.ReadString("Pen", "Width", "1");
    if (width != (c.read ? "2" : "1")) {
      ADD_FAILURE() << "read " << width;
      continue;
    }
    if (c.read) {
      ini.WriteInteger("Pen", "Width", 3);
      EXPECT_EQ(ini.ReadString("Pen", "Width", "1"), "3");
      continue;
    }
    try {
      ini.WriteInteger("Pen", "Width", 3);
      ADD_FAILURE() << "written";
    } catch (const platform::EIniFileException& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    if (c.kind == Case::kFile) EXPECT_TRUE(Slurp(path) == c.content);
    if (pipe) EXPECT_TRUE(pipe->StillAPipe());
    if (c.kind == Case::kFolder) EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

TEST(StrToInt, AcceptsOnlyDecimalIntegers) {
  struct Case { const char* text; bool ok; int value; };
  const Case cases[] = {
      {"0", true, 0},       {"-3", true, -3},         {"+12", true, 12},
      {"  7", true, 7},     {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"", false, 0},       {"abc", false, 0},        {"1x", false, 0},
      {"7 ", false, 0},     {"-", false, 0},          {"2147483648", false, 0},
      {"1.5", false, 0},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      EXPECT_EQ(platform::StrToInt(c.text), c.value) << c.text;
    } else {
      try {
        platform::StrToInt(c.text);
        ADD_FAILURE() << "accepted '" << c.text << "'";
      } catch (const platform::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("'") + c.text + "' is not a valid integer value");
      }
    }
  }
}

// A box quotes only the start of a long text, cut where a character begins.
TEST(StrToInt, ErrorQuotesAtMostTheStartOfALongText) {
  const std::size_t most = platform::kMaxQuotedTextBytes;
  const std::string digits(10 * 1000 * 1000, '9');
  const std::string ascii = std::string(most, 'x') + "y";
  // "é" is two bytes: the first that would not fit whole is left out.
  const std::string accents = "1" + [] {
    std::string s;
    while (s.size() < 2 * platform::kMaxQuotedTextBytes) s += "\xC3\xA9";
    return s;
  }();
  struct Case { const char* name; std::string text, quoted; };
  const Case cases[] = {
      {"AtTheLimitWhole", std::string(most, 'x'), std::string(most, 'x')},
      {"OneByteMoreCut", ascii, std::string(most, 'x') + "\u2026"},
      {"TenMegabyteNumberCut", digits, std::string(most, '9') + "\u2026"},
      {"CutBeforeASplitCharacter", accents, accents.substr(0, most - 1) + "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      platform::StrToInt(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.quoted + "' is not a valid integer value");
    }
  }
}

}  // namespace
