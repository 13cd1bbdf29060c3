/*
 * Fetches an installer and then its signature into memory, and touches the disk only once both
 * requests are over. The two requests share one client, so the reply cap is set anew before each.
 * Termination is checked between these steps but no longer once writing starts, so from there a
 * result message is sent.
 */
#include "ui/Updatethread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/http/Http.h"
#include "platform/paths/Paths.h"

bool WriteFileReplacing(const std::string& path, const std::string& data) {
  const std::string native = platform::NativePath(path);
  const auto slash = native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : native.substr(0, slash);
  // Created in the target's own directory, because rename() cannot move a file across file
  // systems.
  const std::string part = platform::CreateUniqueFile(dir, ".part-", "");
  if (part.empty()) return false;
  bool ok = false;
  const int fd = open(part.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) {
    std::size_t done = 0;
    ok = true;
    // write() may take less than asked: if it takes 6 of 10 bytes, done becomes 6 and the next
    // pass sends the last 4.
    while (done < data.size()) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // close() can report a late write error, so it counts before the rename.
    if (close(fd) != 0) ok = false;
  }
  if (ok) ok = std::rename(part.c_str(), native.c_str()) == 0;
  if (!ok) std::remove(part.c_str());
  return ok;
}

UpdateThread::UpdateThread(std::shared_ptr<platform::THttpClient> client, UpdateDownload download, HWND window)
    : client_(std::move(client)), download_(std::move(download)), window_(window) {
  Resume();
}

// Stopping here comes before the members Execute() uses are destroyed.
UpdateThread::~UpdateThread() { Stop(); }

void UpdateThread::Execute() {
  if (Terminated()) return;
  const std::string installerPath = download_.folder + "/" + download_.fileName;
  const std::string signaturePath = download_.folder + "/" + download_.signatureName;

  client_->SetReplyCap(kMaxInstallerBytes);
  std::string installer;
  const bool got = client_->Get(download_.url, &installer, false) && client_->LastStatus() == 200;
  if (Terminated()) return;
  if (!got) {
    SendMessage(window_, WM_DOWNLOAD_FAILED, 0, 0);
    return;
  }
  // A missing signature is not a failed download: the installer is then
  // refused when it is about to run.
  client_->SetReplyCap(kMaxSignatureReplyBytes);
  std::string signature;
  const bool signed_ =
      client_->Get(download_.signatureUrl, &signature, false) && client_->LastStatus() == 200;
  if (Terminated()) return;

  bool written = platform::EnsurePrivateDir(download_.folder);
  // A signature left from an earlier download must never stand for this one.
  std::remove(platform::NativePath(signaturePath).c_str());
  written = written && WriteFileReplacing(installerPath, installer);
  // Without a signature, written stays true and WM_DOWNLOAD_DONE is still sent.
  if (written && signed_) written = WriteFileReplacing(signaturePath, signature);
  SendMessage(window_, written ? WM_DOWNLOAD_DONE : WM_DOWNLOAD_FAILED, 0, 0);
}
