/*
 * Cuts a byte stream into JPEG frames with a state machine that keeps its place between Feed
 * calls, so a chunk may end anywhere, even inside a marker. Start sets the delimiter and the frame
 * limit and must come first. Feed then goes round from boundary line to header block to body, and
 * ParseHeaders fixes the body's length on the way. Once Failed, the reader takes no more bytes
 * until the next Start.
 */
#include "platform/wifisdk/MultipartReader.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {
// What may lie between two parts (line ends, a preamble) and the size of one
// part's header block; more means the sender is not speaking the protocol.
constexpr std::size_t kMaxGapBytes = 4096;
constexpr std::size_t kMaxHeaderBytes = 4096;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}
}  // namespace

void MultipartReader::Start(const std::string& boundary, std::size_t maxFrameBytes) {
  delimiter_ = "--" + boundary;
  maxFrame_ = maxFrameBytes;
  pending_.clear();
  body_.clear();
  bodyLength_ = 0;
  state_ = boundary.empty() ? State::Failed : State::Boundary;
}

bool MultipartReader::ParseHeaders(const std::string& headers) {
  bool jpeg = false, haveLength = false;
  std::size_t length = 0;
  std::size_t pos = 0;
  while (pos < headers.size()) {
    auto end = headers.find("\r\n", pos);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(pos, end - pos);
    pos = end + 2;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "content-type") {
      jpeg = Lower(value) == "image/jpeg";
    } else if (name == "content-length") {
      // A repeated length, a sign or an inner blank is refused. Nine digits at most (999999999)
      // keep stoul from overflowing.
      if (haveLength || value.empty() || value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return false;
      length = std::stoul(value);
      haveLength = true;
    }
  }
  // Four bytes are the least that hold the start and end markers Feed looks at. The limit is
  // checked before reserve, so a sender cannot make it set aside more than maxFrame_.
  if (!jpeg || !haveLength || length < 4 || length > maxFrame_) return false;
  bodyLength_ = length;
  body_.clear();
  body_.reserve(length);
  return true;
}

bool MultipartReader::Feed(const std::uint8_t* data, std::size_t size,
                           const std::function<void(std::vector<std::uint8_t>&)>& onFrame) {
  std::size_t i = 0;
  while (i < size && state_ != State::Failed) {
    if (state_ == State::Body) {
      // Takes what the part still lacks and no more: with 100 of 250 bytes held and 400 given, 150
      // complete the body and the other 250 go on to the boundary search.
      const std::size_t take = std::min(size - i, bodyLength_ - body_.size());
      body_.insert(body_.end(), data + i, data + i + take);
      i += take;
      if (body_.size() == bodyLength_) {
        const std::size_t n = body_.size();
        if (body_[0] != 0xFF || body_[1] != 0xD8 || body_[n - 2] != 0xFF || body_[n - 1] != 0xD9) {
          state_ = State::Failed;
          break;
        }
        onFrame(body_);
        // The callback may have swapped another buffer in, so whatever it left is emptied before
        // the next part.
        body_.clear();
        state_ = State::Boundary;
      }
      continue;
    }
    // Boundary line or header block: collect bytes until the marker is complete.
    pending_.push_back(static_cast<char>(data[i++]));
    if (state_ == State::Boundary) {
      if (pending_.size() >= delimiter_.size() + 2 &&
          pending_.compare(pending_.size() - 2, 2, "\r\n") == 0) {
        // The delimiter may stand anywhere in the bytes collected. The line end after a body is
        // therefore no match by itself; it stays in pending_ and the delimiter is found behind it,
        // at offset 2.
        const auto at = pending_.find(delimiter_);
        if (at != std::string::npos) {
          const std::string rest = pending_.substr(at + delimiter_.size());
          if (Trim(rest.substr(0, rest.size() - 2)).empty()) {
            pending_.clear();
            state_ = State::Headers;
            continue;
          }
          if (rest.rfind("--", 0) == 0) {  // closing delimiter: the stream ends
            state_ = State::Failed;
            break;
          }
        }
      }
      if (pending_.size() > kMaxGapBytes) state_ = State::Failed;
    } else if (state_ == State::Headers) {
      if (pending_.size() >= 4 && pending_.compare(pending_.size() - 4, 4, "\r\n\r\n") == 0) {
        const std::string headers = pending_;
        pending_.clear();
        state_ = ParseHeaders(headers) ? State::Body : State::Failed;
      } else if (pending_.size() == 2 && pending_ == "\r\n") {
        state_ = State::Failed;  // a part without headers
      } else if (pending_.size() > kMaxHeaderBytes) {
        state_ = State::Failed;
      }
    }
  }
  return state_ != State::Failed;
}

}  // namespace platform
