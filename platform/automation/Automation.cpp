/*
 * Builds Word and Excel documents in memory and has LibreOffice turn them into real files. The
 * application objects own the document and workbook they hand out, and callers fill these through
 * a selection or a sheet. SaveAs renders the content as flat OpenDocument XML, which SaveConverted
 * writes to a private folder, converts through ConvertWithOffice and moves to the target. All
 * conversions of the process share one office profile, while each save gets its own work folder.
 */
#include "platform/automation/Automation.h"

#include <QUrl>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/newfile/NewFile.h"
#include "platform/paths/Paths.h"
#include "platform/shell/Shell.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr int kMaxExcelRow = 65536;
constexpr int kMaxExcelColumn = 256;

const char kOfficeNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " office:version=\"1.2\"";

// A private profile per process: an office already open for this user would
// otherwise take the request over and the converter would return at once
// without a file. Removed when the program ends.
class OfficeProfile {
 public:
  ~OfficeProfile() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  std::string Url() {
    // The path is made on first use and kept, so later calls return the same profile. Without a
    // private temporary folder it stays empty and the next call tries again.
    if (path_.empty()) {
      const std::string base = PrivateTempDir();
      if (base.empty()) return {};
      path_ = base + "/office-profile-" + std::to_string(getpid());
    }
    return QUrl::fromLocalFile(QString::fromStdString(path_)).toString().toStdString();
  }

 private:
  std::string path_;
};
OfficeProfile officeProfile;

// A fresh private folder for one save; removed by the holder.
class WorkDir {
 public:
  WorkDir() {
    const std::string base = PrivateTempDir();
    if (base.empty()) return;
    std::string tmpl = base + "/office-XXXXXX";
    // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
    // buffer. On failure path_ stays empty, and SaveConverted gives up on that.
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~WorkDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Text as ODF paragraph content: markup escaped, spaces, tabs and line
// breaks as their elements (plain ones would collapse), control bytes that
// XML cannot hold dropped.
std::string OdfText(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case ' ': out += "<text:s/>"; break;
      case '\t': out += "<text:tab/>"; break;
      case '\n': out += "<text:line-break/>"; break;
      default:
        // The byte is unsigned, so the parts of multi-byte UTF-8 characters, 0x80 and above, pass
        // this test. A carriage return is dropped, so "\r\n" gives a single line break.
        if (c >= 0x20) out += static_cast<char>(c);
    }
  }
  return out;
}

// An attribute value cannot contain elements, so tabs and line breaks are dropped here instead of
// becoming tags as in OdfText. Both quote characters are escaped because FlatXml also puts names
// inside single quotes.
std::string XmlAttr(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&apos;";
    else if (c >= 0x20) out += static_cast<char>(c);
  }
  return out;
}

// The default stream format adds no trailing zeros: 10 gives "10pt" and 10.5 gives "10.5pt".
std::string PointText(double size) {
  std::ostringstream s;
  s << size << "pt";
  return s.str();
}

// Writes xml into a private folder, converts it, and puts the result at
// target whole, replacing a file there; a failed step leaves target as it was.
bool SaveConverted(const std::string& xml, const char* sourceName, const char* filter,
                   const std::string& target) {
  // Lives to the end of the function, so the converted file is still there when it is read below.
  WorkDir work;
  if (work.path().empty()) return false;
  const std::string source = work.path() + "/" + sourceName;
  {
    std::ofstream out(source, std::ios::binary);
    out << xml;
    // Closed before the test, so that an error in flushing the last buffered bytes is seen too.
    out.close();
    if (!out) return false;
  }
  std::string converted;
  if (!ConvertWithOffice(source, filter, work.path(), &converted)) return false;
  std::string bytes;
  {
    std::ifstream in(converted, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return false;
  }
  TNewFile file(target);
  // The order matters: ReplaceAs runs only after a non-empty result was written in full, so the
  // old target survives an earlier failure.
  return !bytes.empty() && file.Write(bytes.data(), bytes.size()) && file.ReplaceAs(target);
}

}  // namespace

AutomationServer::~AutomationServer() = default;

bool ConvertWithOffice(const std::string& source, const std::string& filter,
                       const std::string& outDir, std::string* converted, int timeoutMs) {
  const std::string soffice = FindInPath("soffice");
  const std::string profile = officeProfile.Url();
  if (soffice.empty() || profile.empty()) return false;
  // The extension is the part before the colon: "doc:MS Word 97" gives "doc". A filter without a
  // colon, such as "txt", is taken whole because substr accepts npos as length.
  const std::string ext = filter.substr(0, filter.find(':'));
  const std::string result = outDir + "/" + fs::path(source).stem().string() + "." + ext;
  std::error_code ec;
  // A result left from an earlier run would pass the file test below even if this run wrote
  // nothing.
  fs::remove(result, ec);
  RunResult r = RunProgram(soffice,
                           {"-env:UserInstallation=" + profile, "--headless", "--norestore",
                            "--nolockcheck", "--nologo", "--nodefault", "--convert-to", filter,
                            "--outdir", outDir, source},
                           timeoutMs);
  if (!r.started || r.timedOut || r.exitCode != 0 || !fs::is_regular_file(result, ec)) {
    fs::remove(result, ec);
    return false;
  }
  *converted = result;
  return true;
}

std::unique_ptr<AutomationServer> CreateOleObject(const std::string& progId) {
  if (FindInPath("soffice").empty()) return nullptr;
  if (progId == "Word.Application") return std::make_unique<WordApplication>();
  if (progId == "Excel.Application") return std::make_unique<ExcelApplication>();
  return nullptr;
}

// --- Word -------------------------------------------------------------------

void WordSelection::TypeText(const std::string& utf8) { paragraphs_.back().push_back({utf8, Font}); }

// The list starts with one empty paragraph and otherwise only grows, so TypeText can rely on
// back().
void WordSelection::TypeParagraph() { paragraphs_.emplace_back(); }

WordApplication::WordApplication() = default;
WordApplication::~WordApplication() = default;

WordDocument* WordApplication::DocumentsAdd() {
  // The typed text lives in the selection, not in the document, so a new document starts by
  // emptying it. The previous WordDocument is destroyed and pointers to it become invalid.
  selection_ = WordSelection();
  // The constructor is private to this friend, so make_unique could not call it.
  document_.reset(new WordDocument(this));
  return document_.get();
}

void WordApplication::Quit() {
  document_.reset();
  selection_ = WordSelection();
}

std::string WordApplication::FlatXml() const {
  // One text style per font and size, in order of first use.
  std::vector<std::pair<std::string, double>> fonts;
  std::set<std::string> faces;
  auto styleOf = [&](const OleFont& f) {
    // The index becomes the style name: runs in Arial 10, Arial 14 and Arial 10 get T0, T1 and T0,
    // with Arial listed once in faces.
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i].first == f.Name && fonts[i].second == f.Size) return i;
    fonts.emplace_back(f.Name, f.Size);
    faces.insert(f.Name);
    return fonts.size() - 1;
  };
  // The body is built before the header because walking the runs is what fills fonts and faces,
  // which the header then lists.
  std::string body;
  auto& paragraphs = selection_.paragraphs_;
  // With nothing typed, the first paragraph is still written, since the test below spares index 0.
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    // The paragraph the last TypeParagraph opened stays out while empty.
    if (p + 1 == paragraphs.size() && paragraphs[p].empty() && p > 0) break;
    body += "<text:p>";
    for (const auto& run : paragraphs[p])
      body += "<text:span text:style-name=\"T" + std::to_string(styleOf(run.font)) + "\">" +
              OdfText(run.text) + "</text:span>";
    body += "</text:p>\n";
  }
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document") +
                    kOfficeNamespaces +
                    " office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
                    "<office:font-face-decls>";
  for (const auto& face : faces)
    xml += "<style:font-face style:name=\"" + XmlAttr(face) + "\" svg:font-family=\"'" +
           XmlAttr(face) + "'\"/>";
  xml += "</office:font-face-decls>\n<office:automatic-styles>";
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // The same font and size are set for Asian text as well, which OpenDocument styles separately
    // from Western text.
    const std::string name = XmlAttr(fonts[i].first), size = PointText(fonts[i].second);
    xml += "<style:style style:name=\"T" + std::to_string(i) +
           "\" style:family=\"text\"><style:text-properties style:font-name=\"" + name +
           "\" fo:font-size=\"" + size + "\" style:font-name-asian=\"" + name +
           "\" style:font-size-asian=\"" + size + "\"/></style:style>";
  }
  xml += "</office:automatic-styles>\n<office:body><office:text>\n" + body +
         "</office:text></office:body></office:document>\n";
  return xml;
}

bool WordDocument::SaveAs(const std::string& path) {
  return SaveConverted(app_->FlatXml(), "document.fodt", "doc:MS Word 97", path);
}

// --- Excel ------------------------------------------------------------------

void ExcelSheet::SetCellValue(int row, int column, const std::string& utf8) {
  if (row < 1 || row > kMaxExcelRow || column < 1 || column > kMaxExcelColumn) return;
  // A second value for the same cell replaces the first. An empty text is stored too and counts
  // towards the sheet's size.
  cells_[{row, column}] = utf8;
}

std::string ExcelWorkbook::FlatXml() const {
  // The table is a full rectangle up to the largest used row and column. A single value at row 3,
  // column 2 gives three rows of two cells, five of them empty.
  int rows = 0, columns = 0;
  for (const auto& [rc, text] : sheet_.cells_) {
    rows = std::max(rows, rc.first);
    columns = std::max(columns, rc.second);
  }
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document") +
                    kOfficeNamespaces +
                    " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
                    "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">\n";
  if (columns > 0)
    xml += "<table:table-column table:number-columns-repeated=\"" + std::to_string(columns) +
           "\"/>\n";
  for (int r = 1; r <= rows; ++r) {
    xml += "<table:table-row>";
    for (int c = 1; c <= columns; ++c) {
      // Position follows from order alone, so gaps need empty cells. Values are typed as strings,
      // so "007" keeps its zeros.
      auto it = sheet_.cells_.find({r, c});
      if (it == sheet_.cells_.end())
        xml += "<table:table-cell/>";
      else
        xml += "<table:table-cell office:value-type=\"string\"><text:p>" + OdfText(it->second) +
               "</text:p></table:table-cell>";
    }
    xml += "</table:table-row>\n";
  }
  // A sheet without values still gets one row with one empty cell.
  if (rows == 0) xml += "<table:table-row><table:table-cell/></table:table-row>\n";
  xml += "</table:table></office:spreadsheet></office:body></office:document>\n";
  return xml;
}

bool ExcelWorkbook::SaveAs(const std::string& path) {
  return SaveConverted(FlatXml(), "workbook.fods", "xls:MS Excel 97", path);
}

ExcelApplication::ExcelApplication() = default;
ExcelApplication::~ExcelApplication() = default;

ExcelWorkbook* ExcelApplication::WorkbooksAdd() {
  // Replaces and destroys the previous workbook, so pointers to it or its sheet become invalid.
  workbook_ = std::make_unique<ExcelWorkbook>();
  return workbook_.get();
}

void ExcelApplication::Quit() { workbook_.reset(); }

}  // namespace platform
