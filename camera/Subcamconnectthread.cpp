#include "camera/Subcamconnectthread.h"

#include "camera/Subcam.h"
#include "camera/Subcamcalls.h"

namespace {

constexpr int TryIntervalMs = 1000;

}  // namespace

SubCamConnectThread::SubCamConnectThread(TFormSubCam* form, bool createSuspended) : Form(form) {
  if (!createSuspended) Resume();
}

SubCamConnectThread::~SubCamConnectThread() { Stop(); }

void SubCamConnectThread::ResumeIfParked() {
  if (Suspended() || ParkPending.load()) Resume();
}

void SubCamConnectThread::Execute() {
  const TSubCamCalls& cam = SubCamCalls();
  Synchronize([this] { Form->ShowConnecting(); });
  cam.SleepMs(TryIntervalMs);
  while (!Terminated()) {
    Synchronize([this] { Form->ShowConnecting(); });
    if (Terminated()) break;
    if (cam.Create()) {
      // After a lost camera the slot still reads as open: this try closes
      // it (the object just made goes with it) and the next one opens.
      if (cam.IsOpen()) cam.Close();
      if (cam.Open()) {
        ParkPending.store(true);
        SendMessage(Form->Handle(), WM_SUBCAM_CONNECTED, 0, 0);
        Suspend();
        ParkPending.store(false);
      } else {
        cam.Close();
      }
    }
    if (Terminated()) break;
    cam.SleepMs(TryIntervalMs);
    Form->LowerCountdown();
  }
}
