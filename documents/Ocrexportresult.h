#pragma once
// TFormOcrExportResult: reports where a result was exported and offers to
// open the file or its folder. Created once at start-up and reused. GUI
// thread.
#include <string>

#include "ui/Modalform.h"

class QPlainTextEdit;
class QPushButton;

class TFormOcrExportResult : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormOcrExportResult(QWidget* owner = nullptr);

  // The text the next showing displays.
  void SetMessage(const std::string& text) { resultMessage = text; }
  const std::string& GetMessage() const { return resultMessage; }
  // After mrOk: true when "打开目录" closed the dialog, false for "打开文件".
  bool GetOpenFolder() const { return openFolder; }

  void FormShow();
  void ButtonOpenFileClick();
  void ButtonOpenDirClick();

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* ButtonOpenFile = nullptr;
  QPushButton* ButtonOpenDir = nullptr;
  QPushButton* ButtonExit = nullptr;  // mrCancel, as Esc

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool openFolder = false;
  std::string resultMessage;
};

extern TFormOcrExportResult* FormOcrExportResult;
