#pragma once
// Export writers of a recognition result: the lines of a general
// recognition to Word, Excel, text, RTF or PDF, and the cells of a table to
// Excel. Each returns true when the file was written; on a failure it shows
// its own error box, leaves no partial file and returns false. GUI thread.
#include <QString>

#include <string>
#include <vector>

namespace platform {
class WordSelection;
}

// One result line: the label's text and its font (the design family name,
// e.g. "宋体", and the size in points).
struct ExportLine {
  QString text;
  QString fontName;
  double fontSize = 12;
};

// Cells by row, then column; row 0 is the grid's fixed row.
using ExportGrid = std::vector<std::vector<QString>>;

// Error texts, caption "错误".
inline constexpr char ExportErrorCaption[] = "错误";
inline constexpr char WordOpenError[] = "打开Word出错，请确认你已经正确安装了MS Office!";
inline constexpr char ExcelOpenError[] = "打开Excel出错，请确认你已经正确安装了MS Office!";
inline constexpr char TxtCreateError[] = "创建TXT文档出错!";
inline constexpr char RtfCreateError[] = "创建RTF文档出错!";
inline constexpr char PdfCreateError[] = "创建PDF文档出错!";
inline constexpr char WordSaveError[] = "保存Word文档出错!";
inline constexpr char ExcelSaveError[] = "保存Excel文档出错!";

// PDF page and first baseline, in points from the bottom-left corner.
constexpr int PdfPageWidth = 595;
constexpr int PdfPageHeight = 842;
constexpr int PdfFirstX = 50;
constexpr int PdfFirstY = 792;

bool ExportTextToWord(const std::vector<ExportLine>& lines, const std::string& path);
bool ExportTextToExcel(const std::vector<ExportLine>& lines, const std::string& path);
bool ExportTextToTxt(const std::vector<ExportLine>& lines, const std::string& path);
bool ExportTextToRtf(const std::vector<ExportLine>& lines, const std::string& path);
bool ExportTextToPdf(const std::vector<ExportLine>& lines, const std::string& path);
bool ExportGridToExcel(const ExportGrid& grid, const std::string& path);

// The selection's "Font"."Name" and "Font"."Size" from the line's font.
void SetOleFontFromFont(platform::WordSelection& selection, const ExportLine& font);
