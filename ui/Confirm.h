#pragma once
// TFormConfirm: asks whether to hand the selected region over to blackboard
// writing. Created once at start-up and reused; fixed Simplified Chinese
// texts. mrOk to go on, mrCancel (also the close box) to stay. GUI thread.
#include "ui/Modalform.h"

class QLabel;
class QPushButton;

class TFormConfirm : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormConfirm(QWidget* owner = nullptr);

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;  // "确定", mrOk
  QPushButton* Button2 = nullptr;  // "取消", mrCancel
};

extern TFormConfirm* FormConfirm;
