#pragma once
// TFormMsgDialog: the program's own message box with a choice of button sets,
// answering with the Windows dialog codes. Created once at start-up and
// reused. GUI thread.
#include <string>

#include "ui/Modalform.h"

class QLabel;
class QPushButton;

enum MsgDialogType {
  mdtOk = 0,
  mdtOkCancel = 1,
  mdtYesNoCancel = 3,
  mdtYesNo = 4,
  mdtRetryCancel = 5,
};

// Dialog codes Show returns.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TFormMsgDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormMsgDialog(QWidget* owner = nullptr);

  // Sets the texts, arranges the buttons of the type (any unknown type acts
  // as mdtOk), shows the dialog modally and maps its result to IDOK,
  // IDCANCEL, IDRETRY, IDYES or IDNO. Texts are UTF-8.
  int Show(const std::string& text, const std::string& caption, int type);

  QPushButton* ButtonOk = nullptr;      // mrOk
  QPushButton* ButtonCancel = nullptr;  // mrCancel
  QLabel* LabelMsg = nullptr;
  QPushButton* ButtonRetry = nullptr;   // mrRetry

 protected:
  // No button is the cancel button: Esc does nothing here.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ArrangeButtons(int type);
};

// The result of a modal run of the dialog of a type, as Show maps it.
int MsgDialogResult(int type, int modalResult);

extern TFormMsgDialog* FormMsgDialog;
