#include "documents/Cloud_ocr_api.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "ui/Temp.h"
#include "platform/http/Http.h"

namespace {

constexpr char TokenPath[] = "/oauth/2.0/token?grant_type=client_credentials";
constexpr char GeneralPath[] = "/rest/2.0/ocr/v1/general";
constexpr char FormRequestPath[] = "/rest/2.0/solution/v1/form_ocr/request";
constexpr char FormResultPath[] = "/rest/2.0/solution/v1/form_ocr/get_request_result";

struct Endpoints {
  std::string token, general, formRequest, formResult;
};

std::mutex endpointMutex;  // guards endpoints: the GUI thread sets, the job thread reads
Endpoints endpoints;

Endpoints CurrentEndpoints() {
  std::lock_guard<std::mutex> lock(endpointMutex);
  return endpoints;
}

// Values from the service (token, request id) and from the settings go into
// URLs and form bodies encoded, so none of them can add a field of its own.
std::string Encoded(const std::string& value) { return UrlEncode(value); }

// The URL-encoded Base64 text of every 12-bit value (two Base64 characters):
// letters and digits stay, "+" is %2B and "/" is %2F. Each entry packs up to
// six characters in its low bytes and their count in the top byte, so a
// group of three bytes takes two look-ups and two stores.
class BodyTable {
 public:
  BodyTable() {
    constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int v = 0; v < 64; ++v) {
      const char c = alphabet[v];
      const char* text = c == '+' ? "%2B" : c == '/' ? "%2F" : nullptr;
      one[v] = text ? Pack(text, 3) : Pack(&alphabet[v], 1);
    }
    for (int v = 0; v < 4096; ++v) {
      const std::uint64_t hi = one[v >> 6], lo = one[v & 0x3F];
      const unsigned hiLength = static_cast<unsigned>(hi >> 56);
      const unsigned length = hiLength + static_cast<unsigned>(lo >> 56);
      two[v] = (hi & kChars) | ((lo & kChars) << (8 * hiLength)) |
               (std::uint64_t{length} << 56);
    }
  }
  // Writes the characters of a 12-bit value (8 bytes stored); returns the end.
  char* Put(char* out, std::uint32_t value) const { return Store(out, two[value]); }
  // The same for a 6-bit value.
  char* PutOne(char* out, std::uint32_t value) const { return Store(out, one[value]); }

 private:
  static constexpr std::uint64_t kChars = (std::uint64_t{1} << 56) - 1;
  static std::uint64_t Pack(const char* text, unsigned length) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < length; ++i)
      v |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    return v | (std::uint64_t{length} << 56);
  }
  static_assert(std::endian::native == std::endian::little);
  static char* Store(char* out, std::uint64_t entry) {
    // Little-endian: the characters are the low bytes, first character first.
    const std::uint64_t chars = entry & kChars;
    std::memcpy(out, &chars, sizeof chars);
    return out + (entry >> 56);
  }
  std::uint64_t one[64];
  std::uint64_t two[4096];
};

}  // namespace

void ConfigureOcrClient(platform::THttpClient& client) {
  client.SetContentType("application/x-www-form-urlencoded");
  client.SetAccept("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  client.SetUserAgent("Mozilla/3.0 (compatible; Indy Library)");
}

void InitOcrEndpoints(const std::string& host) {
  std::string base = host;
  while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.pop_back();
  if (base.find("://") == std::string::npos && !base.empty())
    base = "https://" + base;
  Endpoints e;
  if (base.rfind("https://", 0) == 0 && base.size() > 8 &&
      base.find_first_of("/?#@ ", 8) == std::string::npos) {
    e = {base + TokenPath, base + GeneralPath, base + FormRequestPath, base + FormResultPath};
  }
  std::lock_guard<std::mutex> lock(endpointMutex);
  endpoints = e;
}

void ClearOcrEndpoints() {
  std::lock_guard<std::mutex> lock(endpointMutex);
  endpoints = {};
}

std::string TextUpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

int HttpPostStream(platform::THttpClient& client, std::string& reply, const std::string& body,
                   const std::string& url) {
  if (url.empty()) return OcrStreamFailed;
  std::string text;
  if (!client.Post(url, body, &text, false)) return OcrStreamFailed;
  reply = TextUpToNul(text);
  return OcrReplyReceived;
}

int HttpPostStrings(platform::THttpClient& client, std::string& reply,
                    const std::vector<std::string>& lines, const std::string& url) {
  if (url.empty()) return OcrStringsFailed;
  std::string body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) body += '&';
    body += lines[i];
  }
  std::string text;
  if (!client.Post(url, body, &text, false)) return OcrStringsFailed;
  reply = TextUpToNul(text);
  return OcrReplyReceived;
}

std::optional<std::string> LoadImageRequestBody(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return ImageRequestBody(bytes);
}

std::string ImageRequestBody(std::string_view bytes) {
  static const BodyTable table;
  constexpr std::string_view prefix = "image=";
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t groups = bytes.size() / 3, tail = bytes.size() % 3;
  // At most 4 characters of 3 bytes each per group of 3 input bytes, plus the
  // slack the 8-byte stores of the last group need; cut to size at the end.
  std::string body(prefix.size() + (groups + 1) * 12 + 8, '\0');
  char* out = body.data();
  std::memcpy(out, prefix.data(), prefix.size());
  out += prefix.size();
  for (std::size_t g = 0; g < groups; ++g, in += 3) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    out = table.Put(out, v >> 12);
    out = table.Put(out, v & 0xFFF);
  }
  if (tail) {
    // The last 1 or 2 bytes completed with zero bits: 2 or 3 characters, and
    // "=" for each byte missing from the group.
    const std::uint32_t v =
        (std::uint32_t{in[0]} << 16) | (tail == 2 ? std::uint32_t{in[1]} << 8 : 0);
    out = table.Put(out, v >> 12);
    if (tail == 2) out = table.PutOne(out, (v >> 6) & 0x3F);
    for (std::size_t pad = tail; pad < 3; ++pad) {
      std::memcpy(out, "%3D", 3);
      out += 3;
    }
  }
  body.resize(static_cast<std::size_t>(out - body.data()));
  return body;
}

int GetAccessToken(platform::THttpClient& client, std::string& token, const std::string& apiKey,
                   const std::string& secretKey) {
  const Endpoints e = CurrentEndpoints();
  if (e.token.empty()) return OcrStringsFailed;
  const std::string url =
      e.token + "&client_id=" + Encoded(apiKey) + "&client_secret=" + Encoded(secretKey);
  std::string text;
  if (!client.Get(url, &text, true)) return OcrStringsFailed;
  ParseAccessToken(text, token);
  return OcrReplyReceived;
}

bool ParseAccessToken(const std::string& reply, std::string& token) {
  const std::string text = TextUpToNul(reply);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError) return false;
  const QJsonValue value = doc.isObject() ? doc.object().value("access_token") : QJsonValue();
  token = value.isString() ? value.toString().toStdString() : std::string();
  return true;
}

int OcrGeneral(platform::THttpClient& client, std::string& reply, const std::string& body,
               const std::string& token) {
  const Endpoints e = CurrentEndpoints();
  if (e.general.empty()) return OcrStreamFailed;
  return HttpPostStream(client, reply, body, e.general + "?access_token=" + Encoded(token));
}

int FormOcrRequest(platform::THttpClient& client, std::string& reply, const std::string& body,
                   const std::string& token) {
  const Endpoints e = CurrentEndpoints();
  if (e.formRequest.empty()) return OcrStreamFailed;
  return HttpPostStream(client, reply, body, e.formRequest + "?access_token=" + Encoded(token));
}

int FormOcrGetRequestResult(platform::THttpClient& client, std::string& reply,
                            const std::string& token, const std::string& requestId) {
  const Endpoints e = CurrentEndpoints();
  if (e.formResult.empty()) return OcrStringsFailed;
  return HttpPostStrings(client, reply,
                         {"request_id=" + Encoded(requestId), "result_type=json"},
                         e.formResult + "?access_token=" + Encoded(token));
}
