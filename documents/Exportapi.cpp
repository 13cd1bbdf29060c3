/*
 * Writes recognition results out as Word, Excel, text, RTF or PDF files. Word and Excel are driven
 * through an automation server, which saves the file itself and is told to quit before the result
 * is reported. The text, RTF and PDF writers fill a TNewFile first and call ReplaceAs only after
 * the last step has succeeded, so the target path is given complete content. The PDF takes one
 * more pass: once Qt has finished the file, AddPdfAuthor appends an update to it. Failures end in
 * Fail, which shows the message and supplies the false result.
 */
#include "documents/Exportapi.h"

#include <QFont>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "documents/Rtfwriter.h"
#include "platform/automation/Automation.h"
#include "platform/codepage/Codepage.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fonts/FontMap.h"
#include "platform/newfile/NewFile.h"

namespace {

// The PDF's information entries.
constexpr char PdfCreator[] = "Orbivue OCR";
// AddPdfAuthor puts this between parentheses without escaping, so it must hold no parenthesis or
// backslash.
constexpr char PdfAuthor[] = "Orbivue";
constexpr char PdfTitle[] = "OCR";

// The result is false in every case, so a caller can show the box and leave with one return
// statement.
bool Fail(const char* text) {
  platform::MessageBox(nullptr, text, ExportErrorCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

// The number written after `key` in text, -1 when there is none.
long NumberAfter(const std::string& text, const std::string& key) {
  // The first occurrence counts. strtol skips white space, so "startxref\n1234" gives 1234; when
  // no digits follow the key, end stays at the start and the result is -1.
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long n = std::strtol(text.c_str() + at + key.size(), &end, 10);
  return end == text.c_str() + at + key.size() ? -1 : n;
}

// QPdfWriter writes no author entry. It is added as an update appended to the
// finished file: a new version of the information dictionary with the author
// in it, its cross-reference section and a trailer pointing back to the
// first, which readers take over the old version. The author is plain ASCII.
bool AddPdfAuthor(const std::string& path, const char* author) {
  std::string pdf;
  {
    // The inner block closes the input before the same file is opened again for appending.
    std::ifstream in(path, std::ios::binary);
    pdf.assign(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) return false;
  }
  // The search runs from the end, because the update has to chain to the newest trailer, and its
  // startxref must come after it.
  const std::size_t trailerAt = pdf.rfind("trailer");
  const std::size_t startAt = pdf.rfind("startxref");
  if (trailerAt == std::string::npos || startAt == std::string::npos || startAt < trailerAt)
    return false;
  const std::string trailer = pdf.substr(trailerAt, startAt - trailerAt);
  const long size = NumberAfter(trailer, "/Size ");
  const long info = NumberAfter(trailer, "/Info ");
  const long root = NumberAfter(trailer, "/Root ");
  const long previous = NumberAfter(pdf.substr(startAt), "startxref");
  // Zero is refused as well as -1: object 0 heads the free list, and no cross-reference section
  // can start at offset 0.
  if (size <= 0 || info <= 0 || root <= 0 || previous <= 0) return false;
  // The old dictionary: from its object's head to the last ">>" before "endobj".
  const std::string head = std::to_string(info) + " 0 obj";
  // The line break in front keeps object 2 from matching inside "12 0 obj".
  std::size_t objAt = pdf.find("\n" + head);
  if (objAt == std::string::npos) return false;
  const std::size_t open = pdf.find("<<", objAt);
  const std::size_t endobj = pdf.find("endobj", objAt);
  if (open == std::string::npos || endobj == std::string::npos || open > endobj) return false;
  const std::size_t close = pdf.rfind(">>", endobj);
  if (close == std::string::npos || close < open) return false;
  // The new version replaces the whole dictionary, so the old entries, creator and title among
  // them, are copied into it.
  const std::string entries = pdf.substr(open + 2, close - open - 2);

  std::string update = pdf.back() == '\n' ? "" : "\n";
  // Offsets count from the start of the file: its present size plus whatever the update already
  // holds, including the line break that may have been added.
  const std::size_t objectOffset = pdf.size() + update.size();
  update += head + "\n<<" + entries + "/Author (" + author + ")\n>>\nendobj\n";
  const std::size_t xrefOffset = pdf.size() + update.size();
  char entry[32];
  // An entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n", a space and the
  // line feed.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectOffset);
  // The section covers the one object rewritten. Size stays the same because no object number is
  // added, and Prev leads readers to the older table for the rest.
  update += "xref\n" + std::to_string(info) + " 1\n" + entry + "trailer\n<<\n/Size " +
            std::to_string(size) + "\n/Info " + std::to_string(info) + " 0 R\n/Root " +
            std::to_string(root) + " 0 R\n/Prev " + std::to_string(previous) +
            "\n>>\nstartxref\n" + std::to_string(xrefOffset) + "\n%EOF\n";
  // Appending leaves the existing bytes where they are, so the offsets in the first table stay
  // valid.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << update;
  // Closing flushes the stream, so a write that fails late still shows in the state tested next.
  out.close();
  return static_cast<bool>(out);
}

// A null server and a server of another type both come out as null, so one check covers both. The
// pointer is borrowed: the server must outlive it.
template <class App>
App* As(std::unique_ptr<platform::AutomationServer>& server) {
  return dynamic_cast<App*>(server.get());
}

// The workbook is closed and Excel quits whether or not the save worked, and before Fail opens its
// box, so Excel is not kept waiting behind the message.
bool SaveWorkbook(platform::ExcelApplication* app, platform::ExcelWorkbook* workbook,
                  const std::string& path) {
  const bool saved = workbook->SaveAs(path);
  workbook->Close();
  app->Quit();
  return saved ? true : Fail(ExcelSaveError);
}

}  // namespace

void SetOleFontFromFont(platform::WordSelection& selection, const ExportLine& font) {
  selection.Font.Name = font.fontName.toStdString();
  selection.Font.Size = font.fontSize;
}

bool ExportTextToWord(const std::vector<ExportLine>& lines, const std::string& path) {
  auto server = platform::CreateOleObject("Word.Application");
  auto* app = As<platform::WordApplication>(server);
  if (!app) return Fail(WordOpenError);
  app->Visible = false;
  platform::WordDocument* document = app->DocumentsAdd();
  platform::WordSelection* selection = app->Selection();
  for (const ExportLine& line : lines) {
    // The font is set before the text is typed, and again for each line, since every line brings
    // its own.
    SetOleFontFromFont(*selection, line);
    selection->TypeText(line.text.toStdString());
    selection->TypeParagraph();
  }
  const bool saved = document->SaveAs(path);
  app->Quit();
  return saved ? true : Fail(WordSaveError);
}

bool ExportTextToExcel(const std::vector<ExportLine>& lines, const std::string& path) {
  auto server = platform::CreateOleObject("Excel.Application");
  auto* app = As<platform::ExcelApplication>(server);
  if (!app) return Fail(ExcelOpenError);
  app->Visible = false;
  platform::ExcelWorkbook* workbook = app->WorkbooksAdd();
  platform::ExcelSheet* sheet = workbook->ActiveSheet();
  // Cells count from 1, so lines[0] goes to row 1, column 1.
  for (std::size_t i = 0; i < lines.size(); ++i)
    sheet->SetCellValue(static_cast<int>(i) + 1, 1, lines[i].text.toStdString());
  return SaveWorkbook(app, workbook, path);
}

bool ExportGridToExcel(const ExportGrid& grid, const std::string& path) {
  auto server = platform::CreateOleObject("Excel.Application");
  auto* app = As<platform::ExcelApplication>(server);
  if (!app) return Fail(ExcelOpenError);
  app->Visible = false;
  platform::ExcelWorkbook* workbook = app->WorkbooksAdd();
  platform::ExcelSheet* sheet = workbook->ActiveSheet();
  // Each row is walked to its own length, so rows may differ; grid[2][0] lands in row 3, column 1.
  for (std::size_t r = 0; r < grid.size(); ++r)
    for (std::size_t c = 0; c < grid[r].size(); ++c)
      sheet->SetCellValue(static_cast<int>(r) + 1, static_cast<int>(c) + 1,
                          grid[r][c].toStdString());
  return SaveWorkbook(app, workbook, path);
}

bool ExportTextToTxt(const std::vector<ExportLine>& lines, const std::string& path) {
  platform::TNewFile file(path);
  if (!file.IsOpen()) return Fail(TxtCreateError);
  std::string text;
  // The whole text is built in memory, so the file takes a single write. The last line gets a line
  // end too.
  for (const ExportLine& line : lines) text += platform::Utf8ToAnsi(line.text.toStdString()) + "\r\n";
  if (!file.Write(text.data(), text.size()) || !file.ReplaceAs(path)) return Fail(TxtCreateError);
  return true;
}

bool ExportTextToRtf(const std::vector<ExportLine>& lines, const std::string& path) {
  platform::TNewFile file(path);
  RTFWriter writer(file.Path());
  if (!file.IsOpen() || !writer.Open()) return Fail(RtfCreateError);
  bool ok = true;
  // WriteLine stands before the && so that it runs for every line; a failure in one line still
  // leaves ok false at the end.
  for (const ExportLine& line : lines) ok = writer.WriteLine(line.text, true) && ok;
  // Close also runs after a failed line, and has to come before ReplaceAs so that the finished
  // file is the one moved.
  ok = writer.Close() && ok;
  if (!ok || !file.ReplaceAs(path)) return Fail(RtfCreateError);
  return true;
}

bool ExportTextToPdf(const std::vector<ExportLine>& lines, const std::string& path) {
  // The one font of the document, as the design loads it.
  const QString fontName = QStringLiteral("微软雅黑");
  platform::TNewFile file(path);
  if (!file.IsOpen()) return Fail(PdfCreateError);
  const std::string& written = file.Path();
  {
    // The painter is declared after the writer and so is destroyed first; both are gone before the
    // size is read and the author appended.
    QPdfWriter writer(QString::fromStdString(written));
    writer.setResolution(72);  // one unit = one point
    writer.setPageSize(QPageSize(QSizeF(PdfPageWidth, PdfPageHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(PdfCreator);
    writer.setTitle(PdfTitle);
    QPainter painter;
    if (!painter.begin(&writer)) return Fail(PdfCreateError);
    // Without this check Qt would quietly draw in a substitute font.
    if (!platform::IsFontFamilyInstalled(fontName)) {
      painter.end();
      return Fail(PdfCreateError);
    }
    QFont font(platform::InstalledFontFamily(fontName));
    // Baselines from the top: the first at 842 - 792 = 50, each next one
    // font size below the previous one.
    double y = PdfPageHeight - PdfFirstY;
    bool first = true;
    for (const ExportLine& line : lines) {
      // A line moves down by its own size, not the previous one's: sizes 12 and 20 give baselines
      // at 50 and 70.
      if (!first) y += line.fontSize;
      first = false;
      font.setPointSizeF(line.fontSize);
      painter.setFont(font);
      painter.drawText(QPointF(PdfFirstX, y), line.text);
    }
    if (!painter.end()) return Fail(PdfCreateError);
  }
  std::error_code ec;
  // file_size runs first and sets ec, which is tested next. The author goes in before ReplaceAs,
  // so the target never appears without it.
  if (std::filesystem::file_size(written, ec) == 0 || ec || !AddPdfAuthor(written, PdfAuthor) ||
      !file.ReplaceAs(path))
    return Fail(PdfCreateError);
  return true;
}
