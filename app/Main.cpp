// TMainForm: construction, creation, showing, activation and close.
#include "app/Main.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "ui/Languages.h"
#include "app/Mainlinks.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"
#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "camera/Usb_camera_api.h"
#include "documents/Jpeg2xxx.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/paths/Paths.h"
#include "platform/screen/Screen.h"

TMainForm* MainForm = nullptr;
ScanThread* scanThread = nullptr;

namespace {

// The installed CJK face that stands for the design's font.
constexpr char kFormFontFamily[] = "WenQuanYi Micro Hei";
constexpr int kFormFontPixels = 16;
constexpr char kRunningMarker[] = "running.dat";
constexpr int kSearchImageWidth = 111, kSearchImageHeight = 60;
constexpr char kSearchDevicePicture[] = "images\\search_device.png";
constexpr int kSearchImageGap = 20;  // between the picture's bottom and the label's top
constexpr int kAutoFocusMs = 5000, kMFocusMs = 100, kSearchTickMs = 1000, kUpdateMs = 100;

TMainForm::ThreadFactory& Factory() {
  static TMainForm::ThreadFactory factory;
  return factory;
}

// The window and its panel in the colour the frame thread paints around the picture.
QString BackgroundStyle() {
  return QString("background-color: rgb(%1,%2,%3);")
      .arg(BackgroundColor.red()).arg(BackgroundColor.green()).arg(BackgroundColor.blue());
}

QSize ScreenSize() {
  const TSize s = platform::CurrentScreenSize();
  return {s.cx, s.cy};
}

}  // namespace

void TMainForm::SetThreadFactory(ThreadFactory factory) { Factory() = std::move(factory); }

TMainLinks& TMainForm::Links() const { return *links_; }

TMainForm::TMainForm(QWidget* owner, const std::string& exeDir)
    // Borderless, yet minimisable and restorable from the task bar.
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint),
      MessageWindow(kMainWindowClass, ToStd(LanguageTexts::AppTitle)),
      links_(std::make_unique<TMainLinks>(*this)) {
  setStyleSheet(BackgroundStyle());
  setAttribute(Qt::WA_AcceptTouchEvents);
  QFont font(kFormFontFamily);
  font.setPixelSize(kFormFontPixels);
  font.setBold(true);
  setFont(font);
  PanelMain = new TVideoPanel(this);
  PanelMain->hide();
  LabelSearchDevice = new QLabel(this);
  LabelSearchDevice->setAlignment(Qt::AlignCenter);
  LabelSearchDevice->setWordWrap(true);
  LabelSearchDevice->setStyleSheet("color: grey;");
  LabelSearchDevice->hide();
  ImageSearchDevice = new QLabel(this);
  ImageSearchDevice->resize(kSearchImageWidth, kSearchImageHeight);
  ImageSearchDevice->setScaledContents(true);
  ImageSearchDevice->setStyleSheet("background: transparent;");
  ImageSearchDevice->setPixmap(QPixmap(QString::fromStdString(
      platform::ExeDir() + "/" + platform::NativePath(kSearchDevicePicture))));
  ImageSearchDevice->hide();
  auto makeTimer = [this](int ms, void (TMainForm::*handler)()) {
    auto* t = new QTimer(this);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, handler);
    return t;
  };
  TimerAutoFocus = makeTimer(kAutoFocusMs, &TMainForm::TimerAutoFocusTimer);
  TimerMFFocus = makeTimer(kMFocusMs, &TMainForm::TimerMFFocusTimer);
  TimerSearchDevice = makeTimer(kSearchTickMs, &TMainForm::TimerSearchDeviceTimer);
  TimerUpdate = new QTimer(this);
  TimerUpdate->setInterval(kUpdateMs);
  connect(TimerUpdate, &QTimer::timeout, this, [this] {
    TimerUpdate->stop();
    if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
  });

  ExeDir = exeDir.empty() ? platform::ExeDir() : exeDir;
  while (ExeDir.size() > 1 && (ExeDir.back() == '/' || ExeDir.back() == '\\')) ExeDir.pop_back();
  DataDir = platform::DataDirFor(ExeDir);
  TempDir = DataDir + "\\temp";
  platform::MakeDirs(TempDir);
  DocumentsRoot = platform::DocumentsDir() + "\\" + ToStd(LanguageTexts::Ravenor);

  BrightnessParam = {0, 128, 0, 255};
  ContrastParam = {0, 32, 0, 255};
  SaturationParam = {0, 28, 0, 255};
  ExposureParam = {0, -7, -8, -2};
  FocusParam = {0, 0, 0, 255};
  KeyCodeParam = {0, 0, 0, 1};

  LoadPenSettings();
  LoadShapeSettings();
  LoadEraserSetting();
  LoadPictureFormat();
  LoadStorageSettings();
  LoadDefaultRotateAngle();
  LoadDispType();
  LoadOcrGuide();
  LoadCameraType();
  // The live view starts turned as stored, so a run in which no camera ever
  // started still writes the stored rotation back at close.
  CurrentView.Rotation = DefaultRotateAngle;

  const bool chinese = GetLanguage() == ulSimplifiedChinese;
  BlackboardButtonEnabled = chinese;
  HelpButtonEnabled = false;
  LogoEnabled = false;

  // The units are in place before FormCreate creates the threads.
  links_->RunInstallers();
  FormCreate();
}

TMainForm::~TMainForm() {
  UnregisterWindow();
  StopThreads();
  // The scan thread stays parked until the window goes; freeing it ends it.
  if (scanThread == threads_[trScan]) scanThread = nullptr;
  delete threads_[trScan];
  threads_[trScan] = nullptr;
  FreeLayers();
  if (GetMainView() == this) SetMainView(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

platform::TThread* TMainForm::CreateThread(TMainThreadRole role) {
  if (Factory()) return Factory()(role);
  switch (role) {
    case trUsbFrame: return usbMainCamFrameThread = new UsbMainCamFrameThread(true);
    case trScan: return scanThread = new ScanThread(Handle());
    case trUsbKey: return usbKeyThread = new UsbKeyThread(true);
    case trMainCamConnect:
      // Created by the splash; from now on it reports to this window.
      if (MainCamConnectThread* t = mainCamConnectThread.load()) {
        t->SetNotifyWindow(Handle());
        return t;
      }
      return nullptr;
    case trWifiFrame: return Links().WifiCam().CreateFrameThread();
    case trWifiKey: return Links().WifiCam().CreateKeyThread();
    case trWifiConnect: return Links().WifiCam().CreateConnectThread();
    default: return nullptr;
  }
}

void TMainForm::ForgetGlobal(platform::TThread* t) {
  // Other threads look these up; they find null from here on.
  auto clear = [t](auto& global) {
    auto* expected = global.load();
    if (expected && static_cast<platform::TThread*>(expected) == t)
      global.compare_exchange_strong(expected, nullptr);
  };
  clear(usbMainCamFrameThread);
  clear(usbKeyThread);
  clear(mainCamConnectThread);
  Links().WifiCam().ForgetThread(t);
  if (ActiveFrameThread && static_cast<platform::TThread*>(ActiveFrameThread) == t)
    ActiveFrameThread = nullptr;
}

void TMainForm::FreeLayers() {
  ActivePen = nullptr;
  if (SavedLiveView.Pen != CurrentView.Pen) delete SavedLiveView.Pen;
  delete CurrentView.Pen;
  CurrentView.Pen = nullptr;
  SavedLiveView.Pen = nullptr;
}

int TMainForm::ScaleValue(int value) const { return ::ScaleValue(value); }

// The language is chosen once at start-up, so the texts no longer change
// while the worker threads read them.
std::string TMainForm::WaitingPicturePath() const { return ToStd(LanguageTexts::WaitingPicture); }
std::string TMainForm::ScanBackPicturePath() const { return ToStd(LanguageTexts::ScanBackPicture); }

void TMainForm::ClearPaletteOverlay() { Links().Palette().ClearOverlay(); }
void TMainForm::EnablePaletteToolBar() { Links().Palette().EnableToolBar(); }
void TMainForm::DisablePaletteToolBar() { Links().Palette().DisableToolBar(); }

void TMainForm::FormCreate() {
  ScreenSizeSeen = platform::CurrentScreenSize();
  ScaleForm(this);
  // Touch on the video panel drives the pointer input; its two-finger
  // gestures zoom through this window's message map.
  if (IsWindows10OrLater()) {
    new TouchPointerFilter(this);
    new TouchPointerFilter(PanelMain, Handle());
  }
  ApplyCaption();
  // The worker threads read the window through its view from now on.
  SetMainView(this);

  // Threads, each created suspended; the scan thread is fed and resumed by
  // the palette only; the splash's connect threads are taken over.
  for (TMainThreadRole role : {trUsbFrame, trWifiFrame}) threads_[role] = CreateThread(role);
  SelectActiveFrameThread();
  for (TMainThreadRole role : {trScan, trUsbKey, trWifiKey, trMainCamConnect, trWifiConnect})
    threads_[role] = CreateThread(role);

  LayoutMainWindow();
  DrawTool = dtMove;
  CurrentView.Pen = new CPen(PanelMain->width(), PanelMain->height());
  SavedLiveView.Pen = new CPen(PanelMain->width(), PanelMain->height());
  SetActivePen(CurrentView.Pen);
  CreateRunningMarker();
}

void TMainForm::ApplyCaption() {
  setWindowTitle(QString::fromStdU16String(LanguageTexts::AppTitle));
  SetMessageCaption(ToStd(LanguageTexts::AppTitle));
}

void TMainForm::LayoutMainWindow() {
  const QRect area(QPoint(0, 0), ScreenSize());
  if (geometry() != area) {
    // Sizing a window drops its minimised, maximised or full-screen state;
    // the main window keeps it.
    const Qt::WindowStates kept =
        windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    setGeometry(area);
    if ((windowState() & kept) != kept) setWindowState(windowState() | kept);
  }
  PanelMain->setStyleSheet(BackgroundStyle());
  PanelMain->setGeometry(0, 0, width(), height());
  // The picture is composed at the panel's size, also after a screen change.
  if (ActiveFrameThread) SetRenderTarget(PanelMain, PanelMain->width(), PanelMain->height());
  LayoutSearchOverlay();
}

void TMainForm::LayoutSearchOverlay() {
  LabelSearchDevice->setText(QString::fromStdU16String(LanguageTexts::SearchingDevice30));
  LabelSearchDevice->setParent(PanelMain);
  ImageSearchDevice->setParent(PanelMain);
  CenterSearchOverlay();
}

void TMainForm::CenterSearchOverlay() {
  LabelSearchDevice->adjustSize();
  const int lx = (PanelMain->width() - LabelSearchDevice->width()) / 2;
  const int ly = (PanelMain->height() - LabelSearchDevice->height()) / 2;
  LabelSearchDevice->move(lx, ly);
  ImageSearchDevice->move((PanelMain->width() - ImageSearchDevice->width()) / 2,
                          ly - kSearchImageGap - ImageSearchDevice->height());
}

void TMainForm::CreateRunningMarker() {
  const int fd = ::open(platform::NativePath(DataDir + "\\" + kRunningMarker).c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void TMainForm::DeleteRunningMarker() {
  ::unlink(platform::NativePath(DataDir + "\\" + kRunningMarker).c_str());
}

void TMainForm::hideEvent(QHideEvent* event) {
  // Minimising also comes as a hide event, yet a minimised window still
  // counts as visible: the camera keys must reach it to restore it.
  visible_ = !isHidden();
  QWidget::hideEvent(event);
}

void TMainForm::showEvent(QShowEvent* event) {
  visible_ = true;
  QWidget::showEvent(event);
  FormShow();
}

void TMainForm::FormShow() {
  if (shown_) return;
  shown_ = true;
  SendMessage(Handle(), WM_START_CAMERA, 0, 0);
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(event);
}

void TMainForm::FormActivate() {
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) BringToFront();
}

void TMainForm::ShowCoveringScreen() {
  LayoutMainWindow();
  showFullScreen();
  // Full screen is only a request to the window manager: the geometry is set
  // again so the window covers the screen where none runs.
  LayoutMainWindow();
}

void TMainForm::BringToFront() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  // Maximised is a request to the window manager as well.
  LayoutMainWindow();
  show();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // No exception may leave a Qt event handler: a failed save is shown.
  try {
    FormClose();
  } catch (const std::exception& e) {
    platform::MessageBox(this, e.what(), ToStd(LanguageTexts::AppTitle), platform::MB_ICONERROR);
  }
  event->accept();
}

void TMainForm::StopThreads() {
  for (TMainThreadRole role :
       {trUsbKey, trWifiKey, trUsbFrame, trMainCamConnect, trWifiFrame, trWifiConnect}) {
    if (threads_[role]) threads_[role]->Terminate();
  }
  // A running thread may be blocked sending to this window: WaitFor serves
  // those sends while it waits, so no thread and no GUI wait block each other.
  // All are waited for before any is freed: a connect thread still ending
  // reaches the frame thread through its global pointer.
  constexpr TMainThreadRole order[] = {trUsbKey,   trWifiKey, trWifiFrame, trWifiConnect,
                                       trUsbFrame, trMainCamConnect};
  for (TMainThreadRole role : order)
    if (threads_[role] && !threads_[role]->Suspended()) threads_[role]->WaitFor();
  for (TMainThreadRole role : order) {
    platform::TThread*& t = threads_[role];
    if (!t) continue;
    ForgetGlobal(t);
    delete t;
    t = nullptr;
  }
}

void TMainForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  Links().Palette().StopScan();
  // A photo being converted would hold up the wait for its thread; it keeps
  // its JPEG instead. Once the threads are gone no conversion of theirs runs.
  AbandonConversions();
  StopThreads();
  ResumeConversions();
  MainCam_Close();
  MainCam_Destroy();
  FreeLayers();
  Links().Photos().FreeAtClose();
  Links().Palette().FreeAtClose();
  // Each save raises on a failed write; the marker goes all the same.
  try {
    SavePenSettings();
    SaveShapeSettings();
    SaveEraserSetting();
    SaveUsbResolution();
    SaveWifiResolution();
    SavePictureFormat();
    SaveStorageSettings();
    SaveOcrGuide();
    SaveDefaultRotateAngle();
    SaveDispType();
  } catch (...) {
    DeleteRunningMarker();
    throw;
  }
  DeleteRunningMarker();
}
