/*
 * Shows a second camera's picture in a draggable window and ties two worker threads to its
 * visibility. Showing the window starts both threads; the connect thread's message leads to
 * StartCamera and then wakes the frame thread, while a lost-camera message blackens the picture
 * and wakes the connect thread. Hiding ends both threads before the camera is closed and
 * destroyed. Rotation, camera format and panel size meet in FitVideo, which places the picture
 * inside the panel.
 */
#include "camera/Subcam.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include "camera/Subcamcalls.h"
#include "camera/Subcamconnectthread.h"
#include "camera/Usbsubcamframethread.h"
#include "platform/paths/Paths.h"
#include "ui/Languages.h"
#include "ui/Modalform.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"

TFormSubCam* FormSubCam = nullptr;
SubCamConnectThread* subCamConnectThread = nullptr;
UsbSubCamFrameThread* usbSubCamFrameThread = nullptr;

namespace {

constexpr int kClientWidth = 394;
constexpr int kClientHeight = 337;
constexpr char kRotatePicture[] = "images\\subcam_rotate.png";
constexpr char kRotatePressedPicture[] = "images\\subcam_rotate_sel.png";
constexpr char kWhiteText[] = "color: white; background: transparent;";
constexpr char kBlackText[] = "color: black; background: transparent;";

QPixmap Picture(const char* relative) {
  return QPixmap(QString::fromStdString(platform::NativePath(relative)));
}

}  // namespace

// --- TSubCamImage --------------------------------------------------------------

TSubCamImage::TSubCamImage(QWidget* parent) : QWidget(parent) {
  // Qt then leaves out erasing the background, so paintEvent has to cover the whole rectangle, as
  // both of its branches do.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSubCamImage::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void TSubCamImage::FillBlack() {
  // Without a picture, one of the control's size is made, at least 1 by 1 because a QImage of zero
  // size is null and cannot be filled.
  if (picture_.isNull()) picture_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  picture_.fill(Qt::black);
  update();
}

void TSubCamImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), picture_);
}

// --- TFormSubCam ---------------------------------------------------------------

TFormSubCam::TFormSubCam(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      MessageWindow("TFormSubCam", "", false) {
  setFont(DialogFont(16, false));
  resize(kClientWidth, kClientHeight);

  PanelMain = new QFrame(this);
  PanelMain->setFrameStyle(QFrame::NoFrame);
  PanelMain->setAutoFillBackground(true);
  PanelMain->setStyleSheet("QFrame { background-color: black; }");
  PanelMain->setGeometry(0, 0, kClientWidth, kClientHeight);
  SetAlign(PanelMain, alClient);

  ImageVideo = new TSubCamImage(PanelMain);
  ImageVideo->setGeometry(0, 0, kClientWidth, kClientHeight);

  LabelConnecting = MakeLabel(PanelMain, 33, 120, 328, 57, 19, false);
  LabelConnecting->setAlignment(Qt::AlignCenter);
  LabelConnecting->setWordWrap(true);
  LabelConnecting->setStyleSheet(kWhiteText);
  LabelConnecting->hide();
  LabelConnectingSec = MakeLabel(PanelMain, 37, 187, 320, 24, 18, true);
  LabelConnectingSec->setAlignment(Qt::AlignCenter);
  LabelConnectingSec->setStyleSheet(kWhiteText);

  // A sibling made after PanelMain, so Qt stacks the button above the picture.
  PanelBackRotate = new QFrame(this);
  PanelBackRotate->setFrameStyle(QFrame::NoFrame);
  PanelBackRotate->setAutoFillBackground(true);
  PanelBackRotate->setStyleSheet("QFrame { background-color: black; }");
  ImgRotate = new QLabel(PanelBackRotate);
  ImgRotate->setGeometry(0, 0, 54, 54);
  ImgRotate->setScaledContents(true);
  ImgRotateSel = new QLabel(PanelBackRotate);
  ImgRotateSel->setGeometry(0, 0, 54, 54);
  ImgRotateSel->setScaledContents(true);
  ImgRotateSel->hide();
  LabelRotate = MakeLabel(PanelBackRotate, 0, 32, 54, 22, 16, false);
  LabelRotate->setAlignment(Qt::AlignCenter);
  LabelRotate->setStyleSheet(kBlackText);
  PanelBackRotate->setGeometry(0, 0, 54, 54);

  FormCreate();
}

TFormSubCam::~TFormSubCam() {
  UnregisterWindow();
  // When QWidget's own destructor runs, this class's hideEvent is out of reach, so a window still
  // shown ends its threads here.
  if (Shown) FormHide();
}

void TFormSubCam::FormCreate() {
  ScaleForm(this);
  if (IsWindows10OrLater()) {
    new TouchPointerFilter(this);
    new TouchPointerFilter(PanelMain);
    new TouchPointerFilter(PanelBackRotate);
  }
  ImgRotate->setPixmap(Picture(kRotatePicture));
  ImgRotateSel->setPixmap(Picture(kRotatePressedPicture));
  // Read after ScaleForm, so the panel takes whatever size the picture label has by then.
  PanelBackRotate->setGeometry(0, 0, ImgRotate->width(), ImgRotate->height());
  setWindowTitle(UiText(LanguageTexts::AuxiliaryCamera));
  LabelRotate->setText(UiText(LanguageTexts::Rotate));
  for (QWidget* w : {static_cast<QWidget*>(PanelMain), static_cast<QWidget*>(ImageVideo),
                     static_cast<QWidget*>(ImgRotate), static_cast<QWidget*>(ImgRotateSel),
                     static_cast<QWidget*>(LabelRotate)})
    w->installEventFilter(this);
  // The connecting labels let the drag through to the picture below.
  LabelConnecting->setAttribute(Qt::WA_TransparentForMouseEvents);
  LabelConnectingSec->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFormSubCam::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (event->spontaneous() || Shown) return;
  CenterOnScreen(this);
  FormShow();
}

void TFormSubCam::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimised is still shown.
  if (event->spontaneous() || !Shown) return;
  FormHide();
}

void TFormSubCam::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The test covers a resize that comes before the constructor has made the panel.
  if (PanelMain) PanelMain->setGeometry(rect());
  LayoutVideo();
}

void TFormSubCam::FormShow() {
  Shown = true;
  // Reset before the threads exist, since they lower the countdown.
  ResetCountdown();
  UpdateCountdownLabel();
  // Made before the connect thread, which runs at once: WMSubCamConnected ignores a connection
  // when there is no frame thread.
  usbSubCamFrameThread = new UsbSubCamFrameThread(this);
  subCamConnectThread = new SubCamConnectThread(this, false);
}

void TFormSubCam::FormHide() {
  Shown = false;
  // Ending a thread serves its sends and Synchronize calls to this window;
  // what they ask for meanwhile is dropped.
  Hiding = true;
  // The pointer is cleared after Stop and before the delete, so calls served while the thread ends
  // still find a live object, and later ones find null.
  if (UsbSubCamFrameThread* t = usbSubCamFrameThread) {
    t->Stop();
    usbSubCamFrameThread = nullptr;
    delete t;
  }
  if (SubCamConnectThread* t = subCamConnectThread) {
    t->Stop();
    subCamConnectThread = nullptr;
    delete t;
  }
  Hiding = false;
  // Closed only once both threads are gone; the connect thread could otherwise create and open the
  // camera again.
  const TSubCamCalls& cam = SubCamCalls();
  cam.Close();
  cam.Destroy();
}

void TFormSubCam::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_SUBCAM_LOST: WMSubCamLost(message); break;
    case WM_SUBCAM_CONNECTED: WMSubCamConnected(message); break;
    default: MessageWindow::Dispatch(message); break;
  }
}

void TFormSubCam::WMSubCamLost(TMessage&) {
  if (Hiding) return;
  ClearPicture();
  // Has no effect while the connect thread is still trying, so a repeated report of the loss does
  // not disturb it.
  if (subCamConnectThread) subCamConnectThread->ResumeIfParked();
}

void TFormSubCam::WMSubCamConnected(TMessage&) {
  if (Hiding || !usbSubCamFrameThread) return;
  // If the format cannot be applied, the frame thread is not woken.
  if (StartCamera()) ResumeFrameThread();
}

bool TFormSubCam::StartCamera() {
  const TSubCamCalls& cam = SubCamCalls();
  // The window and the frame thread each hold a rotation, so both are set back for a new
  // connection.
  Rotation = 0;
  if (usbSubCamFrameThread) usbSubCamFrameThread->SetRotation(0);
  // The formats are loaded before ResolutionIndex is used, by SetResolution and then by FitVideo.
  cam.LoadResolutions();
  if (usbSubCamFrameThread) usbSubCamFrameThread->SetTargetImage(ImageVideo);
  if (!cam.SetResolution(ResolutionIndex)) return false;
  FitVideo();
  return true;
}

void TFormSubCam::ResumeFrameThread() {
  UsbSubCamFrameThread* t = usbSubCamFrameThread;
  // Also when it reported the camera lost and has not parked yet: the
  // resume is kept and its park returns at once.
  if (!t || !t->ParkedOrParking()) return;
  // The camera is resumed before the thread that works on its frames.
  SubCamCalls().Resume();
  t->ResumeIfParked();
}

void TFormSubCam::ImgRotateClick() {
  // Quarter turns run from 0 to 3, and a click at 3 goes back to 0.
  Rotation = Rotation >= 3 ? 0 : Rotation + 1;
  if (usbSubCamFrameThread) usbSubCamFrameThread->SetRotation(Rotation);
  FitVideo();
}

void TFormSubCam::FitVideo() {
  const TSubCamCalls& cam = SubCamCalls();
  const int cw = PanelMain->width();
  const int ch = PanelMain->height();
  // With no open camera the panel's own size stands in, so at rotation 0 the picture fills the
  // panel.
  int pw = cw;
  int ph = ch;
  if (cam.IsOpen()) {
    pw = cam.GetResolutionWidth(ResolutionIndex);
    ph = cam.GetResolutionHeight(ResolutionIndex);
  }
  // Guards the divisions below; the picture then keeps its old place.
  if (pw <= 0 || ph <= 0) return;
  // Single-precision scale, sizes truncated toward zero.
  int iw, ih;
  // An odd quarter turn lays the camera's height along the panel's width. A 640 by 480 camera in a
  // 394 by 337 panel then gets min(394/480, 337/640), about 0.527, which gives 252 by 337.
  if (Rotation % 2 == 1) {
    const float scale = std::min(static_cast<float>(cw) / static_cast<float>(ph),
                                 static_cast<float>(ch) / static_cast<float>(pw));
    iw = static_cast<int>(static_cast<double>(ph) * scale);
    ih = static_cast<int>(static_cast<double>(pw) * scale);
  } else {
    // Unturned, the same camera gets min(394/640, 337/480), about 0.616, which gives 394 by 295.
    const float scale = std::min(static_cast<float>(cw) / static_cast<float>(pw),
                                 static_cast<float>(ch) / static_cast<float>(ph));
    iw = static_cast<int>(static_cast<double>(pw) * scale);
    ih = static_cast<int>(static_cast<double>(ph) * scale);
  }
  // Centres the side that does not fill the panel: 295 in 337 leaves 21 above, 252 in 394 leaves
  // 71 on the left.
  const int left = iw < cw ? (cw - iw) / 2 : 0;
  const int top = ih < ch ? (ch - ih) / 2 : 0;
  ImageVideo->setGeometry(left, top, iw, ih);
}

void TFormSubCam::LayoutVideo() {
  if (!ImageVideo) return;
  FitVideo();
  const QRect image = ImageVideo->geometry();
  // The text's lower edge sits at the picture's middle and the seconds follow 10 pixels below. For
  // a 394 by 337 picture at the origin and a 328 by 57 label, this gives (33, 111).
  LabelConnecting->move(image.left() + image.width() / 2 - LabelConnecting->width() / 2,
                        image.top() + image.height() / 2 - LabelConnecting->height());
  LabelConnectingSec->move(LabelConnecting->x(), LabelConnecting->y() + LabelConnecting->height() + 10);
}

void TFormSubCam::ShowConnecting() {
  UpdateCountdownLabel();
  // The connect thread calls this on each try, so later calls refresh the text and seconds but
  // leave the picture alone.
  if (ConnectingShown.load()) return;
  ClearPicture();
  LabelConnecting->show();
  LabelConnectingSec->show();
  ConnectingShown.store(true);
}

void TFormSubCam::HideConnecting() {
  if (!ConnectingShown.load()) return;
  LabelConnecting->hide();
  LabelConnectingSec->hide();
  ConnectingShown.store(false);
}

void TFormSubCam::UpdateCountdownLabel() {
  const int32_t seconds = Countdown.load();
  // Reaching 0 only changes the text here; the connect thread's loop does not test the countdown
  // and goes on trying.
  LabelConnecting->setText(UiText(seconds > 0 ? LanguageTexts::SearchingDevice26
                                              : LanguageTexts::ConnectionTimeout27));
  LabelConnectingSec->setText(QString::number(seconds));
}

void TFormSubCam::ClearPicture() { ImageVideo->FillBlack(); }

void TFormSubCam::LowerCountdown() {
  int32_t value = Countdown.load();
  // A failed exchange reloads value and the test against 0 is repeated. If two threads call at 1,
  // one stores 0 and the other stops, where a separate test and decrement could reach -1.
  while (value > 0 && !Countdown.compare_exchange_weak(value, value - 1)) {
  }
}

void TFormSubCam::DragTo(int x, int y) {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  const QRect frame = frameGeometry();
  // Both points are relative to the control, which moves with the window. Pressed at (10, 10) and
  // now at (15, 12), the window moves by 5 and 2, which brings the pointer back over its starting
  // point.
  int left = frame.x() + (x - DragStart.x());
  int top = frame.y() + (y - DragStart.y());
  // In an area 1920 wide starting at 0, a frame 400 wide is held between 0 and 1520. The right and
  // bottom limits are applied last, so they win when the window is larger than the area.
  left = std::min(std::max(left, area.left()), area.left() + area.width() - frame.width());
  top = std::min(std::max(top, area.top()), area.top() + area.height() - frame.height());
  move(left, top);
}

void TFormSubCam::RotatePressed(bool pressed) {
  ImgRotateSel->setVisible(pressed);
  LabelRotate->setStyleSheet(pressed ? kWhiteText : kBlackText);
}

bool TFormSubCam::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseMove)
    return QWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  if (watched == ImgRotate || watched == ImgRotateSel || watched == LabelRotate) {
    auto* control = static_cast<QWidget*>(watched);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      RotateDown = true;
      RotatePressed(true);
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      RotatePressed(false);
      // Qt sends the release to the control that was pressed even if the pointer has left it, so a
      // click also needs the pointer to be inside still.
      const bool click = RotateDown && control->rect().contains(at);
      RotateDown = false;
      if (click) ImgRotateClick();
    }
    return true;
  }
  if (watched == PanelMain || watched == ImageVideo) {
    // Kept in the pressed control's coordinates, the same ones that later moves report to DragTo.
    if (type == QEvent::MouseButtonPress) DragStart = at;
    else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) DragTo(at.x(), at.y());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
