#pragma once
// Milestones and counts of a run written to standard error, one line each,
// only when ORBIVUE_TRACE is set: measurements of the running program read
// them from outside, so they need no guess at when something reached the
// screen or how often. Any thread.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

// True when ORBIVUE_TRACE is set (read once).
bool TraceOn();

// Writes "milestone <name>" and a newline when tracing is on.
void TraceMilestone(const char* name);

// Counts events of one kind; once at least a second has passed since its
// last line, the next event writes "count <name> <n> <ms>": the events since
// that line and the milliseconds they took. Nothing when tracing is off.
class TraceCounter {
 public:
  explicit TraceCounter(const char* name) : Name(name) {}
  void Add();

 private:
  using Clock = std::chrono::steady_clock;
  const char* const Name;
  std::mutex Lock;  // guards the two below
  std::int64_t Count = 0;
  Clock::time_point Since{};
};

}  // namespace platform
