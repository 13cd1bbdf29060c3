#include "documents/Ocrexportresult.h"

#include <QPlainTextEdit>
#include <QPushButton>

TFormOcrExportResult* FormOcrExportResult = nullptr;

TFormOcrExportResult::TFormOcrExportResult(QWidget* owner) : TModalForm(owner, 366, 155) {
  setWindowTitle(QString::fromUtf8("OCR导出"));
  setFont(DialogFont(16, true));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(16, 12, 334, 84);
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  // Borderless in the form's colour: it reads as the dialog's message.
  Memo1->setStyleSheet("QPlainTextEdit { background: transparent; }");
  Memo1->viewport()->setAutoFillBackground(false);
  Memo1->setFocusPolicy(Qt::NoFocus);
  ButtonOpenFile = MakeButton(this, 16, 108, 100, 34);
  ButtonOpenFile->setText(QString::fromUtf8("打开文件"));
  ButtonOpenDir = MakeButton(this, 133, 108, 100, 34);
  ButtonOpenDir->setText(QString::fromUtf8("打开目录"));
  ButtonExit = MakeButton(this, 250, 108, 100, 34);
  ButtonExit->setText(QString::fromUtf8("退出"));
  connect(ButtonOpenFile, &QPushButton::clicked, this, &TFormOcrExportResult::ButtonOpenFileClick);
  connect(ButtonOpenDir, &QPushButton::clicked, this, &TFormOcrExportResult::ButtonOpenDirClick);
  connect(ButtonExit, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  FinishCreate();
}

void TFormOcrExportResult::FormShow() { Memo1->setPlainText(QString::fromStdString(resultMessage)); }

void TFormOcrExportResult::showEvent(QShowEvent* event) {
  TModalForm::showEvent(event);
  FormShow();
}

void TFormOcrExportResult::ButtonOpenFileClick() {
  openFolder = false;
  SetModalResult(mrOk);
}

void TFormOcrExportResult::ButtonOpenDirClick() {
  openFolder = true;
  SetModalResult(mrOk);
}
