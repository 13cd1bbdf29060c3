#pragma once
// TMainForm: the presenter's full-screen main window: its settings, threads,
// camera control and message map.
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/Camerastarts.h"
#include "app/Settingssaves.h"
#include "liveview/Viewstate.h"
#include "liveview/Maincamconnectthread.h"
#include "camera/Usbkeythread.h"
#include "liveview/Usbmaincamframethread.h"
#include "documents/Jpeg2xxx.h"
#include "documents/Scanthread.h"
#include "ipc/Crossprogram.h"
#include "liveview/Framethread.h"
#include "ui/Mainview.h"
#include "liveview/Videopanel.h"
#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"
#include "platform/types/Types.h"

class QLabel;
class QTimer;
class TMainLinks;

// --- window messages of the main window -------------------------------------
// The ones its worker threads send come with those threads: WM_PHOTO_SAVED
// (1025), WM_QR_DECODED (1045), WM_RESOLUTION_MISMATCH (1046),
// WM_CAMERA_FOUND (1048), WM_SWITCH_CAMERA (1049), WM_CAMERA_LOST (1053); the
// focus button's WM_FOCUS_REQUEST (1052) is in ui/Mainview.h.
// Those that also come from other programs are in ipc/Crossprogram.h:
// WM_BLACKBOARD_DONE (1028), WM_ACTIVATE_INSTANCE (1037), WM_KEY_* (1039 to
// 1043), WM_SHOW_WIFI_LIST (1051).
constexpr UINT WM_NOOP_1026 = WM_USER + 2;              // 1026, handled, does nothing
constexpr UINT WM_NOOP_1027 = WM_USER + 3;              // 1027, handled, does nothing
constexpr UINT WM_START_CAMERA = WM_USER + 5;           // 1029
constexpr UINT WM_SEARCH_TIMEOUT = WM_USER + 23;        // 1047

// --- shared choices kept by the main window ---------------------------------
enum TDrawTool { dtMove, dtPen, dtEraser };
enum TSceneMode { smNone, smImage, smText, smDynamic };
enum TStreamMode { stmDynamic = 0, stmStatic = 1 };

// One pen preset of System.ini, only loaded and saved.
struct PenSetting {
  int Width = 0;
  int Type = 0;
  int Color = 0;
};

// One camera picture parameter: current value, camera default and range.
struct CameraParam {
  int Value = 0;
  int Default = 0;
  int Min = 0;
  int Max = 0;
};

// The worker threads the main window owns or takes over, in the order of
// their terminate requests at close.
enum TMainThreadRole {
  trUsbKey,
  trWifiKey,
  trUsbFrame,
  trMainCamConnect,
  trWifiFrame,
  trWifiConnect,
  trScan,
  trCount
};

// The main window also answers what the frame and camera threads read of it
// (TMainView); those reads come from any thread and see atomics only.
class TMainForm : public QWidget, public MessageWindow, public TMainView {
  Q_OBJECT
 public:
  // Construction loads the settings from System.ini in exeDir (the program's
  // folder when empty) and then runs FormCreate. Raises the settings
  // conversion error when a numeric key holds no integer.
  explicit TMainForm(QWidget* owner = nullptr, const std::string& exeDir = {});
  ~TMainForm() override;

  void Dispatch(TMessage& message) override;

  // --- construction, threads and close --------------------------------------
  void FormCreate();
  void FormShow();
  void FormActivate();
  // Stops the threads in their fixed order, frees what the window holds and
  // saves the settings. Raises "Unable to write to <path>" when System.ini
  // cannot be written (the rest of that save operation is skipped). Runs once.
  void FormClose();
  void LayoutMainWindow();
  // Shows the window full screen over the whole screen, also where no window
  // manager sizes full-screen windows.
  void ShowCoveringScreen();
  void LayoutSearchOverlay();
  void ApplyCaption();
  void CreateRunningMarker();
  void DeleteRunningMarker();

  std::string GetExeDir() const { return ExeDir; }
  std::string GetTempDir() const { return TempDir; }
  std::string GetPhotoDir() const;
  std::string GetDrawDir() const;
  std::string GetVideoDir() const;
  std::string GetIniPath() const;
  bool GetOcrGuide() const { return OcrGuide; }
  void SetOcrGuide(bool on) { OcrGuide = on; }

  // Creates the worker thread of a role (null: none); the threads are created
  // suspended. Tests put stand-ins here; the default creates the camera,
  // key and scan threads and takes over the connect thread.
  using ThreadFactory = std::function<platform::TThread*(TMainThreadRole)>;
  static void SetThreadFactory(ThreadFactory factory);
  platform::TThread* Thread(TMainThreadRole role) const { return threads_[role]; }
  // The units reached through interfaces (app/Mainlinks.h says how one installs).
  TMainLinks& Links() const;

  // --- settings file --------------------------------------------------------
  void LoadPenSettings();
  void SavePenSettings();
  void LoadShapeSettings();
  void SaveShapeSettings();
  void LoadEraserSetting();
  void SaveEraserSetting();
  void LoadUsbResolution();
  void SaveUsbResolution();
  void LoadWifiResolution();
  void SaveWifiResolution();
  void LoadPictureFormat();
  void SavePictureFormat();
  void LoadStorageSettings();
  void SaveStorageSettings();
  void LoadOcrGuide();
  void SaveOcrGuide();
  void LoadCameraType();
  void LoadDefaultRotateAngle();
  void SaveDefaultRotateAngle();
  void LoadDispType();
  void SaveDispType();
  // Runs one of the saves above while the program runs: a file that cannot be
  // written raises nothing; it is told once, in a box after the caller's work.
  void SaveWhileRunning(void (TMainForm::*save)());

  // --- camera start, switching and picture parameters ------------------------
  void SelectActiveFrameThread();
  void StartCamera();
  void StartUsbCamera();
  void StartWifiCamera();
  bool OpenUsbCamera();
  // The Wi-Fi camera answers later, on its link's request thread: opened and
  // applied run on the GUI thread once it has, unless another camera start
  // or the window's close came first.
  void OpenWifiCamera(std::function<void(bool)> opened);
  bool ApplyResolution();
  bool ApplyUsbResolution();
  void ApplyWifiResolution(std::function<void(bool)> applied);
  int GetResolutionIndex() const override;
  void SetResolutionIndex(int index);
  int GetResolutionWidth(int index) const override;
  int GetResolutionHeight(int index) const override;
  int GetResolutionCount() const;
  void SetStreamMode(TStreamMode mode);
  bool IsCameraOpen() const override;
  void ReadCameraParams();
  void ApplyCameraParams();
  void SuspendUsbKeyThread();
  void ResumeUsbKeyThread();
  void SuspendWifiKeyThread();
  void ResumeWifiKeyThread();
  void SwitchFramesToUsb();
  void SwitchFramesToWifi();
  void AutoFocusOnFirstWifiStart();
  void StartDeviceSearch();
  void StopDeviceSearch();
  void UpdateFocusButton();
  void TimerAutoFocusTimer();
  void TimerMFFocusTimer();
  // One tick of the device-search countdown; the timer calls it once a second
  // (tests call it in place of the clock).
  void TimerSearchDeviceTimer();

  // --- message handlers -----------------------------------------------------
  void WMPhotoSaved(TMessage& message);
  void WMBlackboardDone(TMessage& message);
  void WMStartCamera(TMessage& message);
  void WMActivateInstance(TMessage& message);
  void WMKeyMinimizeRestore(TMessage& message);
  void WMKeyRotate(TMessage& message);
  void WMKeyPhoto(TMessage& message);
  void WMKeyZoomOut(TMessage& message);
  void WMKeyZoomIn(TMessage& message);
  void WMQrDecoded(TMessage& message);
  void WMResolutionMismatch(TMessage& message);
  void WMSearchTimeout(TMessage& message);
  void WMCameraFound(TMessage& message);
  void WMSwitchCamera(TMessage& message);
  void WMShowWifiList(TMessage& message);
  void WMFocusRequest(TMessage& message);
  void WMCameraLost(TMessage& message);
  void StartRecorder();

  // --- what the worker threads read (any thread) ------------------------------
  HWND MainWindowHandle() const override { return Handle(); }
  bool IsMainWindowVisible() const override { return visible_.load(); }
  TCameraType GetCameraType() const override { return CameraType.load(); }
  bool IsNegative() const override { return Negative.load(); }
  bool IsMono() const override { return Mono.load(); }
  bool IsMirror() const override { return Mirror.load(); }
  bool IsTextMode() const override { return SceneMode.load() == smText; }
  int ScaleValue(int value) const override;
  std::string WaitingPicturePath() const override;
  std::string ScanBackPicturePath() const override;
  void ClearPaletteOverlay() override;
  void EnablePaletteToolBar() override;
  void DisablePaletteToolBar() override;

  // --- controls ---------------------------------------------------------------
  TVideoPanel* PanelMain = nullptr;
  QLabel* LabelSearchDevice = nullptr;
  QLabel* ImageSearchDevice = nullptr;
  QTimer* TimerAutoFocus = nullptr;
  QTimer* TimerMFFocus = nullptr;
  QTimer* TimerSearchDevice = nullptr;
  QTimer* TimerUpdate = nullptr;

  // --- fields (GUI thread only unless noted) -----------------------------------
  std::string ExeDir;
  std::string DataDir;  // System.ini, "running.dat", "temp": ExeDir or this user's own folder
  std::string TempDir;
  std::string DocumentsRoot;
  std::string StoragePhoto = "default", StorageVideo = "default", StorageDraw = "default";
  std::string PhotoPath, DrawPath;
  PenSetting Pen1, Pen2, Pen3, LightPen;
  int ShapeWidth = 1, ShapeColor = 5;
  int PenWidth = 1, PenColor = 3, EraserId = 1;
  TDrawTool DrawTool = dtMove;
  TPictureFormat PictureFormat = fmtJpg;
  bool OcrGuide = true;
  std::atomic<TCameraType> CameraType{ctUsb};  // read by the worker threads
  std::atomic<int> UsbResolutionIndex{0};
  std::atomic<int> WifiResolutionIndex{0};
  int WifiResolutionStored = -1;
  TStreamMode StreamMode = stmDynamic;
  std::atomic<TSceneMode> SceneMode{smNone};
  std::atomic<bool> Negative{false}, Mono{false}, Mirror{false};  // set by the palette
  CameraParam BrightnessParam, ContrastParam, SaturationParam, ExposureParam, FocusParam,
      KeyCodeParam;
  bool AutoExposure = true;
  bool AutoFocusOnce = true;
  int SearchCountdown = 0;
  int MFocusCounter = 0;
  bool BlackboardButtonEnabled = false, HelpButtonEnabled = false, LogoEnabled = false;
  bool BlackboardRegionMode = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  platform::TThread* CreateThread(TMainThreadRole role);
  void ForgetGlobal(platform::TThread* t);
  void StopThreads();
  void FreeLayers();
  void BringToFront();
  void ShowSearchText();

  void WriteGroup(TSaveGroup group, platform::TIniFile& ini) const;
  void SaveGroup(TSaveGroup group);
  TSettingsSaves saves_{[this](TSaveGroup g, platform::TIniFile& ini) { WriteGroup(g, ini); }};
  void CenterSearchOverlay();


  std::unique_ptr<TMainLinks> links_;  // before the threads: they may call the units
  std::array<platform::TThread*, trCount> threads_{};
  bool shown_ = false;   // the camera starts on the first show only
  std::atomic<bool> visible_{false};  // read by the key thread
  bool closed_ = false;  // FormClose has run
  int mfocusValue_ = 0;
  TCameraStarts starts_{[this] { return !closed_ && IsWindow(Handle()); }};

  // --- view state and geometry ---
  // Everything here runs on the GUI thread. The frame thread gets the
  // rectangle, the rotation and the layer through its own setters.
 public:
  void SetZoom(float zoom);
  bool ZoomInStep();
  bool ZoomOutStep();
  bool KeyZoomInStep();
  bool KeyZoomOutStep();
  // Zooms about the screen centre to CurrentView.Zoom, keeping the panel's
  // centre covered. An empty source or rectangle leaves the view unchanged.
  void ApplyZoom();
  // Fits the picture to the panel, centres it, then shows it at zoom 0.8.
  void FitView();
  void SetViewLeft(int x);
  void SetViewTop(int y);
  void ScaleActivePenToZoom();
  // Turns ActivePen to rotation about the view rectangle's centre.
  void RotateActivePen(int rotation);
  void ClampViewToPanel();
  void PanView(int x, int y);
  void RotateLiveView(int rotation);
  void RotateStillView(int rotation);
  void ApplyRotationToThread(int rotation);
  void ResetLiveView();
  void SetRenderTarget(TVideoPanel* target, int width, int height);
  // The layer that receives strokes and the geometric changes; both frame
  // threads draw it.
  void SetActivePen(CPen* layer);

  void Freeze();
  void Unfreeze();
  bool IsUserFrozen() const { return UserFrozen; }
  // Nested freeze for modes that need a still camera; a user freeze made
  // before the first push survives the nesting.
  void PushFreeze();
  void PopFreeze();
  void HoldFrames();
  void ReleaseFrames();

  // The size of the picture shown, in source pixels (sides swapped for an odd
  // rotation of the live picture).
  TSize GetSourceSize() const;
  // PanelMain fills the window, so the panel's size is the window's client size.
  int PanelWidth() const;
  int PanelHeight() const;

  ViewState CurrentView = InitialLiveView();
  ViewState SavedLiveView;
  CPen* ActivePen = nullptr;                  // borrowed: CurrentView.Pen or a grid or photo layer
  TFrameThread* ActiveFrameThread = nullptr;  // borrowed: the frame thread of CameraType
  int DefaultRotateAngle = 0;
  int DispType = 1;
  bool UserFrozen = false;
  bool FrozenBeforePush = false;
  int FreezeDepth = 0;
  TSize ScreenSizeSeen = CurrentScreenSizeSeen();
  TPoint MouseDownPos{};

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static ViewState InitialLiveView();
  static TSize CurrentScreenSizeSeen();
  void FormResize();
  void FreezeUsb();
  void FreezeWifi();
  void UnfreezeUsb();
  void UnfreezeWifi();
  bool minimisedSeen_ = false;
  // --- end of view state and geometry ---
};

extern TMainForm* MainForm;
// The scan thread the main window creates and the palette feeds.
extern ScanThread* scanThread;

// True when a decoded code may be handed to the desktop opener: an http or
// https address; a mail address whose only fields are subject, cc and body;
// or the absolute path of an existing regular file that the desktop shows
// rather than runs (no run bit, no launcher, no script or program type).
bool IsOpenableScanText(const std::string& text);
