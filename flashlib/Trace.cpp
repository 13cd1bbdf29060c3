/*
 * Passes the variable arguments to vfprintf, then flushes stdout after every call.
 */
#include "flashlib/Trace.h"

#include <cstdarg>
#include <cstdio>

namespace flashlib {

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace flashlib
