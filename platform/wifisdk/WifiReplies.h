#pragma once
// The Wi-Fi camera's replies as the SDK reads them: the stream's
// Content-Type header line and the bodies of the small requests. Pure
// functions of the bytes given; any thread.
#include <string>

namespace platform {

// The boundary a stream's header line names ("Content-Type:
// multipart/x-mixed-replace; boundary=..."), without quotes or a leading
// "--"; "" when the line is no such type or its boundary is empty or longer
// than 70 characters.
std::string StreamBoundary(const std::string& headerLine);

// The key state a /key reply gives: its decimal number, trailing line ends
// and blanks ignored; 0 for anything else or more than 9 digits.
int KeyReplyState(std::string body);

// True when a /resolution reply holds its header and all the entries its
// count byte announces (see WifiSdk.h for the layout).
bool IsResolutionReply(const std::string& body);

}  // namespace platform
