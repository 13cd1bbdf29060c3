#include "ui/Updatecheckthread.h"

#include <cstdint>

#include "platform/http/Http.h"
#include "platform/sysutils/StrToInt.h"

int ParseVersionCode(const std::string& body) {
  if (body.size() > kMaxVersionReplyBytes) return 0;
  std::string text = body;
  // A file saved by an editor ends with a line end; it is no part of the number.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  try {
    return platform::StrToInt(text);
  } catch (const platform::EConvertError&) {
    return 0;
  }
}

UpdateCheckThread::UpdateCheckThread(std::shared_ptr<platform::THttpClient> client, std::string url, HWND window)
    : client_(std::move(client)), url_(std::move(url)), window_(window) {
  Resume();
}

UpdateCheckThread::~UpdateCheckThread() { Stop(); }

void UpdateCheckThread::Execute() {
  if (Terminated()) return;
  int code = 0;
  if (!url_.empty()) {
    client_->SetReplyCap(kMaxVersionReplyBytes);
    std::string body;
    if (client_->Get(url_, &body, false) && client_->LastStatus() == 200) code = ParseVersionCode(body);
  }
  // A window that stopped the check meanwhile hears nothing.
  if (Terminated()) return;
  // The code travels as the message's wParam, sign and all.
  SendMessage(window_, WM_VERSION_CHECKED,
              static_cast<WPARAM>(static_cast<std::intptr_t>(code)), 0);
}
