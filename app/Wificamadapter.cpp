// TWifiCamAdapter: the main window's Wi-Fi camera link.
#include "app/Wificamadapter.h"

#include <QAbstractItemModel>
#include <QListWidget>

#include <cstdio>
#include <memory>
#include <string>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "camera/Wifi_camera_api.h"
#include "camera/Wififramequeuethread.h"
#include "camera/Wifikeythread.h"
#include "camera/Wifirequestthread.h"
#include "camera/Wifilist.h"
#include "liveview/Wificonnectthread.h"
#include "liveview/Wififramethread.h"
#include "platform/dialogs/Dialogs.h"
#include "ui/Modalform.h"

namespace {

// A hotspot name as one printable line: bytes outside printable ASCII, and
// the separator, are written %XX, so no name can forge a line of the trace.
std::string TraceText(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char from a UTF-8 name would make c >> 4 index before the start
  // of the table.
  for (unsigned char c : name) {
    // The percent sign is escaped too, so an escape cannot be confused with text from the name:
    // "Lab 1,2" becomes "Lab%201%2C2".
    if (c >= 0x21 && c < 0x7F && c != '%' && c != ',') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// A trace of the hotspots the assistant shows, each time its list changes,
// for whoever watches the program run.
void TraceList(const QListWidget& list) {
  std::string line;
  for (int i = 0; i < list.count(); ++i) {
    if (i) line += ",";
    line += TraceText(list.item(i)->text().toStdString());
  }
  std::fprintf(stderr, "wifi list: %s\n", line.c_str());
}

}  // namespace

TWifiCamAdapter::TWifiCamAdapter(TMainForm& form)
    : form_(form), requests_(std::make_unique<WifiRequestThread>()) {}

// Defaulted here, where WifiRequestThread is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TWifiCamAdapter::~TWifiCamAdapter() = default;

// Returns without waiting for the camera; the result comes later through answered.
void TWifiCamAdapter::LoadResolutions(std::function<void(bool)> answered) {
  requests_->Ask([] { return WifiCam_LoadResolutions(); }, std::move(answered));
}
void TWifiCamAdapter::SetResolution(int index, std::function<void(bool)> answered) {
  // The index is captured by value, since the request runs after this call may have returned.
  requests_->Ask([index] { return WifiCam_SetResolution(index); }, std::move(answered));
}
void TWifiCamAdapter::StartAutoFocus() {
  requests_->Ask([] { return WifiCam_StartAutoFocus(); });
}
void TWifiCamAdapter::StopAutoFocus() {
  requests_->Ask([] { return WifiCam_StopAutoFocus(); });
}
// These reads go straight to the API on the caller's thread instead of through requests_, so they
// do not queue behind a slow camera request.
int TWifiCamAdapter::GetResolutionCount() const { return WifiCam_GetResolutionCount(); }
int TWifiCamAdapter::GetResolutionWidth(int index) const { return WifiCam_GetResolutionWidth(index); }
int TWifiCamAdapter::GetResolutionHeight(int index) const {
  return WifiCam_GetResolutionHeight(index);
}
bool TWifiCamAdapter::IsPreviewing() const { return WifiCam_IsPreviewing(); }
void TWifiCamAdapter::LoadWifiSettings() { WifiCam_LoadWifiSettings(form_.GetIniPath()); }

// The global is only a second, borrowed pointer: the main window owns the thread and must call
// ForgetThread before freeing it. The same holds for the key and connect threads.
platform::TThread* TWifiCamAdapter::CreateFrameThread() {
  auto* t = new WifiFrameThread(true);
  wifiFrameThread.store(t);
  return t;
}

platform::TThread* TWifiCamAdapter::CreateKeyThread() {
  auto* t = new WifiKeyThread(true);
  wifiKeyThread.store(t);
  return t;
}

platform::TThread* TWifiCamAdapter::CreateConnectThread() {
  WifiConnectThread* t = wifiConnectThread.load();
  if (!t) {
    // No splash ran (a window built on its own): one that reads this
    // window's settings.
    t = new WifiConnectThread(true);
    // Read before the new thread is handed out and resumed, so the settings are in place for its
    // first run.
    LoadWifiSettings();
    wifiConnectThread.store(t);
  }
  // From now on WM_CAMERA_FOUND comes to the main window.
  t->SetNotifyWindow(form_.Handle());
  return t;
}

// This and the calls below load the global once and test that copy; without a thread they do
// nothing, and the request is not remembered for a thread created later.
void TWifiCamAdapter::Pause() {
  if (WifiFrameThread* t = wifiFrameThread.load()) t->RequestPause();
}

void TWifiCamAdapter::Resume() {
  if (WifiFrameThread* t = wifiFrameThread.load()) t->ResumeFromPause();
}

void TWifiCamAdapter::HoldFrames() {
  if (WifiFrameThread* t = wifiFrameThread.load()) t->Freeze();
}

void TWifiCamAdapter::ReleaseFrames() {
  if (WifiFrameThread* t = wifiFrameThread.load()) t->Unfreeze();
}

void TWifiCamAdapter::SetPenLayer(CPen* layer) {
  if (WifiFrameThread* t = wifiFrameThread.load()) t->SetPenLayer(layer);
}

// The queue thread has its own global, which is separate from the frame thread's and is not
// touched by ForgetThread.
void TWifiCamAdapter::SuspendFrameQueue() {
  if (WifiFrameQueueThread* q = wifiFrameQueueThread.load()) q->SuspendAndClear();
}

void TWifiCamAdapter::ResumeFrameQueue() { ResumeThreadIfSuspended(wifiFrameQueueThread.load()); }

// Tries all three globals, so the caller need not know which kind of thread it holds. The pointers
// are compared as TThread, their common base. The exchange clears a global only if it still holds
// that same thread, so one published in the meantime stays.
void TWifiCamAdapter::ForgetThread(platform::TThread* thread) {
  auto clear = [thread](auto& global) {
    auto* expected = global.load();
    if (expected && static_cast<platform::TThread*>(expected) == thread)
      global.compare_exchange_strong(expected, nullptr);
  };
  clear(wifiFrameThread);
  clear(wifiKeyThread);
  clear(wifiConnectThread);
}

bool TWifiCamAdapter::RunWifiList() {
  // Without owner: the window's own style sheet would colour its labels.
  TFormWifiList assistant;
  assistant.SetIniPath(form_.GetIniPath());
  QListWidget* list = assistant.ListBoxWifiName;
  // The signal comes after the rows are in, so the trace includes the new names: three hotspots
  // added one by one give three growing lines. Removing rows prints nothing. With the assistant as
  // context, the connection ends when it is destroyed.
  QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &assistant,
                   [list] { TraceList(*list); });
  return platform::ShowModal(&assistant) == mrOk;
}

void InstallWifiCamAdapter() {
  // The installer runs once per main window, so each window gets an adapter of its own bound to
  // that form.
  TMainLinks::AddInstaller([](TMainForm& form, TMainLinks& links) {
    links.SetWifiCam(std::make_unique<TWifiCamAdapter>(form));
  });
}
