#pragma once
// A disk that takes a writer's first block of a new file and then no more
// until the test lets it go on, as a disk that has stopped taking data: the
// new-file write hook holds the writing thread. Header-only.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/newfile/NewFile.h"

class StalledDisk {
 public:
  // Writes hold until goOn() is true (or after a bound only a hang reaches).
  explicit StalledDisk(std::function<bool()> goOn) {
    platform::SetNewFileWriteHook([this, goOn](std::size_t) {
      started_ = true;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!goOn() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    });
  }
  ~StalledDisk() { platform::SetNewFileWriteHook(nullptr); }
  StalledDisk(const StalledDisk&) = delete;
  StalledDisk& operator=(const StalledDisk&) = delete;

  // True once a writer has begun writing (a bound only a hang reaches).
  bool FirstBytes() const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started_ && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return started_;
  }

 private:
  std::atomic<bool> started_{false};
};
