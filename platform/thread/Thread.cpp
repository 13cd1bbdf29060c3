#include "platform/thread/Thread.h"

#include <cstdio>
#include <exception>

#include "platform/messages/Messages.h"

namespace platform {

TThread::TThread() = default;

TThread::~TThread() { Stop(); }

void TThread::Run() {
  try {
    if (!terminated_.load()) Execute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread ended by an exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "thread ended by an exception\n");
  }
  parked_.store(false);
  finished_.store(true);
}

void TThread::Resume() {
  std::lock_guard lock(mutex_);
  if (!started_) {
    if (finished_.load()) return;
    parked_.store(false);
    thread_ = std::thread(&TThread::Run, this);
    // Only a thread that really started is waited for by Stop.
    started_ = true;
    return;
  }
  if (parkRequested_) {
    // Suspended and resumed before it parked: it simply runs on.
    parkRequested_ = false;
    return;
  }
  resumeToken_ = true;
  // A woken thread counts as running from here on, as it does after a
  // kernel resume, not only once it has been scheduled.
  parked_.store(false);
  wake_.notify_all();
}

void TThread::RequestPark() {
  std::lock_guard lock(mutex_);
  if (started_ && !finished_.load() && !parked_.load()) parkRequested_ = true;
}

void TThread::ParkIfRequested() {
  {
    std::lock_guard lock(mutex_);
    if (!parkRequested_) return;
    parkRequested_ = false;
    // A resume given before this request was made must not cancel it.
    resumeToken_ = false;
  }
  Suspend();
}

void TThread::Suspend() {
  std::unique_lock lock(mutex_);
  if (resumeToken_ || terminated_.load()) {
    resumeToken_ = false;
    return;
  }
  parked_.store(true);
  wake_.wait(lock, [this] { return resumeToken_ || terminated_.load(); });
  resumeToken_ = false;
  parked_.store(false);
}

void TThread::Terminate() {
  std::lock_guard lock(mutex_);
  terminated_.store(true);
  wake_.notify_all();
}

void TThread::WaitFor() {
  {
    std::lock_guard lock(mutex_);
    if (!started_) return;
  }
  WaitServing([this] { return finished_.load(); });
}

void TThread::Stop() {
  Terminate();
  bool started;
  {
    std::lock_guard lock(mutex_);
    started = started_;
  }
  if (!started) {
    finished_.store(true);
    return;
  }
  WaitFor();
  if (thread_.joinable()) thread_.join();
}

void TThread::Synchronize(const std::function<void()>& fn) { ::Synchronize(fn); }

}  // namespace platform
