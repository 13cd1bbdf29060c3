#pragma once
// SelfCheckThread: runs one step of the self-check wizard and reports it to
// the wizard with WM_CHECK_RESULT (wParam step, lParam result); then ends.
// One thread per step, owned by the wizard, which joins it: a report that
// arrives after the wizard is gone is dropped by the message layer.
#include <functional>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

constexpr UINT WM_CHECK_RESULT = WM_USER + 20;  // 1044

enum SelfCheckStep {
  scsHardware = 1,
  scsDecoder = 2,
  scsDisplayDriver = 3,
  scsCameraInUse = 4,
  scsSoftware = 5,
};

// Results of the decoder step; the other steps report 0 passed, 1 failed.
enum DecoderCheckResult {
  dcrOk = 0,
  dcrMissing = 1,  // handled by the wizard, never sent
  dcrInstalling = 2,
  dcrRepaired = 3,
  dcrRepairFailed = 4,
};

class SelfCheckThread : public platform::TThread {
 public:
  // window: the wizard; exeDir: where the codec installer lies.
  SelfCheckThread(HWND window, std::string exeDir);
  ~SelfCheckThread() override;

  // Before Resume.
  void SetStep(SelfCheckStep step) { step_ = step; }
  // The hardware step's verdict, which the camera-in-use step follows:
  // after a failed hardware step that step passes without a test.
  void SetHardwareFailed(bool failed) { hardwareFailed_ = failed; }

  // The pauses of the steps that only wait (1 s, 2 s). Tests replace them;
  // null puts back the default, a sleep that ends early on Terminate.
  using WaitHook = std::function<void(int ms)>;
  static void SetWaitHook(WaitHook hook);

 protected:
  void Execute() override;

 private:
  void Pause(int ms);
  void Report(int result);
  int CheckHardware();
  int CheckCameraInUse();
  void CheckDecoder();

  const HWND window_;
  const std::string exeDir_;
  SelfCheckStep step_ = scsHardware;
  bool hardwareFailed_ = false;
};

// True when the MJPEG codec is recorded in the registry (the local machine's
// Drivers32 key, read-only). Any thread.
bool IsMjpegCodecRegistered();

// Runs the codec installer and waits for its end; stop() is asked between
// waits and ends a running installer when it answers true. False only when
// no file exists at path.
bool RunCodecInstaller(const std::string& path, const std::function<bool()>& stop = {});
