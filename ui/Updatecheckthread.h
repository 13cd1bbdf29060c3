#pragma once
// UpdateCheckThread: one try at reading the published version code. Runs at
// once when created, sends WM_VERSION_CHECKED to the About window with the
// code (0 when the try failed) and ends.
#include <memory>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

namespace platform {
class THttpClient;
}

constexpr UINT WM_VERSION_CHECKED = WM_USER + 10;  // 1034; wParam = published code, 0 = failure

// A version reply longer than this is no version file: the try fails.
constexpr std::size_t kMaxVersionReplyBytes = 999;

class UpdateCheckThread : public platform::TThread {
 public:
  // client: the About window's, shared; url: the
  // version file ("" = no update server set: the try fails at once).
  UpdateCheckThread(std::shared_ptr<platform::THttpClient> client, std::string url, HWND window);
  ~UpdateCheckThread() override;

 protected:
  void Execute() override;

 private:
  std::shared_ptr<platform::THttpClient> client_;
  const std::string url_;
  const HWND window_;
};

// The version code a version file's body holds, or 0 when it holds no
// decimal 32-bit integer (line ends after the number are allowed).
int ParseVersionCode(const std::string& body);
