#pragma once
// Requests of the cloud OCR service: the endpoint table on the host setting,
// the picture request body, the client-credentials token, general and table
// recognition and the table-result poll. Every request goes through the
// given HTTP client (the main window's). Worker threads (the OCR job thread).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class THttpClient;
}

// Result codes: 0 a reply was received (an HTTP error status gives an empty
// reply); the transport-failure code differs between the two posting ways.
constexpr int OcrReplyReceived = 0;
constexpr int OcrStringsFailed = 1;  // HttpPostStrings, GetAccessToken and their callers
constexpr int OcrStreamFailed = 2;   // HttpPostStream and its callers

// Request headers of the service's client; the owner sets them once.
void ConfigureOcrClient(platform::THttpClient& client);

// Fills the endpoint table from the host setting: "https://name[:port]" or a
// bare "name[:port]". Any other scheme, or "", leaves the table empty, so
// every request fails as a transport failure. Any thread.
void InitOcrEndpoints(const std::string& host);
void ClearOcrEndpoints();

// The reply text as the callers read it: up to its first NUL.
std::string TextUpToNul(const std::string& text);

// POSTs body to url and closes the connection. 0 (reply := the reply text),
// or OcrStreamFailed (reply unchanged).
int HttpPostStream(platform::THttpClient& client, std::string& reply, const std::string& body,
                   const std::string& url);

// POSTs the name=value lines joined by "&" and closes the connection. 0, or
// OcrStringsFailed (reply unchanged).
int HttpPostStrings(platform::THttpClient& client, std::string& reply,
                    const std::vector<std::string>& lines, const std::string& url);

// "image=" followed by the URL-encoded Base64 text of the file; nothing when
// the file cannot be read.
std::optional<std::string> LoadImageRequestBody(const std::string& path);
// The same body of bytes already in memory. Any thread.
std::string ImageRequestBody(std::string_view bytes);

// GETs a token with the client credentials, keeping the connection. 0 when a
// reply came: token := its "access_token" text, "" when it has none; a reply
// that is not JSON leaves token as it was. OcrStringsFailed on a transport
// failure (token unchanged).
int GetAccessToken(platform::THttpClient& client, std::string& token, const std::string& apiKey,
                   const std::string& secretKey);

// The token reply as GetAccessToken reads it (up to its first NUL): false
// when it is not JSON; otherwise true with token := its "access_token" text,
// "" when it has none. Any thread.
bool ParseAccessToken(const std::string& reply, std::string& token);

int OcrGeneral(platform::THttpClient& client, std::string& reply, const std::string& body,
               const std::string& token);
int FormOcrRequest(platform::THttpClient& client, std::string& reply, const std::string& body,
                   const std::string& token);
int FormOcrGetRequestResult(platform::THttpClient& client, std::string& reply,
                            const std::string& token, const std::string& requestId);
