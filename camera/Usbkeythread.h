#pragma once
// UsbKeyThread: reads the main camera's key channel every 100 ms and turns
// key codes into messages to the main window.
#include <atomic>
#include <cstdint>

#include "ipc/Crossprogram.h"
#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

// What a key code asks of the main window.
struct TCameraKey {
  std::int32_t Code;
  UINT Message;
  bool Posted;  // posted once instead of sent
};
constexpr TCameraKey CameraKeys[] = {
    {1, WM_KEY_ZOOM_IN, false}, {2, WM_KEY_ZOOM_OUT, false}, {3, WM_KEY_MINIMIZE_RESTORE, false},
    {5, WM_KEY_PHOTO, false},   {6, WM_KEY_ROTATE, false},   {21, WM_CLOSE, true},
};
// Key code 3 is followed by this pause, so a held key acts once per 2.1 s.
constexpr std::int32_t MinimizeRestoreKey = 3;
constexpr int MinimizeRestorePauseMs = 2000;

class UsbKeyThread : public platform::TThread {
 public:
  static constexpr int PollMs = 100;

  explicit UsbKeyThread(bool createSuspended = true);
  ~UsbKeyThread() override;

 protected:
  void Execute() override;

 private:
  void Act(std::int32_t code);
};

extern std::atomic<UsbKeyThread*> usbKeyThread;
// WM_CLOSE has been posted for the close key; the program posts it at most once.
extern std::atomic<bool> closePosted;
