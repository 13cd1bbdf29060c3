#pragma once
// UpdateThread: downloads the installer and its signature into the update's
// temporary folder. Runs at once when created and reports to the About window
// with WM_DOWNLOAD_DONE or WM_DOWNLOAD_FAILED; told to terminate while the
// download runs, it drops what it got and reports nothing.
#include <memory>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

namespace platform {
class THttpClient;
}

constexpr UINT WM_DOWNLOAD_DONE = WM_USER + 11;    // 1035
constexpr UINT WM_DOWNLOAD_FAILED = WM_USER + 12;  // 1036

// The largest installer accepted.
constexpr std::size_t kMaxInstallerBytes = 64u * 1024u * 1024u;
// A signature file is 64 bytes; anything much longer is not one.
constexpr std::size_t kMaxSignatureReplyBytes = 4096;

struct UpdateDownload {
  std::string folder;         // where the files go: a private folder of this user
  std::string fileName;       // the installer's name there ("setup.txt")
  std::string url;            // the installer's address
  std::string signatureName;  // the signature's name there ("setup.sig")
  std::string signatureUrl;   // its address
};

class UpdateThread : public platform::TThread {
 public:
  // client: the About window's, shared.
  UpdateThread(std::shared_ptr<platform::THttpClient> client, UpdateDownload download, HWND window);
  ~UpdateThread() override;

 protected:
  void Execute() override;

 private:
  std::shared_ptr<platform::THttpClient> client_;
  const UpdateDownload download_;
  const HWND window_;
};

// Writes data to path, replacing a file of that name only once the new one is
// complete (mode 0600). False when it could not be written.
bool WriteFileReplacing(const std::string& path, const std::string& data);
