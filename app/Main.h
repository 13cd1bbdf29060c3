#pragma once
// TMainForm: the presenter's full-screen main window and its message map.
#include <QWidget>

#include "platform/messages/Messages.h"

constexpr UINT WM_ACTIVATE_INSTANCE = WM_USER + 13;  // 1037

class TMainForm : public QWidget, public MessageWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void Dispatch(TMessage& message) override;

  void WMActivateInstance(TMessage& message);
};

extern TMainForm* MainForm;
