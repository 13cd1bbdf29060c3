#pragma once
// TFormDrawResult: reports a saved drawing and offers to open the picture or
// its folder. Created once at start-up and reused. GUI thread.
#include <QString>

#include "ui/Modalform.h"

class QPlainTextEdit;
class QPushButton;

class TFormDrawResult : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormDrawResult(QWidget* owner = nullptr);

  // The text the next showing puts into Memo1.
  void SetMessage(const QString& text);
  // 0 open the picture, 1 open the folder; what the last OK choice was.
  int GetChoice() const { return choice; }

  QPushButton* ButtonOpenDraw = nullptr;  // choice 0, mrOk
  QPushButton* ButtonOpenDir = nullptr;   // choice 1, mrOk
  QPushButton* ButtonExit = nullptr;      // mrCancel, also Esc
  QPlainTextEdit* Memo1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int choice = 0;
  QString messageText;
};

extern TFormDrawResult* FormDrawResult;
