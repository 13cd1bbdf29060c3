#pragma once
// TFormWelcome: the borderless start-up splash. It creates the camera connect
// threads (the main window takes them over), waits with a progress bar until
// the USB camera has been reported, and ends with ok (1), cancel (2) or
// retry (4). Every close writes the camera type to System.ini. GUI thread.
#include <QDialog>

#include <string>

#include "platform/messages/Messages.h"

class QLabel;
class QProgressBar;
class QTimer;

class TFormWelcome : public QDialog, public MessageWindow {
  Q_OBJECT
 public:
  // dataDir: where System.ini is written (empty: the program's data folder).
  explicit TFormWelcome(QWidget* owner = nullptr, const std::string& dataDir = {});
  ~TFormWelcome() override;

  void Dispatch(TMessage& message) override;
  void WMCameraFound(TMessage& message);

  // One tick of the waiting timer (every 100 ms; tests call it in place of
  // the clock).
  void TimerWaitingTimer();
  void ImageChangeWifiClick();
  // Asks each running connect thread to park, waits for it (serving sends,
  // so a thread blocked in its report to this window gets through), frees it.
  void StopConnectThreads();
  void SaveCameraType();

  bool IsCameraReported() const { return CameraReported; }
  int GetReportedCameraType() const { return ReportedCameraType; }

  QLabel* ImageLogo = nullptr;
  QLabel* ImageChangeWifi = nullptr;
  QLabel* ImageChangeWifiSel = nullptr;
  QLabel* LabelChangeWifi = nullptr;
  QLabel* LabelTitle = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* TimerWaiting = nullptr;

  // The close box and Esc do not exist here; a reject is the cancel result.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormClose();

  bool CameraReported = false;
  int ReportedCameraType = 0;
  bool closed_ = false;
  std::string DataDir;
};

// Modal results of the splash.
constexpr int kSplashOk = 1;
constexpr int kSplashCancel = 2;
constexpr int kSplashRetry = 4;

// The splash loop of the program start: shows a fresh splash until one ends
// with ok (true) or cancel (false); a retry (another camera bound, or a
// reconnect) starts the wait again with new connect threads. dataDir as for
// the splash.
bool RunSplashLoop(const std::string& dataDir = {});
