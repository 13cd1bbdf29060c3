/*
 * Blocks the calling thread; zero or negative times return at once.
 */
#include "flashlib/WaitClock.h"

#include <chrono>
#include <thread>

namespace flashlib {

void WaitClock::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace flashlib
