#pragma once
// Milestones of a run written to standard error, one line each, only when
// ORBIVUE_TRACE is set: start-up measurements read them from outside, so
// they need no guess at when something reached the screen. Any thread.
namespace platform {

// Writes "milestone <name>" and a newline when tracing is on.
void TraceMilestone(const char* name);

}  // namespace platform
