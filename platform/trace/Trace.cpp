#include "platform/trace/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void TraceMilestone(const char* name) {
  static const bool on = [] {
    const char* env = std::getenv("ORBIVUE_TRACE");
    return env && *env;
  }();
  if (!on) return;
  std::fprintf(stderr, "milestone %s\n", name);
  std::fflush(stderr);
}

}  // namespace platform
