// Entry of the presenter: process-wide services, one instance, the forms in
// their fixed order, the message loop, and the clean-up after it.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "ui/Languages.h"
#include "app/Blackboard.h"
#include "app/Canvas.h"
#include "app/Createdforms.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainocrhost.h"
#include "app/Photoadapter.h"
#include "app/Welcome.h"
#include "app/Wificamadapter.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"
#include "liveview/Maincamconnectthread.h"
#include "liveview/Masklayer.h"
#include "liveview/Mfocus.h"
#include "liveview/Wificonnectthread.h"
#include "camera/Subcam.h"
#include "camera/Wifi_camera_api.h"
#include "documents/Ocr.h"
#include "documents/Ocrexport.h"
#include "documents/Ocrexportresult.h"
#include "ipc/Crossprogram.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/instance/NamedMutex.h"
#include "platform/messages/Messages.h"
#include "platform/paths/Paths.h"
#include "platform/signals/TermSignal.h"
#include "ui/Drawresult.h"
#include "ui/About.h"
#include "ui/Confirm.h"
#include "ui/Feedback.h"
#include "ui/Msgdialog.h"
#include "ui/Photodelay.h"
#include "ui/Pictureformat.h"
#include "ui/Storagedir.h"

namespace {

constexpr int ExitAlreadyRunning = -1;
constexpr int ExitSplashCancelled = -1;

void ShowException(const std::string& message) {
  platform::MessageBox(nullptr, message, ToStd(LanguageTexts::AppTitle),
                       platform::MB_OK | platform::MB_ICONERROR);
}

// The lock held for the whole run; null when another instance holds it (or
// it cannot be taken at all, which is treated the same way once it has been
// said why: a start that ends without a word looks like a crash).
std::unique_ptr<platform::NamedMutex> CreateSingleInstanceMutex() {
  auto mutex = std::make_unique<platform::NamedMutex>(kPresenterInstanceName);
  if (mutex->Owned()) return mutex;
  if (!mutex->Error().empty()) {
    const std::string text = "Cannot start: " + mutex->Error();
    std::fprintf(stderr, "%s\n", text.c_str());
    ShowException(text);
  }
  return nullptr;
}

// Brings the running instance to the front; returns once it has handled the
// request, or at once when it has no window.
void ActivateRunningInstance() {
  const std::string title = ToStd(LanguageTexts::AppTitle);
  if (HWND other = FindWindow(kMainWindowClass, title.c_str()))
    SendMessage(other, WM_ACTIVATE_INSTANCE, 0, 0);
}

// The forms of the program in their fixed order, the main window first; each
// one's creation may rely only on those before it. Freed in reverse order.
template <typename Form>
void CreateForm(Form*& global, std::vector<std::function<void()>>& freeList) {
  global = new Form();
  freeList.emplace_back([&global] {
    delete global;
    global = nullptr;
  });
}

// A form that lies over the main window as its child.
template <typename Form>
void CreateChildForm(Form*& global, QWidget& owner, std::vector<std::function<void()>>& freeList) {
  global = new Form(&owner);
  freeList.emplace_back([&global] {
    delete global;
    global = nullptr;
  });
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

  // A request to end from outside ends any modal dialog or message box
  // that is up, and then closes the main window the normal way.
  platform::OnTerminateSignal([] {
    platform::EndModalDialogs();
    QTimer::singleShot(0, [] {
      if (!MainForm || MainForm->close()) QApplication::quit();
    });
  });

  std::unique_ptr<platform::NamedMutex> mutex;
  std::vector<std::function<void()>> forms;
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

    if (!RunSplashLoop()) {
      delete mainCamConnectThread.exchange(nullptr);
      delete wifiConnectThread.exchange(nullptr);
      ShutdownMessaging();
      mutex.reset();
      DonePointerProc();
      WifiCam_DeleteLock();
      return ExitSplashCancelled;
    }
    // The forms, the main window first: it becomes the application's main
    // form and takes the splash's connect threads over. The Wi-Fi camera's
    // link is in place before the window creates its threads.
    InstallWifiCamAdapter();
    MainForm = new TMainForm();
    forms.emplace_back([] { delete MainForm; });
    // The palette lies over the main window; the window frees it at close.
    CreateFormCanvas(MainForm);
    CreateForm(FormDrawResult, forms);
    CreateForm(FormPictureFormat, forms);
    CreateForm(FormStorageDir, forms);
    CreateForm(FormPhotoDelay, forms);
    // Freed after the export dialogs; its destructor ends a running job.
    FormOcr = new TFormOcr(std::make_unique<TMainOcrHost>(*MainForm));
    forms.emplace_back([] { delete FormOcr; });
    CreateForm(FormOcrExport, forms);
    CreateForm(FormOcrExportResult, forms);
    CreateChildForm(FormMaskLayer, *MainForm, forms);
    CreateForm(FormFeedBack, forms);
    CreateForm(FormMsgDialog, forms);
    CreateChildForm(FormSubCam, *MainForm, forms);
    CreateChildForm(FormMFocus, *MainForm, forms);
    MainForm->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*MainForm));
    CreateForm(FormAbout, forms);
    CreateForm(FormConfirm, forms);
    Blackboard = new TBlackboard(*MainForm);
    forms.emplace_back([] {
      delete Blackboard;
      Blackboard = nullptr;
    });
    LinkCreatedForms(*MainForm);
    if (platform::ModalDialogsEnded()) {
      // Asked to end while starting: close with the settings saved.
      MainForm->close();
    } else {
      MainForm->ShowCoveringScreen();
      app.exec();
    }
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException(std::string());
  }
  // After an exception the program still ends normally, with exit code 0.
  for (auto free = forms.rbegin(); free != forms.rend(); ++free) (*free)();
  MainForm = nullptr;
  // Connect threads no main window took over.
  delete mainCamConnectThread.exchange(nullptr);
  delete wifiConnectThread.exchange(nullptr);
  ShutdownMessaging();
  mutex.reset();
  DonePointerProc();
  WifiCam_DeleteLock();
  return 0;
}
