// The export dialogs on their own, and the OCR window's export: the dialog's
// choice, the path it builds, the writer it picks and what the result dialog
// opens.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>

#include "documents/Ocr.h"
#include "documents/Ocrexport.h"
#include "documents/Ocrexportresult.h"
#include "platform/http/Http.h"
#include "platform/shell/Shell.h"
#include "support/DialogScript.h"
#include "support/TempDir.h"
#include "ui/Scale.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the order in which the boxes appeared and leaves out other requests such as folder
// pickers.
std::vector<std::string> BoxTexts(const DialogScript& dialogs) {
  std::vector<std::string> out;
  for (const auto& r : dialogs.Of(platform::DialogRequest::kMessageBox)) out.push_back(r.text);
  return out;
}

TEST(OcrExportDialog, ExportChecksNameThenFolderAndStoresTheChoice) {
  struct Case {
    const char* name;
    bool bySelf;
    const char* fileName;
    const char* folder;
    std::vector<std::string> boxes;
    int result;
  };
  // With both fields empty only the name is complained about, so the name check comes first and
  // stops there. Exporting by time needs no name and goes straight to the folder check.
  const Case cases[] = {
      {"own name missing, folder missing too", true, "", "", {OcrExportNameMissing}, mrNone},
      {"folder missing", false, "", "", {OcrExportFolderMissing}, mrNone},
      {"own name", true, "lesson", "/tmp/out", {}, mrOk},
      {"by time", false, "ignored", "/tmp/out", {}, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogScript dialogs;
    TFormOcrExport form;
    (c.bySelf ? form.RadioButtonBySelf : form.RadioButtonByTime)->click();
    // The name field can be edited only while the own-name choice is active.
    EXPECT_EQ(form.EditName->isEnabled(), c.bySelf);
    form.EditName->setText(c.fileName);
    form.EditDir->setText(c.folder);
    form.RadioButtonPdf->setChecked(true);
    // Sets a known result first, so that a refused export shows as mrNone, meaning the dialog
    // stays open.
    form.setResult(mrNone);
    form.ButtonExportClick();
    EXPECT_EQ(BoxTexts(dialogs), c.boxes);
    for (const auto& box : dialogs.Of(platform::DialogRequest::kMessageBox))
      EXPECT_EQ(box.caption, OcrExportErrorCaption);
    EXPECT_EQ(form.result(), c.result);
    // A refused export has no choice to check.
    if (c.result != mrOk) continue;
    EXPECT_EQ(form.GetFormatIndex(), efPdf);
    EXPECT_EQ(form.GetExportFolder(), c.folder);
    // By time the typed "ignored" must not be used; the name is 14 digits instead.
    if (c.bySelf)
      EXPECT_EQ(form.GetExportFileName(), c.fileName);
    else
      EXPECT_TRUE(std::regex_match(form.GetExportFileName(), std::regex("[0-9]{14}")))
          << form.GetExportFileName();
  }
}

TEST(OcrExportDialog, TableModeOffersOnlyExcel) {
  struct Case {
    int mode;
    bool othersVisible;
    int index;
  };
  DialogScript dialogs;
  TFormOcrExport form;
  form.EditDir->setText("/tmp");
  // Table mode comes first, so the second round also shows that the hidden formats come back on
  // the same form.
  for (const Case& c : {Case{1, false, efXls}, Case{0, true, efDoc}}) {
    SCOPED_TRACE(c.mode);
    // Starts from a format that neither round expects, so the index checked below must come from
    // SetMode.
    form.RadioButtonTxt->setChecked(true);
    form.SetMode(c.mode);
    // The form is never shown, so isVisible would be false for each button; isHidden tells what
    // SetMode itself hid.
    for (QRadioButton* r : {form.RadioButtonDoc, form.RadioButtonTxt, form.RadioButtonRtf,
                            form.RadioButtonPdf})
      EXPECT_EQ(r->isHidden(), !c.othersVisible);
    EXPECT_FALSE(form.RadioButtonXls->isHidden());
    // GetFormatIndex reports the choice stored by an export, hence the click. The folder filled in
    // above lets it pass the folder check.
    form.ButtonExportClick();
    EXPECT_EQ(form.GetFormatIndex(), c.index);
  }
}

TEST(OcrExportDialog, FolderBrowserFillsTheFolderOnlyWhenOneIsChosen) {
  DialogScript dialogs;
  TFormOcrExport form;
  form.EditDir->setText("/kept");
  dialogs.answer = [](const platform::DialogRequest&) {
    return platform::DialogAnswer{platform::IDCANCEL, ""};
  };
  form.ButtonDirClick();
  EXPECT_EQ(form.EditDir->text(), "/kept");
  // Text typed into the field is not yet the stored folder, so a cancelled picker leaves the
  // stored one empty.
  EXPECT_EQ(form.GetExportFolder(), "");
  TempDir dir;
  dialogs.answer = [&](const platform::DialogRequest&) {
    return platform::DialogAnswer{platform::IDOK, dir.path()};
  };
  form.ButtonDirClick();
  EXPECT_EQ(form.EditDir->text().toStdString(), dir.path());
  // A chosen folder is stored at once, without waiting for an export.
  EXPECT_EQ(form.GetExportFolder(), dir.path());
  const auto pickers = dialogs.Of(platform::DialogRequest::kFolder);
  // The cancelled picker is recorded as well.
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_EQ(pickers[0].caption, OcrExportBrowseTitle);
}

TEST(OcrExportResultDialog, ButtonsCloseWithTheirResultAndChoice) {
  struct Case {
    const char* name;
    std::function<void(TFormOcrExportResult&)> act;
    int result;
    bool openFolder;
  };
  const Case cases[] = {
      {"open file", [](TFormOcrExportResult& f) { f.ButtonOpenFile->click(); }, mrOk, false},
      {"open folder", [](TFormOcrExportResult& f) { f.ButtonOpenDir->click(); }, mrOk, true},
      {"exit", [](TFormOcrExportResult& f) { f.ButtonExit->click(); }, mrCancel, false},
      {"escape",
       [](TFormOcrExportResult& f) {
         // sendEvent delivers the key before it returns, so the result can be checked directly
         // afterwards.
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&f, &escape);
       },
       mrCancel, false},
  };
  // One form serves all cases, so each show must work after the previous close and carry the new
  // message.
  TFormOcrExportResult form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.SetMessage(c.name);
    form.show();
    EXPECT_EQ(form.Memo1->toPlainText().toStdString(), c.name);
    c.act(form);
    EXPECT_EQ(form.result(), c.result);
    EXPECT_FALSE(form.isVisible());
    // The folder choice matters only when the dialog was accepted; after a cancel it is not
    // checked.
    if (c.result == mrOk) EXPECT_EQ(form.GetOpenFolder(), c.openFolder);
  }
}

// The OCR window with a result, the two export dialogs and a shell recorder.
class OcrWindowExport : public ::testing::Test {
 protected:
  // Builds the window at a fixed screen size and scripts both dialogs, so that one
  // ImageExportClick runs a whole export without a user. Tests steer it through folder, format and
  // resultButton, and read back offered, opened and resultText. The screen variable has to be set
  // before InitScaleFactors and the factors before the forms are created.
  void SetUp() override {
    setenv("ORBIVUE_SCREEN", "2048x1050", 1);
    InitScaleFactors();
    form = std::make_unique<TFormOcr>(std::make_unique<TNoOcrHost>(), &client);
    // The window reaches its dialogs through these globals. The fixture owns them and deletes them
    // in TearDown.
    FormOcrExport = new TFormOcrExport();
    FormOcrExportResult = new TFormOcrExportResult();
    // Records what would be opened, as verb and target, and reports success without starting
    // anything.
    platform::SetShellHook([this](const std::string& verb, const std::string& target,
                                  const std::vector<std::string>&) {
      opened.push_back(verb + " " + target);
      return true;
    });
    // Runs for each dialog shown and tells the two apart by their type.
    dialogs.formAction = [this](QDialog& shown) {
      if (auto* exportForm = dynamic_cast<TFormOcrExport*>(&shown)) {
        // A hidden Doc button is taken as the sign of table mode.
        offered.push_back(exportForm->RadioButtonDoc->isHidden() ? "xls only" : "all");
        exportForm->EditDir->setText(QString::fromStdString(folder));
        for (QRadioButton* r : {exportForm->RadioButtonDoc, exportForm->RadioButtonXls,
                                exportForm->RadioButtonTxt, exportForm->RadioButtonRtf,
                                exportForm->RadioButtonPdf})
          if (r->text() == format && !r->isHidden()) r->setChecked(true);
        exportForm->ButtonExportClick();
      } else if (auto* resultForm = dynamic_cast<TFormOcrExportResult*>(&shown)) {
        // Kept so that a test can tell from an empty text that the result dialog never appeared.
        resultText = resultForm->GetMessage();
        EXPECT_EQ(resultForm->Memo1->toPlainText().toStdString().find(OcrExportDoneText), 0u);
        (resultButton == "dir"    ? resultForm->ButtonOpenDir
         : resultButton == "file" ? resultForm->ButtonOpenFile
                                  : resultForm->ButtonExit)
            ->click();
      }
    };
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to be removed before the fixture is destroyed.
    platform::SetShellHook(nullptr);
    // The window goes first, while the dialogs it uses still exist.
    form.reset();
    delete FormOcrExport;
    delete FormOcrExportResult;
    // Leaves no dangling global behind for later tests.
    FormOcrExport = nullptr;
    FormOcrExportResult = nullptr;
    unsetenv("ORBIVUE_SCREEN");
    InitScaleFactors();
  }
  // Loads two recognised lines, one in Chinese at top 20 and one in Latin letters at top 60. A
  // failed ASSERT here returns only from this helper, not from the test.
  void GeneralResult() {
    const char* reply =
        "{\"words_result\":[{\"words\":\"中文\",\"location\":{\"left\":10,\"top\":20,\"width\":"
        "100,\"height\":30}},{\"words\":\"ab\",\"location\":{\"left\":10,\"top\":60,"
        "\"width\":100,\"height\":30}}]}";
    ASSERT_TRUE(form->ShowGeneralResult(QJsonDocument::fromJson(reply).object()));
  }
  // The single file written into the folder.
  std::string WrittenFile() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    // A second file fails the test but the first is still returned; an empty folder gives an empty
    // string instead of an invalid access.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files[0];
  }

  platform::THttpClient client;
  DialogScript dialogs;
  std::unique_ptr<TFormOcr> form;
  TempDir dir;
  // Initialised from dir, which must therefore stay declared above it.
  std::string folder = dir.path();
  QString format = "txt";
  std::string resultButton = "exit";
  std::vector<std::string> offered;
  std::vector<std::string> opened;
  std::string resultText;
};

TEST_F(OcrWindowExport, GeneralResultIsWrittenAndTheChosenPlaceOpened) {
  struct Case {
    const char* format;
    const char* resultButton;
    const char* ext;
    bool openFolder, openFile;
  };
  const Case cases[] = {{"txt", "dir", ".txt", true, false},
                        {"pdf", "file", ".pdf", false, true},
                        {"rtf", "exit", ".rtf", false, false}};
  // Loaded once: the result must remain exportable after each export.
  GeneralResult();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // WrittenFile expects a single file, so what the previous round wrote has to go.
    for (const auto& e : std::filesystem::directory_iterator(folder))
      std::filesystem::remove(e.path());
    // The opened list is cleared for each round but offered is not, which is why three entries are
    // expected after the loop.
    opened.clear();
    format = c.format;
    resultButton = c.resultButton;
    form->ImageExportClick();
    const std::string file = WrittenFile();
    EXPECT_EQ(form->exportPath, file);
    // The backslash ends up before the dot of the extension, so ".txt" is matched literally: 14
    // digits, then ".txt".
    EXPECT_TRUE(std::regex_match(std::filesystem::path(file).filename().string(),
                                 std::regex(std::string("[0-9]{14}\\") + c.ext)))
        << file;
    EXPECT_EQ(resultText, std::string(OcrExportDoneText) + "\r\n" + file);
    std::vector<std::string> expected;
    if (c.openFolder) expected.push_back("open " + folder);
    if (c.openFile) expected.push_back("open " + file);
    // Also fails when something extra was opened, and after "exit" the list must be empty.
    EXPECT_EQ(opened, expected);
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"all", "all", "all"}));
  EXPECT_TRUE(BoxTexts(dialogs).empty());
  // The text file holds the labels' lines.
  format = "txt";
  form->ImageExportClick();
  // The text is written in GBK, not UTF-8: D6 D0 and CE C4 are the two Chinese characters. Each
  // line ends in a carriage return and line feed, the last one included.
  EXPECT_EQ(ReadAll(form->exportPath), "\xD6\xD0\xCE\xC4\r\nab\r\n");
}

TEST_F(OcrWindowExport, FailedWriteShowsTheWritersBoxAndNoResultDialog) {
  GeneralResult();
  // The folder is never created. The dialog lets the path through, so the failure arises in the
  // writer, which must not create the folder either.
  folder = dir.file("missing");
  format = "pdf";
  form->ImageExportClick();
  EXPECT_EQ(BoxTexts(dialogs), (std::vector<std::string>{PdfCreateError}));
  EXPECT_TRUE(resultText.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// Tries both modes before a result has arrived; neither may show even a message box.
TEST_F(OcrWindowExport, NothingToExportShowsNoDialog) {
  form->ImageExportClick();
  form->RadioButtonForm->click();
  form->ImageExportClick();
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(OcrWindowExport, TableGoesOnlyToExcel) {
  form->RadioButtonForm->click();
  QJsonObject result;
  result["ret_code"] = 3;
  // The table arrives as JSON text inside a string value, not as a nested object, so it has to be
  // parsed a second time.
  result["result_data"] =
      "{\"form_num\":1,\"forms\":[{\"body\":[{\"row\":[0],\"column\":[0],\"word\":\"A\"}]}]}";
  QJsonObject reply;
  reply["result"] = result;
  ASSERT_TRUE(form->ShowFormResult(reply));
  // Without the office converter the Excel writer says so: the grid reached it.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Points PATH at a folder that does not exist, so no converter can be found even on a machine
  // that has one.
  setenv("PATH", dir.file("nothing").c_str(), 1);
  format = "txt";  // not offered: the dialog keeps its xls choice
  form->ImageExportClick();
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(offered, (std::vector<std::string>{"xls only"}));
  EXPECT_EQ(form->exportFormat, efXls);
  // The path is built and kept even though the writing then fails.
  EXPECT_EQ(form->exportPath.substr(form->exportPath.size() - 4), ".xls");
  EXPECT_EQ(BoxTexts(dialogs), (std::vector<std::string>{ExcelOpenError}));
  // As with the PDF, a failed write ends with the writer's own box and no result dialog.
  EXPECT_TRUE(resultText.empty());
}

}  // namespace
