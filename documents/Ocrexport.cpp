/*
 * Builds a modal dialog that asks for an export's format, file name and folder, and hands the
 * answers back in formatIndex, exportFileName and exportFolder; it writes no file itself. SetMode
 * limits the formats on offer to those that suit the result. The naming radios switch the name box
 * on and off, and the browse button fills the folder box. The export click checks the input,
 * stores all three answers and only then sets mrOk, so they form a consistent set only after that
 * result.
 */
#include "documents/Ocrexport.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/dialogs/Dialogs.h"
#include "ui/Browseforfolder.h"
#include "ui/Temp.h"

TFormOcrExport* FormOcrExport = nullptr;

TFormOcrExport::TFormOcrExport(QWidget* owner) : TModalForm(owner, 449, 229) {
  setWindowTitle(QString::fromUtf8("格式选择"));
  setFont(DialogFont(16, true));
  Label1 = MakeLabel(this, 20, 22, 80, 26, 16, true);
  Label1->setText(QString::fromUtf8("导出格式"));
  Label2 = MakeLabel(this, 20, 80, 80, 26, 16, true);
  Label2->setText(QString::fromUtf8("命名方式"));
  Label3 = MakeLabel(this, 20, 138, 80, 26, 16, true);
  Label3->setText(QString::fromUtf8("保存路径"));

  Panel1 = new QWidget(this);
  Panel1->setGeometry(105, 18, 330, 34);
  const char* formats[] = {"doc", "xls", "txt", "rtf", "pdf"};
  QRadioButton** radios[] = {&RadioButtonDoc, &RadioButtonXls, &RadioButtonTxt, &RadioButtonRtf,
                             &RadioButtonPdf};
  // Both arrays share one order, which ButtonExportClick repeats to derive formatIndex. At 66
  // pixels a step the last radio starts at 264 and ends at 326, just inside the 330-pixel panel.
  for (int i = 0; i < 5; ++i) {
    *radios[i] = new QRadioButton(formats[i], Panel1);
    (*radios[i])->setGeometry(i * 66, 4, 62, 26);
  }
  RadioButtonDoc->setChecked(true);

  RadioButtonByTime = new QRadioButton(QString::fromUtf8("按时间方式"), this);
  RadioButtonByTime->setGeometry(105, 80, 120, 26);
  RadioButtonByTime->setChecked(true);
  RadioButtonBySelf = new QRadioButton(QString::fromUtf8("自定义"), this);
  RadioButtonBySelf->setGeometry(230, 80, 80, 26);
  EditName = new QLineEdit(this);
  EditName->setGeometry(312, 78, 120, 30);
  // setChecked does not emit clicked, so the state that goes with naming by time is set by hand
  // here.
  EditName->setEnabled(false);
  EditDir = new QLineEdit(this);
  EditDir->setGeometry(105, 136, 280, 30);
  ButtonDir = MakeButton(this, 392, 136, 40, 30);
  ButtonDir->setText("...");
  ButtonExport = MakeButton(this, 175, 184, 100, 34);
  ButtonExport->setText(QString::fromUtf8("导出"));
  for (QLineEdit* edit : {EditName, EditDir}) edit->setFont(DialogFont(14, false));
  // Two separate choices: the format, and how the file is named.
  auto* formatGroup = new QButtonGroup(this);
  for (QRadioButton* r : {RadioButtonDoc, RadioButtonXls, RadioButtonTxt, RadioButtonRtf,
                          RadioButtonPdf})
    formatGroup->addButton(r);
  auto* naming = new QButtonGroup(this);
  naming->addButton(RadioButtonByTime);
  naming->addButton(RadioButtonBySelf);

  connect(RadioButtonByTime, &QRadioButton::clicked, this, &TFormOcrExport::RadioButtonByTimeClick);
  connect(RadioButtonBySelf, &QRadioButton::clicked, this, &TFormOcrExport::RadioButtonBySelfClick);
  connect(ButtonDir, &QPushButton::clicked, this, &TFormOcrExport::ButtonDirClick);
  connect(ButtonExport, &QPushButton::clicked, this, &TFormOcrExport::ButtonExportClick);
  FinishCreate();
}

// Mode 1 leaves only xls visible. Each call also resets the choice to xls or doc, because a hidden
// radio that stayed checked would still be picked up by ButtonExportClick.
void TFormOcrExport::SetMode(int mode) {
  const bool table = mode == 1;
  for (QRadioButton* r : {RadioButtonDoc, RadioButtonTxt, RadioButtonRtf, RadioButtonPdf})
    r->setVisible(!table);
  RadioButtonXls->setVisible(true);
  (table ? RadioButtonXls : RadioButtonDoc)->setChecked(true);
}

void TFormOcrExport::RadioButtonByTimeClick() { EditName->setEnabled(false); }
void TFormOcrExport::RadioButtonBySelfClick() { EditName->setEnabled(true); }

void TFormOcrExport::ButtonDirClick() {
  std::string folder;
  // A false return leaves the folder box and exportFolder as they were.
  if (!BrowseForFolder(this, OcrExportBrowseTitle, folder)) return;
  EditDir->setText(QString::fromStdString(folder));
  exportFolder = folder;
}

void TFormOcrExport::ButtonExportClick() {
  // Boxes without an owner, as the design shows them.
  if (RadioButtonBySelf->isChecked() && EditName->text().isEmpty()) {
    platform::MessageBox(nullptr, OcrExportNameMissing, OcrExportErrorCaption, platform::MB_OK);
    return;
  }
  if (EditDir->text().isEmpty()) {
    platform::MessageBox(nullptr, OcrExportFolderMissing, OcrExportErrorCaption, platform::MB_OK);
    return;
  }
  const QRadioButton* radios[] = {RadioButtonDoc, RadioButtonXls, RadioButtonTxt, RadioButtonRtf,
                                  RadioButtonPdf};
  // The index is the position in the array: with xls checked, i stops at 1.
  for (int i = 0; i < 5; ++i) {
    if (radios[i]->isChecked()) {
      formatIndex = i;
      break;
    }
  }
  // The name gets no extension here; the format travels separately in formatIndex.
  exportFileName =
      RadioButtonByTime->isChecked() ? MakeTimestampText() : EditName->text().toStdString();
  // Read from the box again, so a path typed or edited after browsing wins over the one
  // ButtonDirClick stored.
  exportFolder = EditDir->text().toStdString();
  SetModalResult(mrOk);
}
