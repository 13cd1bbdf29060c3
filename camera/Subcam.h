#pragma once
// TFormSubCam: the small window that shows a second USB camera beside the
// main window. While it waits for the camera it counts down; once connected
// it shows the camera's picture fitted into the window, turned in quarter
// turns by its rotate button, and the user drags the window by the picture.
// Its two threads (SubCamConnectThread, UsbSubCamFrameThread) live while it
// is shown. Created once at start-up; GUI thread unless a call says otherwise.
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <atomic>
#include <cstdint>

#include "platform/messages/Messages.h"

class QLabel;
class QFrame;
class SubCamConnectThread;
class UsbSubCamFrameThread;

constexpr UINT WM_SUBCAM_LOST = WM_USER + 8;        // 1032; wParam 0, lParam 0
constexpr UINT WM_SUBCAM_CONNECTED = WM_USER + 9;   // 1033; wParam 0, lParam 0

// Seconds the connecting countdown starts from.
constexpr int kSubCamCountdownStart = 10;

// The picture of an image control, drawn stretched over the whole control.
class TSubCamImage : public QWidget {
  Q_OBJECT
 public:
  explicit TSubCamImage(QWidget* parent);
  const QImage& Picture() const { return picture_; }
  void SetPicture(QImage picture);
  // Fills the picture black, keeping its size.
  void FillBlack();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class TFormSubCam : public QWidget, public MessageWindow {
  Q_OBJECT
 public:
  explicit TFormSubCam(QWidget* owner = nullptr);
  ~TFormSubCam() override;

  void Dispatch(TMessage& message) override;
  void WMSubCamLost(TMessage& message);
  void WMSubCamConnected(TMessage& message);

  // Opens the stream at ResolutionIndex, rotation 0; false when the format
  // cannot be applied.
  bool StartCamera();
  void ResumeFrameThread();

  void ImgRotateClick();
  void FitVideo();
  void LayoutVideo();

  // Countdown shown, and the picture cleared the first time, while connecting.
  void ShowConnecting();
  void HideConnecting();
  void UpdateCountdownLabel();
  void ClearPicture();

  // The countdown in seconds; the threads lower it (any thread).
  int32_t GetCountdown() const { return Countdown.load(); }
  void SetCountdown(int32_t value) { Countdown.store(value); }
  void ResetCountdown() { Countdown.store(kSubCamCountdownStart); }
  // Lowers the countdown by one when above 0. Any thread.
  void LowerCountdown();
  // LabelConnecting's visibility as the GUI thread last set it. Any thread.
  bool IsConnectingShown() const { return ConnectingShown.load(); }

  int32_t GetResolutionIndex() const { return ResolutionIndex; }
  int32_t GetRotation() const { return Rotation; }

  // Moves the window by a drag that went from DragStart to (x, y) in the
  // coordinates of the control dragged, kept inside the screen's work area.
  void DragTo(int x, int y);

  QFrame* PanelMain = nullptr;
  TSubCamImage* ImageVideo = nullptr;
  QLabel* LabelConnecting = nullptr;
  QLabel* LabelConnectingSec = nullptr;
  QFrame* PanelBackRotate = nullptr;
  QLabel* ImgRotate = nullptr;
  QLabel* ImgRotateSel = nullptr;
  QLabel* LabelRotate = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormHide();
  void RotatePressed(bool pressed);

  // Lowered by both threads, reset by the GUI thread.
  std::atomic<int32_t> Countdown{kSubCamCountdownStart};
  // Written only by the GUI thread when it shows or hides LabelConnecting;
  // the frame thread reads it instead of the widget.
  std::atomic<bool> ConnectingShown{false};
  int32_t Rotation = 0;
  int32_t ResolutionIndex = 0;
  QPoint DragStart;
  bool RotateDown = false;
  // FormHide is ending the threads: sends they make meanwhile change nothing.
  bool Hiding = false;
  bool Shown = false;
};

extern TFormSubCam* FormSubCam;
// Live while the window is shown. GUI thread.
extern SubCamConnectThread* subCamConnectThread;
extern UsbSubCamFrameThread* usbSubCamFrameThread;
