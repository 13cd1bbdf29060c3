// Entry of the presenter: one instance, the forms in their fixed order, the
// message loop, and the clean-up after it.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <filesystem>
#include <unistd.h>

#include "app/Languages.h"
#include "app/Main.h"
#include "platform/instance/NamedMutex.h"
#include "platform/messages/Messages.h"
#include "platform/paths/Paths.h"

int main(int argc, char** argv) {
  // Relative picture paths resolve next to the program wherever it was started from.
  if (chdir(platform::ExeDir().c_str()) != 0) {
  }
  QApplication app(argc, argv);
  SetGuiThread();
  SetLanguage(ulEnglish);

  platform::NamedMutex mutex("PlintharTelvano");
  if (!mutex.Owned()) {
    const std::string title = ToStd(LanguageTexts::AppTitle);
    if (HWND other = FindWindow("TMainForm", title.c_str()))
      SendMessage(other, WM_ACTIVATE_INSTANCE, 0, 0);
    return -1;
  }

  int code = 0;
  try {
    MainForm = new TMainForm();
    MainForm->showFullScreen();
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString::fromStdU16String(LanguageTexts::AppTitle), e.what());
  } catch (...) {
    QMessageBox::critical(nullptr, QString::fromStdU16String(LanguageTexts::AppTitle), QString());
  }
  delete MainForm;
  MainForm = nullptr;
  ShutdownMessaging();
  mutex.Release();
  return code;
}
