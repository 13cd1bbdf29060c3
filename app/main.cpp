// Entry of the presenter: process-wide services, one instance, the forms in
// their fixed order, the message loop, and the clean-up after it.
#include <QApplication>

#include <exception>
#include <memory>
#include <string>
#include <unistd.h>

#include "ui/Languages.h"
#include "app/Main.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"
#include "liveview/Maincamconnectthread.h"
#include "camera/Wifi_camera_api.h"
#include "ipc/Crossprogram.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/instance/NamedMutex.h"
#include "platform/messages/Messages.h"
#include "platform/paths/Paths.h"
#include "platform/signals/TermSignal.h"

namespace {

constexpr int ExitAlreadyRunning = -1;

// The lock held for the whole run; null when another instance holds it (or
// it cannot be taken at all, which is treated the same way).
std::unique_ptr<platform::NamedMutex> CreateSingleInstanceMutex() {
  auto mutex = std::make_unique<platform::NamedMutex>(kPresenterInstanceName);
  if (!mutex->Owned()) return nullptr;
  return mutex;
}

// Brings the running instance to the front; returns once it has handled the
// request, or at once when it has no window.
void ActivateRunningInstance() {
  const std::string title = ToStd(LanguageTexts::AppTitle);
  if (HWND other = FindWindow(kMainWindowClass, title.c_str()))
    SendMessage(other, WM_ACTIVATE_INSTANCE, 0, 0);
}

// Starts looking for the USB camera at once, before the main window exists:
// the main window takes the thread over and has its reports sent to itself.
void StartMainCamConnectThread() {
  auto* thread = new MainCamConnectThread(true);
  mainCamConnectThread = thread;
  thread->Resume();
}

void ShowException(const std::string& message) {
  platform::MessageBox(nullptr, message, ToStd(LanguageTexts::AppTitle),
                       platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetGuiThread();

  // Relative picture paths ("images\...") resolve next to the program,
  // wherever it was started from.
  if (chdir(platform::ExeDir().c_str()) != 0) {
    // Pictures will then be missing, which each window reports itself.
  }
  InitPointerProc();
  InitScaleFactors();

  // A request to end from outside closes the main window the normal way.
  platform::OnTerminateSignal([] {
    if (!MainForm || MainForm->close()) QApplication::quit();
  });

  std::unique_ptr<platform::NamedMutex> mutex;
  try {
    // English first: the running instance is found by its caption.
    SetLanguage(ulEnglish);
    mutex = CreateSingleInstanceMutex();
    if (!mutex) {
      ActivateRunningInstance();
      DonePointerProc();
      return ExitAlreadyRunning;
    }
    WifiCam_InitLock();
    QApplication::setApplicationDisplayName(QString::fromStdU16String(LanguageTexts::AppTitle));

    StartMainCamConnectThread();
    // The forms, the main window first: it becomes the application's main form.
    MainForm = new TMainForm();
    MainForm->ShowCoveringScreen();
    app.exec();
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException(std::string());
  }
  // After an exception the program still ends normally, with exit code 0.
  delete MainForm;
  MainForm = nullptr;
  // A connect thread no main window took over (its construction failed).
  delete mainCamConnectThread.exchange(nullptr);
  ShutdownMessaging();
  mutex.reset();
  DonePointerProc();
  WifiCam_DeleteLock();
  return 0;
}
