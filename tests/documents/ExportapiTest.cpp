// Export writers: the files read back, and the boxes of the failures.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "documents/Exportapi.h"
#include "platform/automation/Automation.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/shell/Shell.h"
#include "support/TempDir.h"

namespace {

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened reads as an
// empty string, so a missing file shows up as a failed comparison in the caller.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output of a poppler tool on the file.
std::string Poppler(const std::string& tool, std::vector<std::string> args, const TempDir& dir) {
  // The output is named after the tool alone, so a second run of the same tool in one folder
  // overwrites the first; the text is therefore returned by value. The path goes last because the
  // tool takes its output file after the input.
  const std::string out = dir.file(tool + ".out");
  args.push_back(out);
  auto r = platform::RunProgram(platform::FindInPath(tool), args, 60000);
  EXPECT_TRUE(r.started && r.exitCode == 0) << tool;
  return ReadAll(out);
}

// Base for the export tests: message boxes are caught and kept in boxes, in the order shown, so a
// test can tell which failure was reported, or that none was.
class ExportWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every box is answered with OK at once, so a failing writer returns to the test instead of
    // waiting for a user.
    platform::SetDialogHandler([this](const platform::DialogRequest& r) {
      boxes.push_back(r.text);
      EXPECT_EQ(r.caption, ExportErrorCaption);
      return platform::DialogAnswer{platform::IDOK, {}};
    });
  }
  // The handler holds a pointer to this fixture and must be gone before the fixture is destroyed.
  void TearDown() override { platform::SetDialogHandler(nullptr); }

  static std::vector<ExportLine> Lines(int n, double size) {
    std::vector<ExportLine> lines;
    for (int i = 1; i <= n; ++i)
      lines.push_back({QString("第%1行 line%1").arg(i), QStringLiteral("宋体"), size});
    return lines;
  }
  std::vector<std::string> boxes;
  TempDir dir;
};

TEST_F(ExportWriters, TextIsGbkWithCrLfAndNothingElse) {
  ASSERT_TRUE(ExportTextToTxt({{QStringLiteral("中文"), "宋体", 12}, {"ab", "宋体", 12}},
                              dir.file("a.txt")));
  // GBK takes two bytes for each Chinese character: D6 D0 and CE C4 here. The last line ends in CR
  // LF as well, and neither font nor size leaves a trace in the file.
  EXPECT_EQ(ReadAll(dir.file("a.txt")), "\xD6\xD0\xCE\xC4\r\nab\r\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ExportWriters, MissingFolderShowsTheWritersBoxAndWritesNothing) {
  struct Case {
    const char* name;
    bool (*writer)(const std::vector<ExportLine>&, const std::string&);
    std::string box;
  };
  const Case cases[] = {
      {"txt", ExportTextToTxt, TxtCreateError},
      {"rtf", ExportTextToRtf, RtfCreateError},
      {"pdf", ExportTextToPdf, PdfCreateError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run in one fixture, so boxes from the previous writer have to go before exactly
    // one is expected.
    boxes.clear();
    const std::string path = dir.file("missing/out." + std::string(c.name));
    EXPECT_FALSE(c.writer(Lines(2, 12), path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.box);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(ExportWriters, PdfIsOneA4PageWithTheLinesFromTheFirstBaseline) {
  if (platform::FindInPath("pdftotext").empty()) GTEST_SKIP() << "no poppler tools";
  const std::string pdf = dir.file("a.pdf");
  ASSERT_TRUE(ExportTextToPdf(Lines(50, 20), pdf));
  const std::string text = Poppler("pdftotext", {"-layout", pdf}, dir);
  EXPECT_NE(text.find("第1行 line1"), std::string::npos);
  EXPECT_NE(text.find("第40行 line40"), std::string::npos);
  EXPECT_EQ(text.find("line41"), std::string::npos) << "lines below the page are not on it";
  // pdftotext ends each page with a form feed, so the first and the last one found must be the
  // same.
  EXPECT_EQ(text.find('\f'), text.rfind('\f')) << "one page";

  const std::string bbox = Poppler("pdftotext", {"-bbox", pdf}, dir);
  std::smatch page, word;
  ASSERT_TRUE(std::regex_search(bbox, page, std::regex(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re")));
  EXPECT_DOUBLE_EQ(std::stod(page[1]), 595);
  EXPECT_DOUBLE_EQ(std::stod(page[2]), 842);
  ASSERT_TRUE(std::regex_search(
      bbox, word, std::regex(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">)re")));
  // The boxes are in points measured from the top left corner of the page, so yMin is the upper
  // edge of a word and yMax the lower one.
  EXPECT_NEAR(std::stod(word[1]), 50, 1.5);
  // The baseline (50 pt below the top) lies inside the first word's box,
  // nearer its bottom.
  EXPECT_LT(std::stod(word[2]), 50);
  EXPECT_GT(std::stod(word[3]), 50);
  EXPECT_LT(std::stod(word[3]), 58);
}

TEST_F(ExportWriters, PdfNamesItsCreatorAuthorAndTitle) {
  if (platform::FindInPath("pdfinfo").empty()) GTEST_SKIP() << "no poppler tools";
  const std::string pdf = dir.file("info.pdf");
  ASSERT_TRUE(ExportTextToPdf(Lines(3, 12), pdf));
  // pdfinfo prints to standard output and takes no output file, so the helper above, which appends
  // one, cannot run it.
  QProcess pdfinfo;
  pdfinfo.start("pdfinfo", {QString::fromStdString(pdf)});
  ASSERT_TRUE(pdfinfo.waitForFinished(60000));
  const std::string info = pdfinfo.readAllStandardOutput().toStdString();
  for (const char* entry : {"Creator", "Author", "Title"}) {
    // The entry name must start a line and be followed by at least one visible character; a name
    // with an empty value does not pass.
    const std::regex line(std::string("(^|\n)") + entry + ": +\\S");
    EXPECT_TRUE(std::regex_search(info, line)) << entry << " missing in\n" << info;
  }
  // Still one whole document: the text reads back.
  EXPECT_NE(Poppler("pdftotext", {pdf}, dir).find("第3行 line3"), std::string::npos);
}

// Comma-separated, double quotes, UTF-8.
const char kCsvUtf8[] = "csv:Text - txt - csv (StarCalc):44,34,76";

// Adds the trip back through LibreOffice: a written file is converted to text, CSV or flat XML and
// checked in that form, since the binary formats are hard to compare directly.
class OfficeWriters : public ExportWriters {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the dialog handler is not installed for a skipped test.
    // TearDown still runs, and clearing an unset handler does no harm.
    if (platform::FindInPath("soffice").empty()) GTEST_SKIP() << "LibreOffice not installed";
    ExportWriters::SetUp();
  }
  // The file converted back by LibreOffice.
  std::string Back(const std::string& file, const std::string& filter) {
    std::string converted;
    // A folder of its own keeps the converted file apart from the exported one.
    const std::string out = dir.file("back");
    std::filesystem::create_directories(out);
    EXPECT_TRUE(platform::ConvertWithOffice(file, filter, out, &converted));
    return ReadAll(converted);
  }
};

TEST_F(OfficeWriters, WordFileHoldsTheLinesInTheirFonts) {
  const std::string doc = dir.file("a.doc");
  // Two spaces in a row and the characters < & > are what markup would collapse or misread if the
  // writer did not escape them.
  std::vector<ExportLine> lines = {{QStringLiteral("第一行  two spaces"), "宋体", 12},
                                   {QStringLiteral("<&> 第二行"), "宋体", 20}};
  ASSERT_TRUE(ExportTextToWord(lines, doc));
  // D0 CF 11 E0 opens an OLE compound file, the container of the old binary Office formats, so
  // this is no XML or plain text under a .doc name.
  EXPECT_EQ(ReadAll(doc).substr(0, 4), "\xD0\xCF\x11\xE0");
  const std::string text = Back(doc, "txt:Text (encoded):UTF8");
  EXPECT_NE(text.find("第一行  two spaces\n<&> 第二行"), std::string::npos) << text;
  const std::string fodt = Back(doc, "fodt");
  EXPECT_NE(fodt.find("12pt"), std::string::npos);
  EXPECT_NE(fodt.find("20pt"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
}

// Each paragraph of a flat OpenDocument text with the sizes its text is set
// in: "western/asian" for every piece of text, each size taken from the
// innermost span or paragraph style (or its parents) that sets it, else from
// the default paragraph style.
std::map<std::string, std::set<std::string>> ParagraphSizes(const std::string& fodt) {
  // An empty string means that the style does not set this size, and the search goes on to its
  // parent.
  struct Sizes {
    QString western, asian, parent;
  };
  std::map<QString, Sizes> styles;
  Sizes defaults;
  {
    // Styles are collected in a pass of their own, so that the second pass can resolve a size
    // whatever the order of the definitions.
    QXmlStreamReader xml(QByteArray::fromStdString(fodt));
    Sizes* current = nullptr;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      const auto a = xml.attributes();
      if (xml.qualifiedName() == u"style:style") {
        // The pointer stays good while more styles are added, because std::map never moves its
        // elements.
        current = &styles[a.value("style:name").toString()];
        current->parent = a.value("style:parent-style-name").toString();
      } else if (xml.qualifiedName() == u"style:default-style") {
        // Defaults of other families set current to null, so their text properties are skipped and
        // cannot overwrite the paragraph defaults.
        current = a.value("style:family") == u"paragraph" ? &defaults : nullptr;
      } else if (xml.qualifiedName() == u"style:text-properties" && current) {
        if (a.hasAttribute("fo:font-size")) current->western = a.value("fo:font-size").toString();
        if (a.hasAttribute("style:font-size-asian"))
          current->asian = a.value("style:font-size-asian").toString();
      }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  }
  // Goes from the innermost open style outwards and climbs each one's parents before moving on.
  // The count test ends the climb at an unknown name and keeps operator[] from adding it. A span
  // that sets only a Western 9pt inside a paragraph with an Asian 12pt gives "9pt/12pt".
  auto resolve = [&](const std::vector<QString>& stack, QString Sizes::*which) {
    for (auto name = stack.rbegin(); name != stack.rend(); ++name)
      for (QString s = *name; !s.isEmpty() && styles.count(s); s = styles[s].parent)
        if (!(styles[s].*which).isEmpty()) return styles[s].*which;
    return defaults.*which;
  };
  std::map<std::string, std::set<std::string>> paragraphs;
  QXmlStreamReader xml(QByteArray::fromStdString(fodt));
  std::vector<QString> stack;  // styles of the open paragraph and spans
  QString text;
  std::set<std::string> sizes;
  while (!xml.atEnd()) {
    xml.readNext();
    const bool para = xml.qualifiedName() == u"text:p" || xml.qualifiedName() == u"text:h";
    // Every element inside a paragraph is pushed, styled or not, so that each end tag pops exactly
    // its own entry. One without a style pushes an empty name, which the lookup passes over.
    if (xml.isStartElement() && (para || !stack.empty())) {
      stack.push_back(xml.attributes().value("text:style-name").toString());
      // Flat OpenDocument writes repeated spaces as text:s elements, not as characters, so they
      // must be put back for the text to match the exported line.
      if (xml.qualifiedName() == u"text:s") text += ' ';
    } else if (xml.isEndElement() && !stack.empty()) {
      stack.pop_back();
      if (para) {
        // The paragraph's text is the key, so of two paragraphs with the same text only the later
        // one is kept. Callers need distinct lines.
        paragraphs[text.toStdString()] = sizes;
        text.clear();
        sizes.clear();
      }
    } else if (xml.isCharacters() && !stack.empty()) {
      text += xml.text();
      // Blank pieces belong to the text but add no size, since a differing size on white space
      // cannot be seen.
      if (!xml.isWhitespace())
        sizes.insert((resolve(stack, &Sizes::western) + "/" + resolve(stack, &Sizes::asian))
                         .toStdString());
    }
  }
  return paragraphs;
}

// Latin text takes the Western size and Chinese text the Asian one: both must
// survive the trip through the converter for every size.
TEST_F(OfficeWriters, WordLinesKeepTheirSizeForLatinAndChineseText) {
  const std::string doc = dir.file("sizes.doc");
  const std::vector<ExportLine> lines = {{QStringLiteral("小号 small"), "宋体", 9},
                                         {QStringLiteral("中号 middle"), "宋体", 16},
                                         {QStringLiteral("大号 large"), "宋体", 28}};
  ASSERT_TRUE(ExportTextToWord(lines, doc));
  const auto paragraphs = ParagraphSizes(Back(doc, "fodt"));
  for (const ExportLine& line : lines) {
    SCOPED_TRACE(line.text.toStdString());
    const auto it = paragraphs.find(line.text.toStdString());
    ASSERT_NE(it, paragraphs.end());
    const std::string size = QString::number(line.fontSize).toStdString() + "pt";
    // The whole set is compared: a 9 pt line must give just "9pt/9pt", and one stray piece in
    // another size fails it.
    EXPECT_EQ(it->second, std::set<std::string>{size + "/" + size});
  }
}

TEST_F(OfficeWriters, ExcelFilesHoldLinesAndGridCells) {
  const std::string lines = dir.file("lines.xls");
  ASSERT_TRUE(ExportTextToExcel(Lines(2, 12), lines));
  EXPECT_EQ(ReadAll(lines).substr(0, 4), "\xD0\xCF\x11\xE0");
  EXPECT_EQ(Back(lines, kCsvUtf8), "第1行 line1\n第2行 line2\n");

  const std::string grid = dir.file("grid.xls");
  // The empty middle cell must come back as ",,": if it were dropped, the last cell would move one
  // column to the left.
  ASSERT_TRUE(ExportGridToExcel({{"A1", "B1", "C1"}, {"A2", "", QStringLiteral("表")}}, grid));
  EXPECT_EQ(Back(grid, kCsvUtf8), "A1,B1,C1\nA2,,表\n");
  EXPECT_TRUE(boxes.empty());
}

// LibreOffice is there but the target folder is not, so the failure comes at the save step and
// shows the save boxes, not those for a program that cannot be opened.
TEST_F(OfficeWriters, SaveIntoAMissingFolderIsReportedNotSucceeded) {
  const std::string path = dir.file("missing/a.doc");
  EXPECT_FALSE(ExportTextToWord(Lines(1, 12), path));
  EXPECT_FALSE(ExportGridToExcel({{"a"}}, dir.file("missing/a.xls")));
  EXPECT_EQ(boxes, (std::vector<std::string>{WordSaveError, ExcelSaveError}));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Built on ExportWriters, not OfficeWriters, so that it also runs on machines without LibreOffice.
TEST_F(ExportWriters, WithoutOfficeTheServersCannotBeCreated) {
  // The value is copied, because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The temporary folder becomes the whole search path, so soffice is not found even where it is
  // installed.
  setenv("PATH", dir.path().c_str(), 1);
  const bool word = ExportTextToWord(Lines(1, 12), dir.file("a.doc"));
  const bool excel = ExportGridToExcel({{"a"}}, dir.file("a.xls"));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_FALSE(word);
  EXPECT_FALSE(excel);
  EXPECT_EQ(boxes, (std::vector<std::string>{WordOpenError, ExcelOpenError}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.doc")));
}

}  // namespace

namespace {

// Stand-in converters: one that never ends (killed at the time limit) and one
// that claims success without writing the file.
TEST(OfficeConverter, HungOrSilentConverterIsAFailure) {
  struct Case {
    const char* name;
    const char* script;
  };
  // With exec, sleep takes the place of the shell, so killing the started process ends the sleep
  // too and leaves no child behind.
  const Case cases[] = {
      {"hangs", "#!/bin/sh\nexec sleep 600\n"},
      {"writes nothing", "#!/bin/sh\nexit 0\n"},
      {"fails", "#!/bin/sh\nexit 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fake = dir.file("soffice");
    std::ofstream(fake) << c.script;
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    std::ofstream(dir.file("a.fodt")) << "<x/>";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test's folder comes first, so its script is found before an installed soffice; the
    // system folders stay on the path because the script needs sleep.
    setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
    std::string converted = "none";
    const bool ok = platform::ConvertWithOffice(dir.file("a.fodt"), "doc:MS Word 97", dir.path(),
                                                &converted, 300);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(ok);
    // The output path is set only on success; after a failure the caller's old value is still
    // there.
    EXPECT_EQ(converted, "none");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.doc")));
  }
}

}  // namespace
