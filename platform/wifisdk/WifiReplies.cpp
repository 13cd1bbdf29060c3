/*
 * Checks and decodes the camera's reply bytes without network access or shared state; a reply that
 * does not fit gives an empty string, 0 or false.
 */
#include "platform/wifisdk/WifiReplies.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/wifisdk/WifiSdk.h"

namespace platform {

std::string StreamBoundary(const std::string& headerLine) {
  std::string lower = headerLine;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("content-type:", 0) != 0 ||
      lower.find("multipart/x-mixed-replace") == std::string::npos)
    return {};
  const auto b = lower.find("boundary=");
  if (b == std::string::npos) return {};
  // The position comes from the lowered copy, but the text is cut from the line as sent, because a
  // boundary's case matters.
  std::string boundary = headerLine.substr(b + 9);
  while (!boundary.empty() && (boundary.back() == '\r' || boundary.back() == '\n' ||
                               boundary.back() == ' ' || boundary.back() == ';'))
    boundary.pop_back();
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  // MultipartReader::Start puts the two dashes in front again.
  if (boundary.rfind("--", 0) == 0) boundary = boundary.substr(2);
  if (boundary.size() > 70) return {};
  return boundary;
}

int KeyReplyState(std::string body) {
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
    body.pop_back();
  if (body.empty() || body.size() > 9 || body.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::atoi(body.c_str());
}

bool IsResolutionReply(const std::string& body) {
  if (body.size() < WifiResolutionHeaderBytes) return false;
  // Without the unsigned cast a count above 127 could turn negative. A count of 2 needs 4 + 2 * 12
  // = 28 bytes.
  const std::size_t count = static_cast<std::uint8_t>(body[0]);
  return body.size() >= WifiResolutionHeaderBytes + count * WifiResolutionEntryBytes;
}

}  // namespace platform
