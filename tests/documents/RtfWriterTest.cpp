/*
 * Writes small RTF files into a temporary folder and compares them byte for byte with the expected
 * text. A file is the fixed header, one colour and paragraph mark with the escaped text for each
 * line, and a fixed end. Open must come before WriteLine, and Close completes the file. Failures
 * are reported through the return values of these three calls, which the last tests check with a
 * missing folder and a full device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "documents/Rtfwriter.h"
#include "support/TempDir.h"

namespace {

const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
    "{\\fonttbl ;\\f0\\fnil\\fprq6\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
    "{\\colortbl ;\\red0\\green0\\blue255;}"
    "{\\*\\generator Msftedit 5.41.21.2510;}"
    "\\viewkind4\\uc1\\pard\\cf1\\lang2052\\f0\\fs20 ";
const std::string kEnd = "\\cf0\\par }";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RtfWriter, ZeroLinesGiveHeaderAndEnd) {
  TempDir dir;
  RTFWriter writer(dir.file("empty.rtf"));
  ASSERT_TRUE(writer.Open());
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadAll(dir.file("empty.rtf")), kHeader + kEnd);
}

// The flag picks the mark before the text, \cf0 for true and \cf1 for false, and an empty line
// still gets its mark. A tab becomes the control word \tab, whose trailing space is a delimiter
// and not text.
TEST(RtfWriter, LinesAreConvertedToGbkAndEscapedByteByByte) {
  struct Case {
    const char* name;
    QString line;
    bool colour0;
    std::string written;
  };
  const Case cases[] = {
      {"braces and backslash", "A{b}\\c", true, "\\cf0\\par A\\{b\\}\\\\c"},
      {"chinese with space", QString::fromUtf8("中 文"), true,
       "\\cf0\\par \\'d6\\'d0\\'20\\'ce\\'c4"},
      {"tab", "a\tb", true, "\\cf0\\par a\\tab b"},
      {"line breaks stay escaped", "x\r\ny", true, "\\cf0\\par x\\'0d\\'0ay"},
      {"control and delete", QString::fromUtf8("\x01\x7f"), true, "\\cf0\\par \\'01\\'7f"},
      {"empty line", "", true, "\\cf0\\par "},
      {"colour 1 mark", "b", false, "\\cf1\\par b"},
      // Outside code page 936: the default character, the rest kept.
      {"not in the code page", QString::fromUtf8("a\xF0\x9F\x98\x80z"), true, "\\cf0\\par a?z"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses this path, so the exact comparison also needs Open to discard what the
    // previous case wrote.
    const std::string path = dir.file("line.rtf");
    RTFWriter writer(path);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.WriteLine(c.line, c.colour0));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(path), kHeader + c.written + kEnd);
  }
}

TEST(RtfWriter, SeveralLinesHaveNoCrOrLfAnywhere) {
  TempDir dir;
  const std::string path = dir.file("lines.rtf");
  RTFWriter writer(path);
  ASSERT_TRUE(writer.Open());
  EXPECT_TRUE(writer.WriteLine(QString::fromUtf8("第一行"), true));
  // The line feed inside the text must come out as the escape \'0a, leaving no raw one in the
  // file.
  EXPECT_TRUE(writer.WriteLine("second\nline", true));
  EXPECT_TRUE(writer.WriteLine("third", true));
  ASSERT_TRUE(writer.Close());
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text, kHeader + "\\cf0\\par \\'b5\\'da\\'d2\\'bb\\'d0\\'d0" +
                      "\\cf0\\par second\\'0aline\\cf0\\par third" + kEnd);
}

TEST(RtfWriter, MissingFolderFailsOpenAndWritesNothing) {
  TempDir dir;
  const std::string path = dir.file("no such folder/out.rtf");
  RTFWriter writer(path);
  EXPECT_FALSE(writer.Open());
  // After a failed Open the later calls must fail too, and neither the file nor its folder may be
  // created.
  EXPECT_FALSE(writer.WriteLine("text", true));
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RtfWriter, FullDiskIsReportedByWriteOrClose) {
  // On Linux this device opens normally but fails each write as if the disk were full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    // The header fits the stream buffer: only the close can find out.
    RTFWriter writer("/dev/full");
    ASSERT_TRUE(writer.Open());
    EXPECT_FALSE(writer.Close());
  }
  {
    RTFWriter writer("/dev/full");
    ASSERT_TRUE(writer.Open());
    // The text is far larger than the stream buffer, so data reaches the device during WriteLine.
    // Close must still report the failure afterwards.
    EXPECT_FALSE(writer.WriteLine(QString(100000, QChar('x')), true));
    EXPECT_FALSE(writer.Close());
  }
}

}  // namespace
