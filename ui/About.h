#pragma once
// TFormAbout: the product information window. Each showing checks the update
// server's folder for a newer version; a newer one is downloaded at once, the
// user is asked whether to quit and install, and the installer runs only when
// its signature verifies against the maker's public key installed beside the
// program. Created once at start-up and reused; its status texts are fixed
// Simplified Chinese. Modal results: mrOk closed, mrCancel installer started
// (the caller then closes the main window). GUI thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/messages/Messages.h"
#include "ui/Modalform.h"
#include "ui/Updatecheckthread.h"
#include "ui/Updatethread.h"

class QLabel;
class QTimer;

namespace platform {
class THttpClient;
}

// Where the update files lie on the update server.
constexpr char kUpdateFolder[] = "/Download/Software/VARAdavode3_usb";
constexpr char kVersionFile[] = "ver.txt";
constexpr char kInstallerFile[] = "setup.txt";
constexpr char kInstallerProgram[] = "setup.exe";
constexpr char kInstallerSignatureFile[] = "setup.sig";
// The maker's Ed25519 public key (PEM), installed beside the program.
constexpr char kUpdateKeyFile[] = "update_key.pem";
// System.ini: the update server's address ("https://host[:port]"); no
// default is written, and without one every check fails as a busy server.
constexpr char kUpdateSection[] = "Update";
constexpr char kUpdateServerKey[] = "Server";

// Tries of one version check before the server counts as busy.
constexpr int kVersionTries = 4;
// Time-outs of the update requests: setting up the connection, and the
// longest silence while a reply comes in.
constexpr int kUpdateConnectTimeoutMs = 15000;
constexpr int kUpdateReadTimeoutMs = 30000;

class TFormAbout : public TModalForm, public MessageWindow {
  Q_OBJECT
 public:
  // exeDir: where the public key lies (empty: the program's folder);
  // dataDir: where System.ini and "temp" lie (empty: the program's data folder).
  explicit TFormAbout(QWidget* owner = nullptr, const std::string& exeDir = {},
                      const std::string& dataDir = {});
  ~TFormAbout() override;

  void Dispatch(TMessage& message) override;

  void FormShow();
  void FormClose();
  void PaintBoxConfirmClick();
  void WMVersionChecked(TMessage& message);
  void WMDownloadDone(TMessage& message);
  void WMDownloadFailed(TMessage& message);
  // One tick of the progress dots (every second; tests call it in place of
  // the clock).
  void TimerUpdatingTimer();

  // Trusted roots of the update requests ("" = the system's). Tests set
  // their own CA; takes effect at the next showing.
  void SetCaFile(const std::string& path) { caFile_ = path; }
  // The update folder's temporary folder ("temp" in the data folder).
  std::string TempDir() const { return dataDir_ + "/temp"; }

  QLabel* ImageAbout = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelCheckUpdate = nullptr;
  QLabel* LabelUpdate1 = nullptr;
  QLabel* LabelUpdate2 = nullptr;
  QLabel* LabelOk = nullptr;
  QWidget* PaintBoxConfirm = nullptr;
  QWidget* PaintBoxCheckUpdate = nullptr;
  QTimer* TimerUpdating = nullptr;

  int versionTries = 0;
  int dotCount = 0;
  QString updateLabelText;

  // Esc closes as the bottom strip does.
  void reject() override { done(mrOk); }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  std::string ServerAddress() const;
  std::string FolderUrl() const;
  void StartVersionCheck();
  void ShowStatus(const QString& text);
  void Install();
  // Joins the threads that are not reporting right now; the one whose report
  // is being handled is joined later (it ends as soon as its send returns).
  void JoinIdleThreads();

  std::string exeDir_;
  std::string dataDir_;
  std::string caFile_;
  // Shared with the threads, so a thread still ending keeps its client.
  std::shared_ptr<platform::THttpClient> IdHTTP1;
  // The running threads (the globals of the design), and those that have
  // reported and are ending; all joined before the client goes.
  std::unique_ptr<UpdateCheckThread> updateCheckThread;
  std::unique_ptr<UpdateThread> updateThread;
  std::vector<std::unique_ptr<platform::TThread>> ending_;
  // Threads whose report to this window is being handled (innermost last).
  std::vector<platform::TThread*> reporting_;
  bool showing_ = false;  // between FormShow and FormClose

  // Marks the sender of the report being handled: moved to ending_, and not
  // joined until its handler has returned.
  class ReportScope {
   public:
    ReportScope(TFormAbout& form, std::unique_ptr<platform::TThread> sender);
    ~ReportScope();

   private:
    TFormAbout& form_;
    platform::TThread* sender_;
  };
};

// Starts a program with the single argument " ", not waiting for it. False
// when it could not be started.
bool RunProgram(const std::string& path);

// The text a version code shows: major.minor.patch, bits 8 to 15 left out.
std::string VersionText(int code);

extern TFormAbout* FormAbout;
