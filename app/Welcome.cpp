/*
 * Runs the start-up splash, which waits for a camera while the connect threads search. FormCreate
 * publishes both threads in globals and wakes the USB one; its report arrives through Dispatch and
 * only sets a flag, which the timer tick reads to end the wait. The splash's own endings meet in
 * done(), which saves the camera type once. After ok the threads stay in the globals for the next
 * owner, while the timeout and the Wi-Fi assistant free them first, because a retry builds a new
 * splash with new threads.
 */
#include "app/Welcome.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include "app/Selfcheck.h"
#include "ui/Languages.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"
#include "liveview/Maincamconnectthread.h"
#include "liveview/Wificonnectthread.h"
#include "camera/Wifilist.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/inifile/IniFile.h"
#include "platform/paths/Paths.h"
#include "ui/Connecterror.h"
#include "ui/Modalform.h"

namespace {

constexpr int kClientWidth = 640, kClientHeight = 360;
constexpr int kTickMs = 100;
constexpr int kMinimumTicks = 10;   // the splash stays at least a second
constexpr int kMaximumTicks = 180;  // 18 s without a camera
constexpr char kSplashPicture[] = "images\\welcome_common.png";

QPixmap Picture(const char* relative) {
  return QPixmap(QString::fromStdString(platform::NativePath(relative)));
}

}  // namespace

TFormWelcome::TFormWelcome(QWidget* owner, const std::string& dataDir)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      MessageWindow("TFormWelcome", std::string()),
      DataDir(dataDir.empty() ? platform::DataDir() : dataDir) {
  setFont(DialogFont(16, false));
  resize(kClientWidth, kClientHeight);
  ImageLogo = new QLabel(this);
  ImageLogo->setGeometry(0, 0, kClientWidth, kClientHeight);
  ImageLogo->setScaledContents(true);
  ImageChangeWifi = new QLabel(this);
  ImageChangeWifi->setGeometry(573, 163, 67, 53);
  ImageChangeWifi->setScaledContents(true);
  ImageChangeWifiSel = new QLabel(this);
  ImageChangeWifiSel->setGeometry(573, 163, 67, 53);
  ImageChangeWifiSel->setScaledContents(true);
  ImageChangeWifiSel->hide();
  LabelChangeWifi = MakeLabel(this, 586, 174, 50, 30, 12, false);
  LabelChangeWifi->setStyleSheet("color: white; background: transparent;");
  LabelTitle = MakeLabel(this, 160, 86, 321, 43, 29, false);
  LabelTitle->setFont([] {
    QFont f("WenQuanYi Micro Hei");
    f.setPixelSize(29);
    return f;
  }());
  LabelTitle->setAlignment(Qt::AlignCenter);
  LabelTitle->setAttribute(Qt::WA_TranslucentBackground);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(0, 328, kClientWidth, 32);
  // The bar's value doubles as the tick counter: 180 ticks of 100 ms are the 18 seconds after
  // which the wait gives up.
  ProgressBar1->setRange(0, kMaximumTicks);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setStyleSheet(
      "QProgressBar { border: none; background: rgb(214, 226, 242); }"
      "QProgressBar::chunk { background: rgb(50, 50, 255); }");
  TimerWaiting = new QTimer(this);
  TimerWaiting->setInterval(kTickMs);
  connect(TimerWaiting, &QTimer::timeout, this, &TFormWelcome::TimerWaitingTimer);
  // The title and the change-Wi-Fi button take clicks and presses.
  for (QLabel* control : {ImageChangeWifi, LabelChangeWifi, LabelTitle})
    control->installEventFilter(this);
  FormCreate();
}

TFormWelcome::~TFormWelcome() {
  UnregisterWindow();
  TimerWaiting->stop();
}

void TFormWelcome::FormCreate() {
  ScaleForm(this);
  // Fixed only after ScaleForm, so the locked size is the scaled one.
  setFixedSize(size());
  if (IsWindows10OrLater()) {
    new TouchPointerFilter(this);
    new TouchPointerFilter(LabelTitle);
  }
  ImageLogo->setPixmap(Picture(kSplashPicture));
  ImageChangeWifi->hide();
  LabelChangeWifi->hide();
  ProgressBar1->setValue(0);
  LabelChangeWifi->setText(UiText(LanguageTexts::ChangeWiFi).replace("\r\n", "\n"));
  LabelTitle->setStyleSheet("color: rgb(50, 50, 255); background: transparent;");
  LabelTitle->setText(UiText(LanguageTexts::RavenorOrbivue67));

  // Reports go to this window until the main window takes the threads over.
  auto* usb = new MainCamConnectThread(true);
  // The target window is set before the thread is resumed and published, so its first report
  // already has a receiver.
  usb->SetNotifyWindow(Handle());
  mainCamConnectThread.store(usb);
  auto* wifi = new WifiConnectThread(true);
  wifi->SetNotifyWindow(Handle());
  wifiConnectThread.store(wifi);
  // Only the USB camera can end the splash: the Wi-Fi connect thread stays
  // parked until the Wi-Fi frame thread first wakes it.
  usb->Resume();
}

void TFormWelcome::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnScreen(this);
  // Started on show rather than in the constructor, so the minimum and maximum times count from
  // when the splash appears.
  TimerWaiting->start();
  raise();
  activateWindow();
}

void TFormWelcome::Dispatch(TMessage& message) {
  if (message.Msg == WM_CAMERA_FOUND) WMCameraFound(message);
  else MessageWindow::Dispatch(message);
}

void TFormWelcome::WMCameraFound(TMessage& message) {
  // The first report wins; later ones change neither the type nor the flag. The window is not
  // closed here, so a camera found at tick 3 still leaves the splash up until tick 10.
  if (CameraReported) return;
  ReportedCameraType = static_cast<int>(message.WParam);
  CameraReported = true;
}

// The camera is checked before the time limit, so a report that is in by tick 180 still ends with
// ok instead of the error dialog.
void TFormWelcome::TimerWaitingTimer() {
  ProgressBar1->setValue(ProgressBar1->value() + 1);
  if (ProgressBar1->value() >= kMinimumTicks && CameraReported) {
    TimerWaiting->stop();
    done(kSplashOk);
    return;
  }
  if (ProgressBar1->value() < ProgressBar1->maximum()) return;
  // Stopped before the dialog opens: a modal dialog keeps handling events, and further ticks would
  // come back here and open another one.
  TimerWaiting->stop();
  StopConnectThreads();
  int r;
  {
    // The inner scope destroys the dialog before the wizard may open or the splash ends.
    TFormConnectError dialog;
    r = platform::ShowModal(&dialog);
  }
  // The fault check is offered in Simplified Chinese only; the self-check
  // wizard it leads to ends the program start as well.
  if (r == mrFaultCheck && GetLanguage() == ulSimplifiedChinese) RunSelfCheckWizard();
  done(r == mrRetry ? kSplashRetry : kSplashCancel);
}

// Threads and timer are stopped first, so the wait cannot run out behind the assistant. Anything
// but mrOk from the assistant cancels the whole program start, as the wait is not taken up again.
void TFormWelcome::ImageChangeWifiClick() {
  StopConnectThreads();
  TimerWaiting->stop();
  int r;
  {
    TFormWifiList assistant;
    assistant.SetIniPath(DataDir + "/" + platform::SettingsFileName);
    r = platform::ShowModal(&assistant);
  }
  // A bound camera hotspot: start again, with connect threads that read it.
  done(r == mrOk ? kSplashRetry : kSplashCancel);
}

// Each global is cleared before its thread is deleted, so a later load finds null instead of a
// freed object. A thread that is already suspended is not asked again, and null globals are
// skipped, which makes a second call harmless.
void TFormWelcome::StopConnectThreads() {
  if (MainCamConnectThread* t = mainCamConnectThread.load()) {
    if (!t->Suspended()) t->RequestSuspend();
    mainCamConnectThread.store(nullptr);
    delete t;
  }
  if (WifiConnectThread* t = wifiConnectThread.load()) {
    if (!t->Suspended()) t->RequestSuspend();
    wifiConnectThread.store(nullptr);
    delete t;
  }
}

// Writes 0 when no camera was reported. The catch also keeps exceptions from passing through Qt's
// event handling, from which this runs.
void TFormWelcome::SaveCameraType() {
  try {
    platform::TIniFile ini(DataDir + "/" + platform::SettingsFileName);
    ini.WriteInteger("System", "CameraType", ReportedCameraType);
  } catch (...) {
    // A settings file that cannot be written is not reported here.
  }
}

void TFormWelcome::FormClose() {
  // A window close gets here twice: closeEvent calls this, then QDialog::closeEvent can call
  // reject(), which goes through done(). The flag keeps it to one write.
  if (closed_) return;
  closed_ = true;
  SaveCameraType();
}

void TFormWelcome::done(int result) {
  TimerWaiting->stop();
  FormClose();
  QDialog::done(result);
}

// QDialog's own reject would end with 0, which RunSplashLoop would take for ok, since it tests
// only for cancel and retry.
void TFormWelcome::reject() { done(kSplashCancel); }

void TFormWelcome::keyPressEvent(QKeyEvent* event) {
  // No cancel button: Esc does not end the program start.
  if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
}

void TFormWelcome::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

// A click counts on release, with the left button and still inside the label, so dragging off
// cancels it. The title opens the Wi-Fi assistant too, even while the button is hidden; the
// pressed picture then stays hidden as well.
bool TFormWelcome::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      ImageChangeWifiSel->setVisible(ImageChangeWifi->isVisible());
      return true;
    case QEvent::MouseButtonRelease: {
      ImageChangeWifiSel->hide();
      auto* w = static_cast<QWidget*>(watched);
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint()))
        ImageChangeWifiClick();
      return true;
    }
    default: return QDialog::eventFilter(watched, event);
  }
}

// The result is kept outside the inner scope so that the old splash is destroyed before the next
// one is built. After false, connect threads may still be in the globals, and the caller has to
// free them.
bool RunSplashLoop(const std::string& dataDir) {
  for (;;) {
    int result;
    {
      TFormWelcome splash(nullptr, dataDir);
      result = platform::ShowModal(&splash);
    }
    if (result == kSplashCancel) return false;
    if (result != kSplashRetry) return true;
  }
}
