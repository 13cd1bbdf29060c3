#pragma once
// WifiKeyThread: polls the Wi-Fi camera's key state every 50 ms and sends
// the main window the key's message while it is visible.
#include <atomic>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

class WifiKeyThread : public platform::TThread {
 public:
  static constexpr int PollMs = 50;

  explicit WifiKeyThread(bool createSuspended = true);
  ~WifiKeyThread() override;

  // The message of a camera key state, 0 for none.
  static UINT MessageOf(int state);

 protected:
  void Execute() override;
};

extern std::atomic<WifiKeyThread*> wifiKeyThread;
