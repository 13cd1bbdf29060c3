/*
 * Writes measurements of a run to standard error, one flushed line at a time; both writers ask
 * TraceOn first and return at once when it is false.
 */
#include "platform/trace/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

bool TraceOn() {
  static const bool on = [] {
    const char* env = std::getenv("ORBIVUE_TRACE");
    return env && *env;
  }();
  return on;
}

void TraceMilestone(const char* name) {
  if (!TraceOn()) return;
  std::fprintf(stderr, "milestone %s\n", name);
  std::fflush(stderr);
}

void TraceCounter::Add() {
  if (!TraceOn()) return;
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(Lock);
  // A default time point marks a counter not yet used; its first event starts the interval.
  if (Since == Clock::time_point{}) Since = now;
  ++Count;
  const auto ms = std::chrono::duration<double, std::milli>(now - Since).count();
  if (ms < 1000) return;
  std::fprintf(stderr, "count %s %lld %.1f\n", Name, static_cast<long long>(Count), ms);
  std::fflush(stderr);
  Count = 0;
  Since = now;
}

}  // namespace platform
