// TMainForm: the message map and the commands it runs that are not camera
// control: photos, activation, key commands, gestures, decoded codes, the
// Wi-Fi list, the end of blackboard writing and the screen recorder.
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <sys/stat.h>

#include "ui/Languages.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "ui/Pointerproc.h"
#include "platform/paths/Paths.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/shell/Shell.h"
#include "ui/Temp.h"

namespace {

constexpr char kPhotoErrorCaption[] = "Error";

}  // namespace

bool IsOpenableScanText(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
    return true;
  if (url.isValid() && scheme == "mailto" && !url.path().isEmpty()) return true;
  struct stat st {};
  const std::string path = platform::NativePath(text);
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

void TMainForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_PHOTO_SAVED: WMPhotoSaved(message); break;
    case WM_NOOP_1026:
    case WM_NOOP_1027: break;
    case WM_BLACKBOARD_DONE: WMBlackboardDone(message); break;
    case WM_START_CAMERA: WMStartCamera(message); break;
    case WM_ACTIVATE_INSTANCE: WMActivateInstance(message); break;
    case WM_KEY_MINIMIZE_RESTORE: WMKeyMinimizeRestore(message); break;
    case WM_KEY_ROTATE: WMKeyRotate(message); break;
    case WM_KEY_PHOTO: WMKeyPhoto(message); break;
    case WM_KEY_ZOOM_OUT:
    case WM_PINCH_ZOOM_OUT: WMKeyZoomOut(message); break;
    case WM_KEY_ZOOM_IN:
    case WM_PINCH_ZOOM_IN: WMKeyZoomIn(message); break;
    case WM_QR_DECODED: WMQrDecoded(message); break;
    case WM_RESOLUTION_MISMATCH: WMResolutionMismatch(message); break;
    case WM_SEARCH_TIMEOUT: WMSearchTimeout(message); break;
    case WM_CAMERA_FOUND: WMCameraFound(message); break;
    case WM_SWITCH_CAMERA: WMSwitchCamera(message); break;
    case WM_SHOW_WIFI_LIST: WMShowWifiList(message); break;
    case WM_FOCUS_REQUEST: WMFocusRequest(message); break;
    case WM_CAMERA_LOST: WMCameraLost(message); break;
    // The camera's close key posts it: closed the normal way, settings saved.
    // Deferred to the event loop: a post can be served inside a GUI-side wait
    // on a thread that the close would stop and free.
    case WM_CLOSE: QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection); break;
    default: MessageWindow::Dispatch(message); break;
  }
}

void TMainForm::WMPhotoSaved(TMessage& message) {
  // The photo writer's report says what was written; without one (the same
  // number sent from elsewhere) the window's own photo path stands for it.
  const TPhotoResult* result = TFrameThread::ReportedPhoto(message.LParam);
  if (result && !result->Saved) {
    // Shown once the photo writer's send has returned: it waits for this
    // handler, and a box here would hold back the next photo.
    const std::string text = "Unable to write to " + result->FailedFile;
    QTimer::singleShot(0, this, [this, text] {
      platform::MessageBox(this, text, kPhotoErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
    });
    return;
  }
  if (message.WParam == PhotoForStrip) {
    std::string file = result ? result->File : PhotoPath;
    if (!result && (PictureFormat == fmtBmp || PictureFormat == fmtPng)) {
      const std::filesystem::path p(file);
      file = std::filesystem::path(p).replace_extension(PictureFormat == fmtBmp ? ".bmp" : ".png")
                 .string();
    }
    Links().Photos().AddPhotoToStrip(file);
  } else if (message.WParam == PhotoWithFlash) {
    Links().Photos().ShutterFlash();
  }
}

void TMainForm::WMActivateInstance(TMessage&) { BringToFront(); }

void TMainForm::WMKeyMinimizeRestore(TMessage& message) {
  if (!isVisible()) return;
  if (isMinimized()) WMActivateInstance(message);
  else Links().Palette().Minimize();
}

void TMainForm::WMKeyRotate(TMessage&) { Links().Palette().Rotate(); }

void TMainForm::WMKeyPhoto(TMessage&) {
  if (Links().Photos().CompareGridExists() || (ActiveFrameThread && ActiveFrameThread->HasPicture()) || Links().Photos().IsPhotoPending()) return;
  Links().Palette().LeaveBlackboardMode();
  // A photo of the same second gets a free name when its file is created.
  PhotoPath = GetPhotoDir() + "\\" + MakeTimestampName() + ".jpg";
  Links().Photos().RequestPhoto(PhotoWithFlash);
}

void TMainForm::WMKeyZoomIn(TMessage&) {
  Links().Palette().LeaveBlackboardMode();
  if (ActiveFrameThread && ActiveFrameThread->HasSizeMismatch()) return;
  if (Links().Photos().IsCompareGrid()) {
    if (Links().Photos().CompareZoomSelected(true)) if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
    return;
  }
  if (KeyZoomInStep()) ApplyZoom();
}

void TMainForm::WMKeyZoomOut(TMessage&) {
  Links().Palette().LeaveBlackboardMode();
  if (ActiveFrameThread && ActiveFrameThread->HasSizeMismatch()) return;
  if (Links().Photos().IsCompareGrid()) {
    if (Links().Photos().CompareZoomSelected(false)) if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
    return;
  }
  if (KeyZoomOutStep()) ApplyZoom();
}

void TMainForm::WMQrDecoded(TMessage&) {
  if (!ActiveFrameThread || !scanThread) return;
  const std::string text = scanThread->GetResultText().toStdString();
  if (text.empty()) return;
  Links().Palette().StopScan();
  // One argument to the desktop opener, never a shell, and only what is
  // plainly a web or mail address or a document.
  if (!IsOpenableScanText(text)) return;
  // A file goes by its absolute path, so no name can pass for an option.
  const bool address = QUrl(QString::fromStdString(text)).scheme().size() > 1 &&
                       !std::filesystem::exists(platform::NativePath(text));
  platform::ShellOpen(address ? text
                              : std::filesystem::absolute(platform::NativePath(text)).string());
}

void TMainForm::WMShowWifiList(TMessage&) {
  if (Links().WifiCam().RunWifiList()) Links().WifiCam().LoadWifiSettings();
}

void TMainForm::WMBlackboardDone(TMessage&) {
  Links().Forms().StopSlatework();
  show();
  Links().Palette().BringToFront();
  SendMessage(Handle(), WM_ACTIVATE_INSTANCE, 0, 0);
  PopFreeze();
  UpdateFocusButton();
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
  TimerUpdate->start();
}

void TMainForm::StartRecorder() {
  if (FindWindow(kMainWindowClass, kRecorderCaption)) return;
  platform::StartProgram(platform::NativePath(GetExeDir() + "\\" + kRecorderProgram), {" "});
}
