#pragma once
// TFormConnectError: the dialog the start-up splash shows when no camera was
// found in time. Created for each showing and freed after it. GUI thread.
#include "ui/Modalform.h"

class QLabel;
class QPushButton;

// The fault-check result, a value of the dialog's own.
constexpr int mrFaultCheck = 9;

class TFormConnectError : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormConnectError(QWidget* owner = nullptr);

  QLabel* LabelMsg = nullptr;
  QPushButton* ButtonExit = nullptr;       // mrCancel
  QPushButton* ButtonCheck = nullptr;      // mrFaultCheck; Simplified Chinese only
  QPushButton* ButtonReconnect = nullptr;  // mrRetry; never shown
};
