/*
 * Performs one check of the fault wizard per thread and sends the outcome to the wizard's window.
 * Execute picks the check by step_. The camera checks close and reopen the main camera while the
 * frame thread's picture is held; the decoder check reads a registry value and, if it does not
 * match, runs an installer and reads it again. Waits are cut into short slices so that a stop is
 * noticed soon.
 */
#include "app/Selfcheckthread.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "camera/Ccapturevideo.h"
#include "camera/Usb_camera_api.h"
#include "ipc/Crossprogram.h"
#include "liveview/Usbmaincamframethread.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"

namespace {

std::mutex gWaitHookMutex;
SelfCheckThread::WaitHook gWaitHook;

// Steps of the installer wait; the thread looks for a stop between them.
constexpr int kInstallerWaitStepMs = 100;

// Holds the USB frame thread's picture while a step closes and reopens the
// camera, and lets it go on every way out.
class FrameHold {
 public:
  // Loaded once, so freeze and unfreeze reach the same thread object; without a frame thread the
  // hold does nothing.
  FrameHold() : thread_(usbMainCamFrameThread.load()) {
    if (thread_) thread_->FreezeAfterNextFrame();
  }
  ~FrameHold() {
    if (thread_) thread_->Unfreeze();
  }

 private:
  UsbMainCamFrameThread* thread_;  // borrowed: lives as long as the main window
};

}  // namespace

// A missing key, an unreadable value and a differing value all count as not registered.
bool IsMjpegCodecRegistered() {
  platform::RegistryKey key;
  // Read-only: an ordinary user may read the machine's keys but not write them.
  if (key.Open(platform::RegistryHive::LocalMachine, kCodecRegistryKey) != platform::kRegistryOk)
    return false;
  std::string value;
  if (key.QueryString(kCodecValueName, &value) != platform::kRegistryOk) value.clear();
  key.Close();
  return value == kCodecValueData;
}

// False means only that no regular file lies at path. A failed start or a stopped wait also gives
// true; the caller judges success by the registry.
bool RunCodecInstaller(const std::string& path, const std::function<bool()>& stop) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(platform::NativePath(path), ec)) return false;
  platform::TChildProcess installer;
  if (!installer.Start(platform::NativePath(path), {" "})) return true;
  while (!installer.Wait(kInstallerWaitStepMs)) {
    if (stop && stop()) {
      installer.Terminate();
      break;
    }
  }
  return true;
}

SelfCheckThread::SelfCheckThread(HWND window, std::string exeDir)
    : window_(window), exeDir_(std::move(exeDir)) {}

// Stops the thread here, while the members Execute reads still exist.
SelfCheckThread::~SelfCheckThread() { Stop(); }

void SelfCheckThread::SetWaitHook(WaitHook hook) {
  std::lock_guard lock(gWaitHookMutex);
  gWaitHook = std::move(hook);
}

void SelfCheckThread::Pause(int ms) {
  WaitHook hook;
  {
    std::lock_guard lock(gWaitHookMutex);
    hook = gWaitHook;
  }
  // Called on a copy with the lock released, so a long wait in the hook does not block
  // SetWaitHook.
  if (hook) return hook(ms);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Terminated() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The send returns only after the window has handled the result, so the next step may already be
// running by then.
void SelfCheckThread::Report(int result) {
  if (Terminated()) return;
  SendMessage(window_, WM_CHECK_RESULT, static_cast<WPARAM>(step_), static_cast<LPARAM>(result));
}

void SelfCheckThread::Execute() {
  if (Terminated()) return;
  switch (step_) {
    case scsHardware: Report(CheckHardware()); break;
    case scsDecoder: CheckDecoder(); break;
    case scsDisplayDriver:
      Pause(1000);
      Report(0);
      break;
    case scsCameraInUse:
      if (hardwareFailed_) {
        Pause(1000);
        Report(0);
      } else {
        Report(CheckCameraInUse());
      }
      break;
    case scsSoftware:
      Pause(2000);
      Report(0);
      break;
  }
}

int SelfCheckThread::CheckHardware() {
  FrameHold hold;
  if (MainCam_IsOpen()) MainCam_Close();
  int result = 0;
  if (MainCam_OpenAndChoose()) {
    if (!MainCam_Open()) result = 1;
    MainCam_Close();
  } else {
    result = 1;
  }
  return result;
}

int SelfCheckThread::CheckCameraInUse() {
  FrameHold hold;
  if (MainCam_IsOpen()) MainCam_Close();
  int result = 0;
  std::string name;
  if (MainCam_OpenAndChoose()) {
    if (MainCam_Open()) name = MainCam_GetDeviceName();
    else result = 1;
    MainCam_Close();
  } else {
    result = 1;
  }
  // Probed after our own close, so that our use does not count; the name had to be read while the
  // camera was open.
  if (result == 0 && ProbeCameraInUse(name) == 1) result = 1;
  return result;
}

void SelfCheckThread::CheckDecoder() {
  Pause(1000);
  if (IsMjpegCodecRegistered()) {
    Report(dcrOk);
    return;
  }
  Report(dcrInstalling);
  // The wizard may have closed during the send; the installer must not start then.
  if (Terminated()) return;
  const std::string path = exeDir_ + "/" + kCodecInstallerProgram;
  if (!RunCodecInstaller(path, [this] { return Terminated(); })) {
    Report(dcrRepairFailed);
    return;
  }
  Report(IsMjpegCodecRegistered() ? dcrRepaired : dcrRepairFailed);
}
