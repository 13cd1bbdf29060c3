#pragma once
// Short trace texts on standard output, flushed at once so a service tool
// that reads our output sees them in order with its own.
namespace flashlib {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace flashlib
