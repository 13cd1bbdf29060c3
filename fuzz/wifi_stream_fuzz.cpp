// The Wi-Fi camera's stream as the SDK reads it: the first line is the
// reply's Content-Type header, which names the boundary; the rest is the
// multipart body. It is read once whole and once in the pieces a network
// hands out; both readings must give the same frames and the same verdict,
// and every frame handed out is one whole JPEG within the limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wifisdk/MultipartReader.h"
#include "platform/wifisdk/WifiReplies.h"

namespace {

constexpr std::size_t kMaxFrame = 1 << 16;  // small, so the limit is reached

struct Reading {
  std::vector<std::vector<std::uint8_t>> frames;
  bool ok = true;
};

Reading Read(const std::string& boundary, const std::uint8_t* data, std::size_t size,
             std::size_t piece) {
  Reading r;
  platform::MultipartReader reader;
  reader.Start(boundary, kMaxFrame);
  auto onFrame = [&](std::vector<std::uint8_t>& frame) {
    const std::size_t n = frame.size();
    if (n < 4 || n > kMaxFrame || frame[0] != 0xFF || frame[1] != 0xD8 || frame[n - 2] != 0xFF ||
        frame[n - 1] != 0xD9)
      __builtin_trap();
    r.frames.push_back(frame);
  };
  for (std::size_t at = 0; at < size && r.ok; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    r.ok = reader.Feed(data + at, n, onFrame);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::size_t lineEnd = 0;
  while (lineEnd < size && data[lineEnd] != '\n') ++lineEnd;
  if (lineEnd == size) return 0;
  const std::string line(reinterpret_cast<const char*>(data), lineEnd + 1);
  const std::string boundary = platform::StreamBoundary(line);
  if (boundary.empty()) return 0;
  const std::uint8_t* body = data + lineEnd + 1;
  const std::size_t bodySize = size - lineEnd - 1;
  const Reading whole = Read(boundary, body, bodySize, bodySize ? bodySize : 1);
  const Reading pieces = Read(boundary, body, bodySize, 1 + (boundary.size() % 7));
  if (whole.ok != pieces.ok || whole.frames != pieces.frames) __builtin_trap();
  return 0;
}
