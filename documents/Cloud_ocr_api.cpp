#include "documents/Cloud_ocr_api.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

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
  const QByteArray base64 =
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
  std::string body = "image=";
  body += UrlEncode(std::string_view(base64.constData(), base64.size()));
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
  text = TextUpToNul(text);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError) return OcrReplyReceived;
  const QJsonValue value = doc.isObject() ? doc.object().value("access_token") : QJsonValue();
  token = value.isString() ? value.toString().toStdString() : std::string();
  return OcrReplyReceived;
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
