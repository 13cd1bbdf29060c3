// The stand-ins of Mainseams.h and the main window's seam methods: each one
// answers as if the unit behind it were absent.
#include "app/Mainseams.h"

#include "app/Main.h"
#include "liveview/Framethread.h"

namespace mainseam {

bool WifiCam_LoadResolutions() { return false; }
int WifiCam_GetResolutionCount() { return 0; }
int WifiCam_GetResolutionWidth(int) { return 0; }
int WifiCam_GetResolutionHeight(int) { return 0; }
bool WifiCam_SetResolution(int) { return false; }
bool WifiCam_IsPreviewing() { return false; }
void WifiCam_StartAutoFocus() {}
void WifiCam_StopAutoFocus() {}
void WifiCam_LoadWifiSettings() {}

}  // namespace mainseam

// The tool palette (its overlay, tool bar, pop-ups, hints, scene marks,
// minimise and rotate actions, blackboard-region mode).
void TMainForm::ClearPaletteOverlay() {}
void TMainForm::EnablePaletteToolBar() {}
void TMainForm::DisablePaletteToolBar() {}
void TMainForm::SeamLeaveBlackboardMode() { BlackboardRegionMode = false; }
void TMainForm::SeamCloseAllPopups() {}
void TMainForm::SeamShowUnfreezeHint() {}
void TMainForm::SeamUpdateSceneMode(int) {}
void TMainForm::SeamPaletteMinimize() { showMinimized(); }
// Rotate, as the palette's button does it while there is no compare grid.
void TMainForm::SeamPaletteRotate() {
  const bool still = ActiveFrameThread && ActiveFrameThread->HasPicture();
  if (!still && !IsCameraOpen()) return;
  const int r = (CurrentView.Rotation + 1) % 4;
  if (still) RotateStillView(r);
  else RotateLiveView(r);
}
void TMainForm::SeamPaletteToFront() {}
// The palette's freeze button and its label.
void TMainForm::SeamShowFrozenOnPalette(bool) {}
// The compare grid.
bool TMainForm::SeamCompareGridExists() const { return false; }
bool TMainForm::SeamIsCompareGrid() const { return false; }
bool TMainForm::SeamCompareZoomSelected(bool) { return false; }
// Pointer input: scan mode, spotlight and photo requests.
void TMainForm::SeamStopScan() {}
void TMainForm::SeamStopSpotlight() {}
bool TMainForm::SeamIsPhotoPending() const { return false; }
void TMainForm::SeamRequestPhoto(int) {}
// The photo strip and, at close, the strip's items and the palette.
void TMainForm::SeamAddPhotoToStrip(const std::string&) {}
void TMainForm::SeamFreeStripAndPalette() {}
// The Wi-Fi frame, key and connect threads: pausing, holding and the layer
// act on the Wi-Fi frame thread.
platform::TThread* TMainForm::SeamCreateWifiThread(TMainThreadRole) { return nullptr; }
void TMainForm::SeamPauseWifiCamera() {}
void TMainForm::SeamResumeWifiCamera() {}
void TMainForm::SeamHoldWifiFrames() {}
void TMainForm::SeamReleaseWifiFrames() {}
void TMainForm::SeamSetWifiPenLayer(CPen*) {}
// The smaller forms and programs: shutter flash, second-camera window,
// self-check wizard, Wi-Fi setup assistant, blackboard writing, focus button.
void TMainForm::SeamShutterFlash() {}
void TMainForm::SeamHideSubCam() {}
bool TMainForm::SeamRunSelfCheck() { return false; }
bool TMainForm::SeamRunWifiList() { return false; }
void TMainForm::SeamStopSlatework() {}
void TMainForm::SeamShowFocusButton(bool) {}
void TMainForm::SeamHideFocusPressed() {}
