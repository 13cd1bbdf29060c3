// The companion's scan of what a key pad sent: the handshake answer and the
// key records, over the bytes one read brings (at most a buffer less one).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "companion/Commthread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > qixcom::kCommBufferSize - 1) return 0;
  // A copy of exactly the bytes read, so a read past them is caught.
  std::vector<char> read(data, data + size);
  const int n = static_cast<int>(size);
  const bool answered = qixcom::HasKeypadAnswer(read.data(), n);
  if (answered && n < qixcom::kKeypadTokenSize) __builtin_trap();
  int records = 0;
  qixcom::ScanKeyRecords(read.data(), n, [&](char) { ++records; });
  if (records > n / qixcom::kKeyRecordSize) __builtin_trap();
  return 0;
}
