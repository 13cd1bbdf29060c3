// JpegReadSize over any bytes: it walks the segments of a picture file the
// user picked, so every length it reads comes from outside.
#include <cstddef>
#include <cstdint>

#include "documents/Jpeg2xxx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int width = -1, height = -1;
  if (JpegReadSize(data, size, &width, &height) && (width < 0 || height < 0))
    __builtin_trap();  // a size read from two bytes is never negative
  return 0;
}
