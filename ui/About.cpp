/*
 * Shows the product window and runs the update from version check to installer start. Showing it
 * makes a fresh HTTP client and a check thread; the threads report by message, and Dispatch passes
 * each report to its handler, which starts the next step: retry, download, question, install.
 * Closing clears showing_, tells the threads to end, shuts the client down and only then joins. A
 * thread whose report is still being handled cannot be joined, so ReportScope parks it in ending_
 * and lists it in reporting_ until the handler returns.
 */
#include "ui/About.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/http/Http.h"
#include "platform/inifile/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/shell/Shell.h"
#include "platform/signature/Signature.h"
#include "ui/Languages.h"
#include "ui/Msgdialog.h"
#include "ui/Scale.h"
#include "ui/Temp.h"

TFormAbout* FormAbout = nullptr;

namespace {

constexpr char kAboutPicture[] = "images\\about_back.png";
constexpr char kAccept[] = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";
constexpr int kDotsMax = 5;

const char* const kTextChecking = "正在检测新版本...";
const char* const kTextBusy = "服务器正忙，请稍后再试...";
const char* const kTextLatest = "当前为最新版本";
const char* const kTextFailed = "更新失败，请检查网络!";
const char* const kTextPreparing = "准备安装...";
const char* const kTextMayTakeTime = "此过程可能需要一点时间";
const char* const kTextQuestion = "更新程序需要您确定后退出软件";
const char* const kTextQuestionCaption = "更新";

// The client is shared, so whichever of the form and its threads lets go last frees it.
std::shared_ptr<platform::THttpClient> MakeClient(const std::string& caFile) {
  auto client = std::make_shared<platform::THttpClient>();
  // The client keeps no cookies between clients and none is sent on a first
  // request; a fresh client per showing keeps the update requests cookie-free.
  client->SetAccept(kAccept);
  client->SetUserAgent(kUserAgent);
  client->SetConnectTimeout(kUpdateConnectTimeoutMs);
  client->SetReadTimeout(kUpdateReadTimeoutMs);
  if (!caFile.empty()) client->SetCaFile(caFile);
  return client;
}

}  // namespace

std::string VersionText(int code) {
  // Unsigned, so the shifts bring in zeros even for a code with its top bit set. 0x03040001 gives
  // 3, 4 and 1, shown as "3.4.1".
  const auto u = static_cast<std::uint32_t>(code);
  return std::to_string((u >> 24) & 0xFF) + "." + std::to_string((u >> 16) & 0xFF) + "." +
         std::to_string(u & 0xFF);
}

bool RunProgram(const std::string& path) { return platform::StartProgram(path, {" "}) > 0; }

// dataDir_ may be derived from exeDir_, which works because exeDir_ is declared first in the class
// and so is initialised first.
TFormAbout::TFormAbout(QWidget* owner, const std::string& exeDir, const std::string& dataDir)
    : TModalForm(owner, 640, 448, false),
      MessageWindow("TFormAbout", std::string(), false),
      exeDir_(exeDir.empty() ? platform::ExeDir() : exeDir),
      dataDir_(dataDir.empty() ? platform::DataDirFor(exeDir_) : dataDir) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  FormCreate();
}

TFormAbout::~TFormAbout() {
  // Reports still on their way are answered with 0 from here on.
  UnregisterWindow();
  TimerUpdating->stop();
  // Shutting the client down before letting go of the threads cuts a running request short, so the
  // destructor need not wait for its time-out.
  if (IdHTTP1) IdHTTP1->Shutdown();
  updateCheckThread.reset();
  updateThread.reset();
  ending_.clear();
}

void TFormAbout::FormCreate() {
  setFont(DialogFont(16, true));
  ImageAbout = new QLabel(this);
  ImageAbout->setGeometry(0, 0, 640, 448);
  ImageAbout->setScaledContents(true);

  LabelVersion = MakeLabel(this, 136, 160, 345, 28, 19, true);
  LabelVersion->setAlignment(Qt::AlignCenter);
  LabelVersion->setStyleSheet("color: white; background: transparent;");
  // This number is written out here, while the update check compares with GetAppVersionCode(); a
  // new release has to change both.
  LabelVersion->setText(UiText(LanguageTexts::AppTitle) + " v" + "3" + "." + "4" + "." + "1");

  const QString dark = "color: rgb(48, 56, 78); background: transparent;";
  LabelCheckUpdate = MakeLabel(this, 264, 332, 360, 28, 20, true);
  LabelCheckUpdate->setStyleSheet(dark);
  LabelUpdate1 = MakeLabel(this, 263, 318, 370, 26, 19, true);
  LabelUpdate1->setStyleSheet(dark);
  LabelUpdate1->hide();
  LabelUpdate2 = MakeLabel(this, 263, 346, 370, 24, 16, false);
  LabelUpdate2->setStyleSheet("color: rgb(120, 128, 146); background: transparent;");
  LabelUpdate2->setText(QString::fromUtf8(kTextMayTakeTime));
  LabelUpdate2->hide();

  PaintBoxCheckUpdate = new QWidget(this);
  PaintBoxCheckUpdate->setGeometry(240, 310, 400, 70);
  PaintBoxCheckUpdate->setAttribute(Qt::WA_TransparentForMouseEvents);

  PaintBoxConfirm = new QWidget(this);
  PaintBoxConfirm->setGeometry(0, 448 - 51, 640, 51);
  PaintBoxConfirm->setCursor(Qt::PointingHandCursor);
  // A plain QWidget has no clicked signal, so eventFilter turns a left-button release on the strip
  // into a click.
  PaintBoxConfirm->installEventFilter(this);
  LabelOk = MakeLabel(this, 0, 448 - 51, 640, 51, 19, true);
  LabelOk->setAlignment(Qt::AlignCenter);
  LabelOk->setStyleSheet("color: rgb(50, 50, 255); background: transparent;");
  LabelOk->setText(QString::fromUtf8("确定"));
  // The caption lies over the strip; a click on it is the strip's.
  LabelOk->setAttribute(Qt::WA_TransparentForMouseEvents);
  PaintBoxConfirm->raise();

  TimerUpdating = new QTimer(this);
  // Only the interval is set here; the ticks start with a download in WMVersionChecked.
  TimerUpdating->setInterval(1000);
  connect(TimerUpdating, &QTimer::timeout, this, [this] { TimerUpdatingTimer(); });

  FinishCreate();
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBoxConfirm && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    PaintBoxConfirmClick();
    return true;
  }
  return TModalForm::eventFilter(watched, event);
}

void TFormAbout::showEvent(QShowEvent* event) {
  // The window is built at every start and rarely opened: its picture is
  // read when it is first shown.
  if (ImageAbout->pixmap().isNull())
    ImageAbout->setPixmap(QPixmap(QString::fromStdString(platform::NativePath(kAboutPicture))));
  TModalForm::showEvent(event);
  // A show event can come again while the window is already in use; the flag keeps that from
  // starting a second check.
  if (!showing_) FormShow();
}

// The strip, Esc, a declined question and a started installer all end here, so FormClose runs
// before the modal result is set.
void TFormAbout::done(int result) {
  FormClose();
  TModalForm::done(result);
}

void TFormAbout::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_VERSION_CHECKED: WMVersionChecked(message); break;
    case WM_DOWNLOAD_DONE: WMDownloadDone(message); break;
    case WM_DOWNLOAD_FAILED: WMDownloadFailed(message); break;
    default: MessageWindow::Dispatch(message);
  }
}

// Reads the settings file anew on each call, so a changed address counts from the next request.
// Trailing slashes go because kUpdateFolder begins with one: "host//" becomes "host". A missing
// entry or an exception gives an empty text.
std::string TFormAbout::ServerAddress() const {
  try {
    platform::TIniFile ini(dataDir_ + "/" + platform::SettingsFileName);
    std::string server = ini.ReadString(kUpdateSection, kUpdateServerKey, "");
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server;
  } catch (...) {
    return {};
  }
}

std::string TFormAbout::FolderUrl() const {
  const std::string server = ServerAddress();
  // No server must stay an empty text; otherwise the folder alone would look like an address.
  return server.empty() ? std::string() : server + kUpdateFolder;
}

void TFormAbout::FormShow() {
  showing_ = true;
  // Clears away threads that the last close had to leave because their report was still being
  // handled.
  JoinIdleThreads();
  // A client shut down by the last close fails every request: each showing
  // gets a fresh one; a thread still ending keeps the old one alive.
  IdHTTP1 = MakeClient(caFile_);
  ShowStatus(QString::fromUtf8(kTextChecking));
  LabelUpdate1->hide();
  LabelUpdate2->hide();
  versionTries = 0;
  StartVersionCheck();
}

void TFormAbout::StartVersionCheck() {
  // Normally empty by now: ReportScope has taken the thread before a retry, JoinIdleThreads before
  // a showing. One still here is parked, because assigning over it would destroy it.
  if (updateCheckThread) ending_.push_back(std::move(updateCheckThread));
  const std::string folder = FolderUrl();
  updateCheckThread = std::make_unique<UpdateCheckThread>(
      IdHTTP1, folder.empty() ? std::string() : folder + "/" + kVersionFile, Handle());
}

void TFormAbout::ShowStatus(const QString& text) {
  LabelCheckUpdate->setText(text);
  LabelCheckUpdate->show();
}

void TFormAbout::WMVersionChecked(TMessage& message) {
  // The reporting thread ends once this returns.
  ReportScope report(*this, std::move(updateCheckThread));
  // A report may still arrive while closing joins the threads; it must not touch the labels or
  // start anything.
  if (!showing_) return;
  const int v = static_cast<int>(static_cast<std::intptr_t>(message.WParam));
  if (v == 0) {
    // FormShow sets the count to 0. With kVersionTries at 4, failures one to three start another
    // check and the fourth shows the busy text.
    ++versionTries;
    if (versionTries < kVersionTries) StartVersionCheck();
    else ShowStatus(QString::fromUtf8(kTextBusy));
    return;
  }
  // The major number is in the top byte, so comparing whole codes compares versions: 0x03040002 is
  // newer than 0x03040001.
  if (v <= GetAppVersionCode()) {
    ShowStatus(QString::fromUtf8(kTextLatest));
    return;
  }
  LabelCheckUpdate->hide();
  updateLabelText = QString::fromUtf8("发现新版本v") + QString::fromStdString(VersionText(v)) +
                    QString::fromUtf8(", 正在更新.");
  dotCount = 0;
  LabelUpdate1->setText(updateLabelText);
  LabelUpdate1->show();
  LabelUpdate2->show();
  const std::string folder = FolderUrl();
  // The installer is fetched under its harmless-looking download name kInstallerFile; Install
  // gives it the program name.
  UpdateDownload download{TempDir(), kInstallerFile, folder + "/" + kInstallerFile,
                          kInstallerSignatureFile, folder + "/" + kInstallerSignatureFile};
  updateThread = std::make_unique<UpdateThread>(IdHTTP1, std::move(download), Handle());
  TimerUpdating->start();
}

void TFormAbout::TimerUpdatingTimer() {
  // Counts 1 to 5 and then back to 0, so the text grows to five dots and starts again bare. It is
  // rebuilt from updateLabelText each time, so dots do not pile up.
  dotCount = dotCount + 1;
  if (dotCount > kDotsMax) dotCount = 0;
  LabelUpdate1->setText(updateLabelText + QString(dotCount, QChar('.')));
}

void TFormAbout::WMDownloadFailed(TMessage&) {
  ReportScope report(*this, std::move(updateThread));
  TimerUpdating->stop();
  ShowStatus(QString::fromUtf8(kTextFailed));
  LabelUpdate1->hide();
  LabelUpdate2->hide();
}

void TFormAbout::WMDownloadDone(TMessage&) {
  ReportScope report(*this, std::move(updateThread));
  if (!showing_) return;  // closed meanwhile: nobody is asked anything
  TimerUpdating->stop();
  ShowStatus(QString::fromUtf8(kTextPreparing));
  LabelUpdate1->hide();
  LabelUpdate2->hide();
  // Draws the new status at once, before the question comes up.
  repaint();
  // Without a message dialog the answer is no, so nothing is installed unless the user agreed.
  const int answer = FormMsgDialog ? FormMsgDialog->Show(kTextQuestion, kTextQuestionCaption,
                                                         mdtYesNo)
                                   : IDNO;
  // The window may have been closed while the question was open, so the flag is checked a second
  // time.
  if (!showing_) return;
  if (answer != IDYES) {
    // This closes the form from inside a thread's report. JoinIdleThreads skips that thread
    // because the ReportScope above is still alive.
    done(mrOk);
    return;
  }
  Install();
}

// Each step runs only if the ones before it succeeded: private folder, rename, signature check,
// execute permission, start. On a failure the program and its signature are removed and the window
// stays open with the failure text.
void TFormAbout::Install() {
  const std::string folder = platform::NativePath(TempDir());
  const std::string downloaded = folder + "/" + kInstallerFile;
  const std::string program = folder + "/" + kInstallerProgram;
  const std::string signature = folder + "/" + kInstallerSignatureFile;
  // A program left by an earlier update goes first, so a failed rename cannot leave it under this
  // name.
  std::remove(program.c_str());
  bool ok = platform::EnsurePrivateDir(folder) &&
            std::rename(downloaded.c_str(), program.c_str()) == 0;
  // Only what the maker signed runs; anything else is removed at once.
  ok = ok && platform::VerifyEd25519File(program, signature,
                                         exeDir_ + "/" + kUpdateKeyFile);
  // The execute permission comes after the signature check, so an unverified file never receives
  // it here.
  ok = ok && chmod(program.c_str(), 0700) == 0;
  ok = ok && RunProgram(program);
  if (!ok) {
    std::remove(program.c_str());
    std::remove(signature.c_str());
    ShowStatus(QString::fromUtf8(kTextFailed));
    return;
  }
  done(mrCancel);
}

void TFormAbout::PaintBoxConfirmClick() { done(mrOk); }

void TFormAbout::FormClose() {
  // Makes a second close harmless.
  if (!showing_) return;
  // Cleared before the join below, because the join can still run handlers and they return early
  // on this flag.
  showing_ = false;
  TimerUpdating->stop();
  // The threads are told to end before the shutdown makes their requests fail, so that failure is
  // not reported as one of the server's.
  if (updateThread) updateThread->Terminate();
  if (updateCheckThread) updateCheckThread->Terminate();
  // Cuts a running request short; the threads then end without a report.
  if (IdHTTP1) IdHTTP1->Shutdown();
  JoinIdleThreads();
}

void TFormAbout::JoinIdleThreads() {
  if (updateCheckThread) ending_.push_back(std::move(updateCheckThread));
  if (updateThread) ending_.push_back(std::move(updateThread));
  // A join serves the sends of the threads it waits for, and their handlers
  // may add to ending_: take the joinable ones out first, then join them.
  for (;;) {
    // Each pass takes the joinable threads out of ending_ and joins them, then looks again for new
    // ones. With one idle and one reporting thread, the first pass joins the idle one and the
    // second finds nothing and returns.
    std::vector<std::unique_ptr<platform::TThread>> join;
    for (auto it = ending_.begin(); it != ending_.end();) {
      // A thread inside its report to this window ends only after the
      // handler returns; joining it now would wait for ourselves.
      if (std::find(reporting_.begin(), reporting_.end(), it->get()) != reporting_.end()) {
        ++it;
        continue;
      }
      join.push_back(std::move(*it));
      it = ending_.erase(it);
    }
    if (join.empty()) return;
    for (auto& t : join) t->Stop();
  }
}

TFormAbout::ReportScope::ReportScope(TFormAbout& form, std::unique_ptr<platform::TThread> sender)
    : form_(form), sender_(sender.get()) {
  if (!sender) return;
  // The raw pointer serves only for comparison; ownership goes to ending_, where the thread waits
  // for a later JoinIdleThreads.
  form_.reporting_.push_back(sender_);
  form_.ending_.push_back(std::move(sender));
}

TFormAbout::ReportScope::~ReportScope() {
  // Without a sender nothing was listed, and erasing the end iterator that find would return is
  // not allowed.
  if (!sender_) return;
  auto& r = form_.reporting_;
  r.erase(std::find(r.begin(), r.end(), sender_));
}
