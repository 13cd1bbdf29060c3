#include "documents/Exportapi.h"

#include <QFont>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "documents/Rtfwriter.h"
#include "platform/automation/Automation.h"
#include "platform/codepage/Codepage.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fonts/FontMap.h"

namespace {

// The PDF's information entries.
constexpr char PdfCreator[] = "Orbivue OCR";
constexpr char PdfTitle[] = "OCR";

bool Fail(const char* text) {
  platform::MessageBox(nullptr, text, ExportErrorCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

void RemovePartial(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

template <class App>
App* As(std::unique_ptr<platform::AutomationServer>& server) {
  return dynamic_cast<App*>(server.get());
}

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
  for (std::size_t r = 0; r < grid.size(); ++r)
    for (std::size_t c = 0; c < grid[r].size(); ++c)
      sheet->SetCellValue(static_cast<int>(r) + 1, static_cast<int>(c) + 1,
                          grid[r][c].toStdString());
  return SaveWorkbook(app, workbook, path);
}

bool ExportTextToTxt(const std::vector<ExportLine>& lines, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb+"));
  if (!file) return Fail(TxtCreateError);
  bool ok = true;
  for (const ExportLine& line : lines) {
    const std::string bytes = platform::Utf8ToAnsi(line.text.toStdString()) + "\r\n";
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  }
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) {
    RemovePartial(path);
    return Fail(TxtCreateError);
  }
  return true;
}

bool ExportTextToRtf(const std::vector<ExportLine>& lines, const std::string& path) {
  RTFWriter writer(path);
  if (!writer.Open()) return Fail(RtfCreateError);
  bool ok = true;
  for (const ExportLine& line : lines) ok = writer.WriteLine(line.text, true) && ok;
  ok = writer.Close() && ok;
  if (!ok) {
    RemovePartial(path);
    return Fail(RtfCreateError);
  }
  return true;
}

bool ExportTextToPdf(const std::vector<ExportLine>& lines, const std::string& path) {
  // The one font of the document, as the design loads it.
  const QString fontName = QStringLiteral("微软雅黑");
  {
    // QPdfWriter creates the file only once painting begins; an unwritable
    // path shows up there.
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(72);  // one unit = one point
    writer.setPageSize(QPageSize(QSizeF(PdfPageWidth, PdfPageHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(PdfCreator);
    writer.setTitle(PdfTitle);
    QPainter painter;
    if (!painter.begin(&writer)) return Fail(PdfCreateError);
    if (!platform::IsFontFamilyInstalled(fontName)) {
      painter.end();
      RemovePartial(path);
      return Fail(PdfCreateError);
    }
    QFont font(platform::InstalledFontFamily(fontName));
    // Baselines from the top: the first at 842 - 792 = 50, each next one
    // font size below the previous one.
    double y = PdfPageHeight - PdfFirstY;
    bool first = true;
    for (const ExportLine& line : lines) {
      if (!first) y += line.fontSize;
      first = false;
      font.setPointSizeF(line.fontSize);
      painter.setFont(font);
      painter.drawText(QPointF(PdfFirstX, y), line.text);
    }
    if (!painter.end()) {
      RemovePartial(path);
      return Fail(PdfCreateError);
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0) {
    RemovePartial(path);
    return Fail(PdfCreateError);
  }
  return true;
}
