// TMainForm: the message map and the commands it runs that are not camera
// control: photos, activation, key commands, gestures, decoded codes, the
// Wi-Fi list, the end of blackboard writing and the screen recorder.
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <filesystem>
#include <set>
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

// Folders whose photo failure is being told in a box now. Photos keep coming
// while a box is up (a held camera key into a full folder fails every
// second): each would stack one more box of the same failure on it. GUI thread.
std::set<std::string>& PhotoFailuresShown() {
  static std::set<std::string> shown;
  return shown;
}

}  // namespace

namespace {

// The header fields a mail address may carry; others can make a mail
// program attach files or add hidden recipients.
constexpr const char* kMailFields[] = {"subject", "cc", "body"};

// Types a desktop runs rather than shows when it opens a file: launchers,
// programs and scripts. Checked with their subtypes (every script type the
// desktop knows derives from application/x-executable).
constexpr const char* kRunnableTypes[] = {
    "application/x-desktop",          "application/x-executable",
    "application/x-sharedlib",        "application/x-pie-executable",
    "application/x-shellscript",      "text/x-python",
    "application/x-python-bytecode",  "application/x-perl",
    "application/x-ruby",             "application/x-php",
    "text/tcl",                       "text/vbscript",
    "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-msi",              "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",     "application/x-java-jnlp-file",
};

// One mail address, judged as decoded: a local part and a domain, nothing
// that could pass for an option or a second field. A mail program splits
// what it is handed at '?', '&' and '=' into fields of its own (an encoded
// "?attach=" inside the address would become one), so those, '/', '%' (left
// over from encoding twice, decoded again by some programs), blanks and
// control characters are refused even where mail addresses allow them.
bool IsMailAddress(const QString& text) {
  static const QRegularExpression address(
      QStringLiteral(R"(^[A-Za-z0-9!#$'*+^_`{|}~.-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$)"));
  return address.match(text).hasMatch();
}

bool IsMailAddressList(const QString& text) {
  const QStringList parts = text.split(',');
  for (const QString& part : parts)
    if (!IsMailAddress(part.trimmed())) return false;
  return true;
}

bool IsPlainMailto(const QUrl& url) {
  if (url.hasFragment() || !IsMailAddressList(url.path(QUrl::FullyDecoded))) return false;
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    const QString field = name.toLower();
    bool known = false;
    for (const char* allowed : kMailFields) known = known || field == QLatin1String(allowed);
    if (!known) return false;
    if (field == QLatin1String("cc") && !IsMailAddressList(value)) return false;
  }
  return true;
}

bool IsRunnableType(const QString& path) {
  static const QMimeDatabase types;
  const QMimeType type = types.mimeTypeForFile(path);
  for (const char* runnable : kRunnableTypes)
    if (type.inherits(QLatin1String(runnable))) return true;
  return false;
}

// An existing regular file, named by an absolute path, that the desktop
// would show in a program rather than run: no run bit, no launcher, no
// script, judged by the name given and by the file it leads to.
bool IsOpenableDocument(const std::string& text) {
  const std::string path = platform::NativePath(text);
  if (path.empty() || path[0] != '/') return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return false;
  std::error_code error;
  const std::string target = std::filesystem::canonical(path, error).string();
  if (error) return false;
  return !IsRunnableType(QString::fromStdString(path)) &&
         !IsRunnableType(QString::fromStdString(target));
}

}  // namespace

bool IsOpenableScanText(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == "http" || scheme == "https")) return !url.host().isEmpty();
  if (url.isValid() && scheme == "mailto") return IsPlainMailto(url);
  return IsOpenableDocument(text);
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
    const std::string folder = std::filesystem::path(result->FailedFile).parent_path().string();
    QTimer::singleShot(0, this, [this, text, folder] {
      if (!PhotoFailuresShown().insert(folder).second) return;
      struct Shown {
        std::string folder;
        ~Shown() { PhotoFailuresShown().erase(folder); }
      } shown{folder};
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
  // A document is named by its absolute path, so no name passes for an option.
  const std::string path = platform::NativePath(text);
  platform::ShellOpen(!path.empty() && path[0] == '/' ? path : text);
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
