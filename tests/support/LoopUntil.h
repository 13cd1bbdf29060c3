#pragma once
// Runs the GUI thread's Qt loop until a condition holds: what worker threads
// hand to the GUI with queued calls arrives only there. Header-only.
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

// False when done() still does not hold after a bound only a hang reaches.
inline bool LoopUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
