#pragma once
// Reads a multipart/x-mixed-replace stream of JPEG parts as it arrives.
// Every part must carry "Content-Type: image/jpeg" and a decimal
// Content-Length of at most the frame limit, and be one whole JPEG (starts
// FF D8, ends FF D9). Anything else is refused: Feed returns false and the
// stream is to be dropped. Nothing is read past the bytes given. One thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class MultipartReader {
 public:
  // Begins a stream with this boundary (without the leading "--").
  void Start(const std::string& boundary, std::size_t maxFrameBytes);
  // Feeds the next bytes; onFrame gets each whole frame (it may swap the
  // vector's contents away). False once the stream is malformed.
  bool Feed(const std::uint8_t* data, std::size_t size,
            const std::function<void(std::vector<std::uint8_t>&)>& onFrame);

 private:
  enum class State { Boundary, Headers, Body, Failed };
  bool ParseHeaders(const std::string& headers);

  State state_ = State::Failed;
  std::string delimiter_;   // "--" + boundary
  std::size_t maxFrame_ = 0;
  std::string pending_;     // boundary or header bytes not yet complete
  std::vector<std::uint8_t> body_;
  std::size_t bodyLength_ = 0;
};

}  // namespace platform
