#pragma once
// SubCamConnectThread: opens the second camera for the second-camera window,
// trying once a second and lowering the window's countdown, tells the window
// with WM_SUBCAM_CONNECTED and parks itself; the window wakes it again when
// the camera is lost.
#include <atomic>

#include "platform/thread/Thread.h"

class TFormSubCam;

class SubCamConnectThread : public platform::TThread {
 public:
  // Every thread is made suspended; createSuspended false resumes it at once.
  explicit SubCamConnectThread(TFormSubCam* form, bool createSuspended = true);
  ~SubCamConnectThread() override;

  // Resumes the thread when it is parked after a connection, or on its way
  // there (then its park returns at once). Any thread.
  void ResumeIfParked();

 protected:
  void Execute() override;

 private:
  TFormSubCam* Form;  // borrowed: the window that owns this thread
  // From the report of a connection until the park after it has ended.
  std::atomic<bool> ParkPending{false};
};
