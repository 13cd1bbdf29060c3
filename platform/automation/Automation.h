#pragma once
// Word and Excel automation objects, created by name with the members the
// export writers call. The document is built in memory; SaveAs hands it to
// LibreOffice (headless, private profile) to write a real .doc or .xls. With
// no soffice in PATH the objects cannot be created. GUI thread (SaveAs waits
// for the converter while serving incoming sends).
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// How long one conversion may take before the converter is killed.
constexpr int kConvertTimeoutMs = 120000;

class AutomationServer {
 public:
  virtual ~AutomationServer();
  bool Visible = false;  // never shown: a headless converter has no window
  // Ends the server: frees what it built and its temporary files.
  virtual void Quit() = 0;
};

// "Font" of a selection: the family and size in points that text typed next uses.
struct OleFont {
  std::string Name;
  double Size = 10;
};

class WordSelection {
 public:
  OleFont Font;
  void TypeText(const std::string& utf8);
  void TypeParagraph();

 private:
  friend class WordApplication;
  struct Run {
    std::string text;
    OleFont font;
  };
  std::vector<std::vector<Run>> paragraphs_{1};
};

class WordApplication;

class WordDocument {
 public:
  // Writes the document as a Word 97 file at path. False when the
  // conversion failed, timed out or the file could not be put in place (no
  // partial file is left there).
  bool SaveAs(const std::string& path);

 private:
  friend class WordApplication;
  explicit WordDocument(WordApplication* app) : app_(app) {}
  WordApplication* app_;  // borrowed: the application owns its documents
};

class WordApplication : public AutomationServer {
 public:
  WordApplication();
  ~WordApplication() override;
  // "Documents"."Add": a new empty document the selection types into.
  WordDocument* DocumentsAdd();
  WordSelection* Selection() { return &selection_; }
  void Quit() override;
  // The document as flat OpenDocument text (what SaveAs converts).
  std::string FlatXml() const;

 private:
  WordSelection selection_;
  std::unique_ptr<WordDocument> document_;
};

class ExcelSheet {
 public:
  // "Cells"(row, column)."Value" := text; rows and columns from 1. Cells
  // outside the Excel 97 sheet (65536 x 256) are ignored.
  void SetCellValue(int row, int column, const std::string& utf8);

 private:
  friend class ExcelWorkbook;
  std::map<std::pair<int, int>, std::string> cells_;
};

class ExcelWorkbook {
 public:
  ExcelSheet* ActiveSheet() { return &sheet_; }
  // Writes the workbook as an Excel 97 file; as WordDocument::SaveAs.
  bool SaveAs(const std::string& path);
  void Close() { sheet_ = ExcelSheet(); }
  std::string FlatXml() const;

 private:
  ExcelSheet sheet_;
};

class ExcelApplication : public AutomationServer {
 public:
  ExcelApplication();
  ~ExcelApplication() override;
  ExcelWorkbook* WorkbooksAdd();
  void Quit() override;

 private:
  std::unique_ptr<ExcelWorkbook> workbook_;
};

// Creates "Word.Application" or "Excel.Application". Null for another name,
// or when LibreOffice (soffice) is not installed.
std::unique_ptr<AutomationServer> CreateOleObject(const std::string& progId);

// Converts a file with LibreOffice into outDir ("doc:MS Word 97", "xls:MS
// Excel 97", "txt", "csv", "fodt", ...). True when the converter ended in
// time with success and the converted file exists; *converted gets its path.
bool ConvertWithOffice(const std::string& source, const std::string& filter,
                       const std::string& outDir, std::string* converted,
                       int timeoutMs = kConvertTimeoutMs);

}  // namespace platform
