#include "documents/Ocrthread.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <thread>

#include "documents/Cloud_ocr_api.h"

namespace {

// Parses a reply as the window's memo would hold it: up to its first NUL.
bool ParseObject(const std::string& reply, QJsonObject* out) {
  const std::string text = TextUpToNul(reply);
  if (text.empty()) return false;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  *out = doc.object();
  return true;
}

}  // namespace

OcrThread::OcrThread(platform::THttpClient* client, HWND receiver, OcrAccount account,
                     Sleeper sleeper)
    : client(client), receiver(receiver), account(std::move(account)), sleeper(std::move(sleeper)) {
  if (!this->sleeper)
    this->sleeper = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

OcrThread::~OcrThread() { Stop(); }

void OcrThread::SetJob(const std::string& path, int mode) {
  imagePath = path;
  jobMode = mode;
}

std::string OcrThread::GetResultText() const { return succeeded.load() ? resultText : "0"; }

void OcrThread::Execute() {
  while (!Terminated()) {
    stopRequested.store(false);
    RunJob();
    if (Terminated()) break;
    Suspend();
  }
}

void OcrThread::NotifyForm() { SendMessage(receiver, WM_OCR_RESULT, jobMode, 0); }

std::string OcrThread::ParseRequestId(const std::string& reply) {
  QJsonObject obj;
  if (!ParseObject(reply, &obj)) return {};
  const QJsonValue result = obj.value("result");
  if (!result.isArray() || result.toArray().isEmpty()) return {};
  const QJsonValue first = result.toArray().at(0);
  if (!first.isObject()) return {};
  const QJsonValue id = first.toObject().value("request_id");
  return id.isString() ? id.toString().toStdString() : std::string();
}

int OcrThread::ParsePollReply(const std::string& reply) {
  QJsonObject obj;
  if (!ParseObject(reply, &obj)) return -1;
  const QJsonValue result = obj.value("result");
  if (!result.isObject()) return -1;
  const QJsonValue code = result.toObject().value("ret_code");
  if (!code.isDouble()) return -1;
  const double v = code.toDouble();
  if (v != std::floor(v)) return -1;  // not a whole number: a reply of the wrong shape
  return v == 3 ? 1 : 0;
}

void OcrThread::RunJob() {
  succeeded.store(false);
  errorCode.store(ocrOk);
  resultText.clear();
  std::string token;
  const int tokenResult = GetAccessToken(*client, token, account.apiKey, account.secretKey);
  if (stopRequested.load()) {
    errorCode.store(ocrStopped);
    NotifyForm();
    return;
  }
  if (tokenResult != OcrReplyReceived || token.empty()) {
    errorCode.store(ocrNetwork);
    NotifyForm();
    return;
  }
  const std::optional<std::string> body = LoadImageRequestBody(imagePath);
  if (!body) {
    errorCode.store(ocrEncoding);
    NotifyForm();
    return;
  }
  std::string reply;
  bool ok = false;
  if (jobMode == OcrModeGeneral) {
    ok = OcrGeneral(*client, reply, *body, token) == OcrReplyReceived;
  } else {
    const int r = FormOcrRequest(*client, reply, *body, token);
    if (stopRequested.load()) {
      errorCode.store(ocrStopped);
    } else if (r == OcrReplyReceived) {
      const std::string requestId = ParseRequestId(reply);
      if (requestId.empty()) {
        errorCode.store(ocrRequest);
      } else {
        for (int poll = 0; poll < OcrMaxPolls; ++poll) {
          if (FormOcrGetRequestResult(*client, reply, token, requestId) != OcrReplyReceived) {
            errorCode.store(ocrResult);
            break;
          }
          const int state = ParsePollReply(reply);
          if (state < 0) {
            errorCode.store(ocrResult);
            break;
          }
          if (state == 1) {
            ok = true;
            break;
          }
          sleeper(OcrPollSleepMs);
        }
      }
    }
  }
  if (stopRequested.load()) {
    errorCode.store(ocrStopped);
    NotifyForm();
    return;
  }
  if (ok) {
    resultText = TextUpToNul(reply);
    succeeded.store(true);
  } else if (errorCode.load() == ocrOk) {
    errorCode.store(ocrNetwork);
  }
  NotifyForm();
}
