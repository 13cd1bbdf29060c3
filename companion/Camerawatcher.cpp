/*
 * Keeps a single CCaptureVideo and polls it for launch codes. The main loop drives both the poll
 * and the slower device check. A changed camera list is met by destroying the watcher and building
 * a new one, which binds every camera again.
 */
#include "companion/Camerawatcher.h"

#include <memory>

#include "companion/Ccapturevideo.h"
#include "companion/Qixcom.h"
#include "platform/messages/Messages.h"

namespace qixcom {
namespace {

// Main thread only, as is everything here.
std::unique_ptr<CCaptureVideo> cameraWatcher;
int deviceCheckCalls = 0;

}  // namespace

void CreateCameraWatcher() {
  if (cameraWatcher) return;
  cameraWatcher = std::make_unique<CCaptureVideo>();
  cameraWatcher->OpenAll();
}

void DestroyCameraWatcher() { cameraWatcher.reset(); }

void PollCameraKeys() {
  if (!cameraWatcher) return;
  bool launch = false;
  for (int i = 0; i < cameraWatcher->Count(); ++i) {
    long code = 0;
    if (!cameraWatcher->GetKeyCode(i, &code) || code == 0) continue;
    // Cleared before acting on it, so that one key press is not read again at the next poll.
    cameraWatcher->SetKeyCode(i, 0);
    if (code == kLaunchKeyCode || code == kLaunchKeyCodeAlt) {
      launch = true;
      break;
    }
  }
  if (!launch) return;
  ActivateOrLaunchMainProgram();
  SleepServing(kLaunchPauseMs);
}

void CheckCameraListChange() {
  // Calls 1 to 29 end here; the 30th resets the count and checks.
  if (++deviceCheckCalls < kDeviceCheckEveryCalls) return;
  deviceCheckCalls = 0;
  if (cameraWatcher) {
    if (!cameraWatcher->DeviceListChanged()) return;
    DestroyCameraWatcher();
  }
  CreateCameraWatcher();
}

}  // namespace qixcom
