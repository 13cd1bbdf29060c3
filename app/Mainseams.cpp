// The stand-ins of Mainseams.h and the main window's seam methods: each one
// answers as if the unit behind it were absent.
#include "app/Mainseams.h"

#include "app/Main.h"

namespace mainseam {

int GetLanguage() { return 0; }
std::u16string TextRavenor() { return u"Ravenor"; }
std::u16string TextSearchingDevice() { return u"Searching device..."; }

bool MainCam_LoadResolutions() { return false; }
int MainCam_GetResolutionCount() { return 0; }
int MainCam_GetResolutionWidth(int) { return 0; }
int MainCam_GetResolutionHeight(int) { return 0; }
bool MainCam_SetResolution(int, int) { return false; }
bool MainCam_IsOpen() { return false; }
bool MainCam_IsResponsive() { return false; }
bool MainCam_Resume() { return false; }
void MainCam_Close() {}
void MainCam_Destroy() {}
bool MainCam_GetBrightnessRange(int&, int&, int&) { return false; }
bool MainCam_GetContrastRange(int&, int&, int&) { return false; }
bool MainCam_GetSaturationRange(int&, int&, int&) { return false; }
bool MainCam_GetExposureRange(int&, int&, int&) { return false; }
bool MainCam_GetFocusRange(int&, int&, int&) { return false; }
bool MainCam_GetKeyCodeRange(int&, int&, int&) { return false; }
bool MainCam_SetBrightness(int) { return false; }
bool MainCam_SetContrast(int) { return false; }
bool MainCam_SetSaturation(int) { return false; }
bool MainCam_SetKeyCode(int) { return false; }
bool MainCam_SetAutoExposure() { return false; }
bool MainCam_SetExposure(int) { return false; }
bool MainCam_IsVid1bcf() { return false; }
bool MainCam_SetAutoFocus() { return false; }
int MainCam_GetFocus() { return 0; }
bool MainCam_SetFocus(int) { return false; }
bool MainCam_HasManualFocus() { return false; }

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

// View state and frame thread (their block of TMainForm is not in yet).
int TMainForm::SeamCurrentRotation() const { return DefaultRotateAngle; }
void TMainForm::SeamSetRenderTarget() {}
void TMainForm::SeamResetLiveView() {}
void TMainForm::SeamFitView() {}
bool TMainForm::SeamIsUserFrozen() const { return false; }
void TMainForm::SeamUnfreeze() {}
bool TMainForm::SeamKeyZoomStep(bool) { return false; }
void TMainForm::SeamApplyZoom() {}
void TMainForm::SeamPopFreeze() {}
bool TMainForm::SeamFrameSizeMismatch() const { return false; }
bool TMainForm::SeamShowsStill() const { return false; }
void TMainForm::SeamRequestRepaint() {}
void TMainForm::SeamRequestStop() {}
void TMainForm::SeamCreateLayers() {}
void TMainForm::SeamCloseUsbCamera() {
  mainseam::MainCam_Close();
  mainseam::MainCam_Destroy();
}
// Compare grid, palette, photo strip, pointer input.
bool TMainForm::SeamCompareGridExists() const { return false; }
bool TMainForm::SeamIsCompareGrid() const { return false; }
bool TMainForm::SeamCompareZoomSelected(bool) { return false; }
void TMainForm::SeamLeaveBlackboardMode() { BlackboardRegionMode = false; }
void TMainForm::SeamCloseAllPopups() {}
void TMainForm::SeamShowUnfreezeHint() {}
void TMainForm::SeamUpdateSceneMode(int) {}
void TMainForm::SeamPaletteMinimize() { showMinimized(); }
void TMainForm::SeamPaletteRotate() {}
void TMainForm::SeamPaletteToFront() {}
void TMainForm::SeamFreeLayersStripAndPalette() {}
void TMainForm::SeamStopScan() {}
void TMainForm::SeamStopSpotlight() {}
bool TMainForm::SeamIsPhotoPending() const { return false; }
void TMainForm::SeamRequestPhoto(int) {}
void TMainForm::SeamAddPhotoToStrip(const std::string&) {}
// Smaller forms and programs.
void TMainForm::SeamShutterFlash() {}
void TMainForm::SeamHideSubCam() {}
bool TMainForm::SeamRunSelfCheck() { return false; }
std::string TMainForm::SeamScanResultText() const { return {}; }
bool TMainForm::SeamRunWifiList() { return false; }
void TMainForm::SeamStopSlatework() {}
void TMainForm::SeamShowFocusButton(bool) {}
void TMainForm::SeamHideFocusPressed() {}
