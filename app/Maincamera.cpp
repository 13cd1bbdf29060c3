// TMainForm: camera start, switching between the USB and Wi-Fi cameras,
// resolutions, picture parameters, focus and the device-search countdown.
#include <QLabel>
#include <QTimer>

#include <exception>

#include "app/Main.h"
#include "ui/Languages.h"
#include "app/Mainlinks.h"
#include "camera/Usb_camera_api.h"

namespace {

constexpr int kSearchSeconds = 10;
constexpr int kMFocusTicks = 100;        // 10 s of 100 ms ticks
constexpr int kTextSaturation = 8;       // text scene mode washes colours out
constexpr int kPreferredWifiWidth = 3264, kPreferredWifiHeight = 2448;

}  // namespace

void TMainForm::SelectActiveFrameThread() {
  if (CameraType == ctUsb) ActiveFrameThread = usbMainCamFrameThread.load();
  else if (CameraType == ctWifi) ActiveFrameThread = dynamic_cast<TFrameThread*>(threads_[trWifiFrame]);
}

void TMainForm::StartCamera() {
  starts_.Begin();
  if (CameraType == ctUsb) StartUsbCamera();
  else if (CameraType == ctWifi) StartWifiCamera();
}

void TMainForm::WMStartCamera(TMessage&) {
  if (CameraType == ctUsb) AutoFocusOnce = false;
  // Whatever the start raises, the program is started all the same: the
  // error is shown over a window whose threads run.
  std::exception_ptr failure;
  try {
    StartCamera();
  } catch (...) {
    failure = std::current_exception();
  }
  // Both frame threads run; the idle one waits by itself. The start may have
  // resumed one already: a second resume would be kept and cut its next park short.
  for (TMainThreadRole role : {trUsbFrame, trWifiFrame})
    if (threads_[role] && threads_[role]->Suspended()) threads_[role]->Resume();
  UpdateFocusButton();
  show();
  if (failure) std::rethrow_exception(failure);
}

void TMainForm::StartUsbCamera() {
  SuspendUsbKeyThread();
  SuspendWifiKeyThread();
  bool opened = false;
  try {
    opened = OpenUsbCamera();
  } catch (...) {
    // A stored index that is no number: the start ends as a failed open does.
    ResumeUsbKeyThread();
    throw;
  }
  if (!opened) {
    ResumeUsbKeyThread();
    return;
  }
  ReadCameraParams();
  ApplyCameraParams();
  SwitchFramesToUsb();
  ResumeUsbKeyThread();
  PanelMain->show();
  Links().Palette().BringToFront();
}

void TMainForm::StartWifiCamera() {
  SuspendUsbKeyThread();
  SuspendWifiKeyThread();
  // The start goes on as the camera answers; the window serves meanwhile.
  // No frame is taken before the camera has been given its resolution, and
  // resolution reports wait until then.
  starts_.SetAsking(true);
  Links().WifiCam().SuspendFrameQueue();
  const auto started = [this] {
    starts_.SetAsking(false);
    SwitchFramesToWifi();
    ResumeWifiKeyThread();
    PanelMain->show();
  };
  // A start that raises still leaves the camera running; the error is shown
  // by the message layer.
  try {
    OpenWifiCamera(starts_.Answer([started](bool) { started(); }));
  } catch (...) {
    started();
    throw;
  }
}

bool TMainForm::OpenUsbCamera() {
  MainCam_LoadResolutions();
  SetRenderTarget(PanelMain, PanelMain->width(), PanelMain->height());
  LoadUsbResolution();
  if (!ApplyResolution()) return false;
  ResetLiveView();
  FitView();
  return true;
}

void TMainForm::OpenWifiCamera(std::function<void(bool)> opened) {
  Links().WifiCam().LoadResolutions(starts_.Answer([this, opened = std::move(opened)](bool) {
    SetRenderTarget(PanelMain, PanelMain->width(), PanelMain->height());
    LoadWifiResolution();
    ApplyWifiResolution(starts_.Answer([this, opened](bool applied) {
      if (applied) {
        ResetLiveView();
        AutoFocusOnFirstWifiStart();
        FitView();
      }
      if (opened) opened(applied);
    }));
  }));
}

bool TMainForm::ApplyResolution() {
  if (CameraType == ctUsb) return ApplyUsbResolution();
  if (CameraType == ctWifi) {
    ApplyWifiResolution({});
    return true;
  }
  return false;
}

bool TMainForm::ApplyUsbResolution() {
  if (IsUserFrozen()) {
    Unfreeze();
    Links().Palette().ShowUnfreezeHint();
  }
  const int n = GetResolutionCount();
  // An empty list leaves no entry to give the camera.
  if (n <= 0) return false;
  if (UsbResolutionIndex >= n) UsbResolutionIndex = n - 1;
  if (!MainCam_SetResolution(UsbResolutionIndex, StreamMode)) return false;
  // The camera runs with the index whether or not the file takes it.
  SaveWhileRunning(&TMainForm::SaveUsbResolution);
  return true;
}

void TMainForm::ApplyWifiResolution(std::function<void(bool)> applied) {
  const int n = GetResolutionCount();
  if (WifiResolutionIndex >= n) WifiResolutionIndex = n > 0 ? n - 1 : 0;
  if (WifiResolutionStored == -1) {
    WifiResolutionStored = 0;
    WifiResolutionIndex = 0;
    for (int i = 0; i < n; ++i) {
      if (Links().WifiCam().GetResolutionWidth(i) == kPreferredWifiWidth &&
          Links().WifiCam().GetResolutionHeight(i) == kPreferredWifiHeight) {
        WifiResolutionIndex = i;
        break;
      }
    }
  }
  // The camera's answer is not used: the index is kept either way. The
  // window's own steps follow it together, so a freeze made while the camera
  // was asked is undone before the view is fitted again.
  auto saved = starts_.Answer([this, applied = std::move(applied)](bool) {
    if (IsUserFrozen()) {
      Unfreeze();
      Links().Palette().ShowUnfreezeHint();
    }
    // The camera runs with the index whether or not the file takes it.
    SaveWhileRunning(&TMainForm::SaveWifiResolution);
    if (applied) applied(true);
  });
  // With an empty list there is no entry to ask for; the index stays 0.
  if (n > 0) Links().WifiCam().SetResolution(WifiResolutionIndex, std::move(saved));
  else saved(false);
}

int TMainForm::GetResolutionIndex() const {
  if (CameraType == ctUsb) return UsbResolutionIndex;
  if (CameraType == ctWifi) return WifiResolutionIndex;
  return 0;
}

void TMainForm::SetResolutionIndex(int index) {
  if (CameraType == ctUsb) UsbResolutionIndex = index;
  else if (CameraType == ctWifi) WifiResolutionIndex = index;
  Links().Palette().UpdateSceneMode(index);
}

int TMainForm::GetResolutionWidth(int index) const {
  if (CameraType == ctUsb) return MainCam_GetResolutionWidth(index);
  if (CameraType == ctWifi) return Links().WifiCam().GetResolutionWidth(index);
  return 0;
}

int TMainForm::GetResolutionHeight(int index) const {
  if (CameraType == ctUsb) return MainCam_GetResolutionHeight(index);
  if (CameraType == ctWifi) return Links().WifiCam().GetResolutionHeight(index);
  return 0;
}

int TMainForm::GetResolutionCount() const {
  if (CameraType == ctUsb) return MainCam_GetResolutionCount();
  if (CameraType == ctWifi) return Links().WifiCam().GetResolutionCount();
  return 0;
}

void TMainForm::SetStreamMode(TStreamMode mode) {
  StreamMode = mode;
  if (ActiveFrameThread && !ActiveFrameThread->Suspended()) ActiveFrameThread->RequestStop();
}

bool TMainForm::IsCameraOpen() const {
  if (CameraType == ctUsb) return MainCam_IsOpen();
  if (CameraType == ctWifi) return Links().WifiCam().IsPreviewing();
  return false;
}

void TMainForm::ReadCameraParams() {
  struct Entry {
    CameraParam* param;
    bool (*range)(int32_t&, int32_t&, int32_t&);
  };
  const Entry entries[] = {
      {&BrightnessParam, MainCam_GetBrightnessRange}, {&ContrastParam, MainCam_GetContrastRange},
      {&SaturationParam, MainCam_GetSaturationRange}, {&ExposureParam, MainCam_GetExposureRange},
      {&FocusParam, MainCam_GetFocusRange},           {&KeyCodeParam, MainCam_GetKeyCodeRange},
  };
  for (const Entry& e : entries) {
    int32_t min = 0, max = 0, def = 0;
    // A property that does not answer keeps its record.
    if (!e.range(min, max, def)) continue;
    *e.param = {def, def, min, max};
  }
}

void TMainForm::ApplyCameraParams() {
  MainCam_SetBrightness(BrightnessParam.Value);
  MainCam_SetContrast(ContrastParam.Value);
  MainCam_SetSaturation(SceneMode == smText ? kTextSaturation : SaturationParam.Value);
  MainCam_SetKeyCode(KeyCodeParam.Value);
  if (AutoExposure) MainCam_SetAutoExposure();
  else MainCam_SetExposure(ExposureParam.Value);
}

// A key thread parks at the top of its loop; a resume also cancels a park it
// has not reached yet, so it is given whether or not the thread is parked.
void TMainForm::SuspendUsbKeyThread() {
  if (platform::TThread* t = threads_[trUsbKey]; t && !t->Suspended()) t->RequestPark();
}

void TMainForm::SuspendWifiKeyThread() {
  if (platform::TThread* t = threads_[trWifiKey]; t && !t->Suspended()) t->RequestPark();
}

void TMainForm::ResumeUsbKeyThread() {
  if (platform::TThread* t = threads_[trUsbKey]) t->Resume();
}

void TMainForm::ResumeWifiKeyThread() {
  if (platform::TThread* t = threads_[trWifiKey]) t->Resume();
}

void TMainForm::SwitchFramesToUsb() {
  Links().WifiCam().SuspendFrameQueue();
  if (platform::TThread* t = threads_[trUsbFrame]) {
    MainCam_Resume();
    if (t->Suspended()) t->Resume();
  }
}

void TMainForm::SwitchFramesToWifi() { Links().WifiCam().ResumeFrameQueue(); }

void TMainForm::AutoFocusOnFirstWifiStart() {
  if (!AutoFocusOnce || TimerAutoFocus->isActive()) return;
  AutoFocusOnce = false;
  Links().WifiCam().StartAutoFocus();
  TimerAutoFocus->start();
}

void TMainForm::TimerAutoFocusTimer() {
  Links().WifiCam().StopAutoFocus();
  TimerAutoFocus->stop();
}

void TMainForm::UpdateFocusButton() {
  Links().Photos().ShowFocusButton(MainCam_HasManualFocus() && !Links().Photos().CompareGridExists() && !(ActiveFrameThread && ActiveFrameThread->HasPicture()));
}

// --- switching ------------------------------------------------------------------

void TMainForm::WMCameraFound(TMessage& message) {
  StopDeviceSearch();
  if (message.WParam == ctUsb) {
    SendMessage(Handle(), WM_SWITCH_CAMERA, ctUsb, 0);
  } else if (message.WParam == ctWifi) {
    // The USB camera has priority while it answers.
    if (!MainCam_IsResponsive()) SendMessage(Handle(), WM_SWITCH_CAMERA, ctWifi, 0);
  }
}

void TMainForm::WMSwitchCamera(TMessage& message) {
  if (message.WParam != ctUsb && message.WParam != ctWifi) return;
  CameraType = static_cast<TCameraType>(message.WParam);
  SelectActiveFrameThread();
  StartCamera();
}

void TMainForm::WMResolutionMismatch(TMessage& message) {
  const int index = static_cast<int>(message.WParam);
  if (GetResolutionWidth(index) == 0 || GetResolutionHeight(index) == 0) return;
  if (CameraType == ctWifi) {
    // The frame thread repeats its report while the frames mismatch: one that
    // comes while the camera is still being asked is dropped, not queued
    // behind a camera that may never answer.
    if (starts_.Asking()) return;
    starts_.SetAsking(true);
    SetResolutionIndex(index);
    ApplyWifiResolution(starts_.Answer([this](bool) {
      starts_.SetAsking(false);
      FitView();
    }));
    return;
  }
  SetResolutionIndex(index);
  ApplyResolution();
  FitView();
}

// --- lost camera and device search ------------------------------------------------

void TMainForm::WMCameraLost(TMessage&) {
  Links().Palette().LeaveBlackboardMode();
  Links().Palette().CloseAllPopups();
  Links().Palette().StopScan();
  Links().Palette().StopSpotlight();
  Links().Forms().HideSubCam();
  StartDeviceSearch();
  PanelMain->update();
}

void TMainForm::ShowSearchText() {
  LabelSearchDevice->setText(QString::fromStdU16String(LanguageTexts::SearchingDevice30) + " " +
                             QString::number(SearchCountdown));
  CenterSearchOverlay();
}

void TMainForm::StartDeviceSearch() {
  SearchCountdown = kSearchSeconds;
  LabelSearchDevice->show();
  ImageSearchDevice->show();
  ShowSearchText();
  TimerSearchDevice->start();
}

void TMainForm::TimerSearchDeviceTimer() {
  if (SearchCountdown > 0) {
    --SearchCountdown;
    ShowSearchText();
    return;
  }
  TimerSearchDevice->stop();
  SendMessage(Handle(), WM_SEARCH_TIMEOUT, 0, 0);
}

void TMainForm::WMSearchTimeout(TMessage&) {
  if (GetLanguage() != ulSimplifiedChinese) return;
  Links().Forms().HideSubCam();
  if (!Links().Forms().RunSelfCheck()) return;  // a self-check window is already open
  StartDeviceSearch();
}

void TMainForm::StopDeviceSearch() {
  LabelSearchDevice->hide();
  ImageSearchDevice->hide();
  TimerSearchDevice->stop();
}

// --- manual focus ------------------------------------------------------------------

void TMainForm::WMFocusRequest(TMessage& message) {
  Links().Palette().LeaveBlackboardMode();
  Links().Palette().CloseAllPopups();
  Links().Palette().StopScan();
  Links().Palette().StopSpotlight();
  if (!MainCam_IsOpen()) return;
  if (!MainCam_IsVid1bcf()) return;
  if (message.WParam == 0) MainCam_SetAutoFocus();
  MFocusCounter = 0;
  TimerMFFocus->start();
}

void TMainForm::TimerMFFocusTimer() {
  mfocusValue_ = MainCam_GetFocus();
  if (++MFocusCounter < kMFocusTicks) return;
  TimerMFFocus->stop();
  // The focus the camera found by itself is locked in manual mode.
  MainCam_SetFocus(mfocusValue_);
  Links().Photos().HideFocusPressed();
}
