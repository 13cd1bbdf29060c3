#pragma once
// TFormOcrExport: asks how a recognition result is exported: the file format,
// whether the file is named by the time or by the user, and the folder.
// Created once at start-up and reused; the name and folder keep their texts
// between showings, the format is chosen anew by SetMode. GUI thread.
#include <string>

#include "ui/Modalform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Export formats, in the order of the dialog's choices.
enum TOcrExportFormat { efDoc = 0, efXls = 1, efTxt = 2, efRtf = 3, efPdf = 4 };

inline constexpr char OcrExportNameMissing[] = "\t请输入文件名！\t";
inline constexpr char OcrExportFolderMissing[] = "\t请输入保存路径！\t";
inline constexpr char OcrExportErrorCaption[] = "ERROR";
inline constexpr char OcrExportBrowseTitle[] = "请选择一个文件夹";

class TFormOcrExport : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormOcrExport(QWidget* owner = nullptr);

  // Mode 1 (a table): only "xls" is offered, and chosen; any other mode: all
  // five, "doc" chosen.
  void SetMode(int mode);
  // Checks the name and the folder (a box and the dialog stays when one is
  // missing), stores the choice and closes with mrOk.
  void ButtonExportClick();
  void RadioButtonByTimeClick();
  void RadioButtonBySelfClick();
  // Folder browser; a chosen folder goes to the folder field.
  void ButtonDirClick();

  int GetFormatIndex() const { return formatIndex; }
  std::string GetExportFolder() const { return exportFolder; }
  // Without extension.
  std::string GetExportFileName() const { return exportFileName; }

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QWidget* Panel1 = nullptr;
  QRadioButton* RadioButtonDoc = nullptr;
  QRadioButton* RadioButtonXls = nullptr;
  QRadioButton* RadioButtonTxt = nullptr;
  QRadioButton* RadioButtonRtf = nullptr;
  QRadioButton* RadioButtonPdf = nullptr;
  QRadioButton* RadioButtonByTime = nullptr;
  QRadioButton* RadioButtonBySelf = nullptr;
  QLineEdit* EditName = nullptr;
  QLineEdit* EditDir = nullptr;
  QPushButton* ButtonDir = nullptr;
  QPushButton* ButtonExport = nullptr;

 private:
  std::string exportFolder;
  int formatIndex = efDoc;
  std::string exportFileName;
};

extern TFormOcrExport* FormOcrExport;
