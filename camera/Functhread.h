#pragma once
// FuncThread: a one-shot worker that runs one camera call (stopping a Wi-Fi
// session, which may block) so its caller can poll it with a bound.
#include <atomic>
#include <functional>

#include "platform/thread/Thread.h"

class FuncThread : public platform::TThread {
 public:
  static constexpr int StopSession = 1;
  // Runs at once: call(session) unless terminated first.
  FuncThread(int function, int session, std::function<void(int)> call);
  ~FuncThread() override;
  bool IsBusy() const { return Busy.load(); }

 protected:
  void Execute() override;

 private:
  const int Function;
  const int Session;
  std::function<void(int)> Call;
  std::atomic<bool> Busy{true};
};
