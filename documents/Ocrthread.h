#pragma once
// OcrThread: runs one cloud recognition job each time the OCR window resumes
// it (token, picture, and for tables the result polls), keeps the reply or an
// error code, and reports with WM_OCR_RESULT by a blocking send. It touches no
// widget. Parks between jobs.
#include <atomic>
#include <functional>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

namespace platform {
class THttpClient;
}

constexpr UINT WM_OCR_RESULT = WM_USER + 1;  // 1025; wParam = the job's mode

// Job modes.
constexpr int OcrModeGeneral = 0;
constexpr int OcrModeForm = 1;

// Job error codes (the OCR window shows their texts).
enum OcrErrorCode {
  ocrOk = 0,
  ocrNoText = 1,    // set by the window's parsers only
  ocrStopped = 2,
  ocrNetwork = 3,
  ocrEncoding = 4,
  ocrRequest = 5,
  ocrResult = 6,
};

constexpr int OcrMaxPolls = 10;
constexpr int OcrPollSleepMs = 1000;

// The account's client credentials (the app id is sent in no request).
struct OcrAccount {
  std::string apiKey;
  std::string secretKey;
  std::string appId;
};

class OcrThread : public platform::TThread {
 public:
  // The poll pause; tests pass their own to count and skip the waits.
  using Sleeper = std::function<void(int ms)>;

  // Created suspended. client: borrowed, outlives the thread. receiver: the
  // window that gets WM_OCR_RESULT.
  OcrThread(platform::THttpClient* client, HWND receiver, OcrAccount account,
            Sleeper sleeper = {});
  ~OcrThread() override;

  // The window's side; GUI thread. SetJob only while the thread is parked.
  void SetJob(const std::string& imagePath, int mode);
  void RequestStop() { stopRequested.store(true); }
  bool IsStopRequested() const { return stopRequested.load(); }
  int GetErrorCode() const { return errorCode.load(); }
  // The reply of the last job when it succeeded, else "0" (no result). Read
  // while the thread waits in its send of WM_OCR_RESULT.
  std::string GetResultText() const;

  // The server's replies, as the job reads them. Any thread.
  // Parsed table-request reply: the request id, or "" for a reply of the
  // wrong shape.
  static std::string ParseRequestId(const std::string& reply);
  // Poll reply: 1 finished (ret_code 3), 0 not yet, -1 wrong shape.
  static int ParsePollReply(const std::string& reply);

 protected:
  void Execute() override;

 private:
  void RunJob();
  void NotifyForm();

  platform::THttpClient* client;  // borrowed
  HWND receiver;
  const OcrAccount account;
  Sleeper sleeper;
  // Written by the GUI thread while the thread is parked.
  std::string imagePath;
  int jobMode = OcrModeGeneral;
  // Written by the thread before its send, read by the window during it.
  std::string resultText;
  std::atomic<bool> succeeded{false};
  std::atomic<bool> stopRequested{false};  // set by the window at any time
  std::atomic<int> errorCode{ocrOk};
};
