#pragma once
// The thread class the system's worker threads derive from, shaped after the
// class library's thread: created suspended, resumed by its owner, parks
// itself when idle, polls Terminated().
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class TThread {
 public:
  // Every thread starts suspended; one that runs from creation calls Resume()
  // at the end of its own constructor, once it is fully built.
  TThread();
  // Terminates, wakes and joins. Derived classes whose Execute uses their own
  // members call Stop() first in their destructor.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the thread the first time, wakes it when parked. A resume that
  // arrives while the thread is on its way to park itself is kept, and the
  // park returns at once. Any thread.
  void Resume();

  // Asks a running thread to park at its next ParkIfRequested point (the
  // owner's "suspend it"): unlike a kernel suspend it never stops a thread
  // inside a lock. A Resume before the thread got there cancels the request.
  // Any thread; does not wait.
  void RequestPark();

  // True only while the thread is parked (or was never started).
  bool Suspended() const { return parked_.load(); }

  // Asks Execute to end; Terminated() is polled by it. Also wakes a parked thread.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }

  // True once Execute has returned.
  bool Finished() const { return finished_.load(); }

  // Waits until Execute has returned (without limit; a parked thread that is
  // not terminated is not woken). Serves incoming sends while it waits.
  void WaitFor();

  // Terminate, wake, wait and join. Idempotent. Not from the thread itself.
  void Stop();

 protected:
  virtual void Execute() = 0;

  // Parks the calling thread itself until Resume or Terminate. Only the
  // thread itself calls it.
  void Suspend();

  // Parks here when RequestPark asked for it. Only the thread itself calls it,
  // at points where it holds nothing.
  void ParkIfRequested();

  // Runs fn on the GUI thread and waits for it.
  void Synchronize(const std::function<void()>& fn);

 private:
  void Run();

  std::thread thread_;
  std::mutex mutex_;               // guards started_, resumeToken_, the condition
  std::condition_variable wake_;
  bool started_ = false;
  bool resumeToken_ = false;       // a resume not yet consumed by a park
  bool parkRequested_ = false;     // RequestPark not yet honoured or cancelled
  std::atomic<bool> parked_{true};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace platform
