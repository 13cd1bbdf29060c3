#include "app/Main.h"

#include "app/Languages.h"

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      MessageWindow("TMainForm", ToStd(LanguageTexts::AppTitle)) {
  setWindowTitle(QString::fromStdU16String(LanguageTexts::AppTitle));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setStyleSheet("background-color: rgb(46,46,46);");
}

TMainForm::~TMainForm() { UnregisterWindow(); }

void TMainForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_ACTIVATE_INSTANCE: WMActivateInstance(message); break;
    default: MessageWindow::Dispatch(message); break;
  }
}

void TMainForm::WMActivateInstance(TMessage&) {
  showMaximized();
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized | Qt::WindowActive);
  raise();
  activateWindow();
}
