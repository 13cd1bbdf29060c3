#pragma once
// Stand-ins for units the main window calls that are not in the tree yet:
// the USB and Wi-Fi camera APIs and the UI language table entries. Each
// answers as an absent camera does (closed, no resolutions, no range) so the
// main window runs without them. Replaced by the real units' functions of the
// same names when those land.
#include <string>

namespace mainseam {

// UI language table.
constexpr int ulSimplifiedChinese = 1;
int GetLanguage();
std::u16string TextRavenor();
std::u16string TextSearchingDevice();

// USB main camera.
bool MainCam_LoadResolutions();
int MainCam_GetResolutionCount();
int MainCam_GetResolutionWidth(int index);
int MainCam_GetResolutionHeight(int index);
bool MainCam_SetResolution(int index, int streamMode);
bool MainCam_IsOpen();
bool MainCam_IsResponsive();
bool MainCam_Resume();
void MainCam_Close();
void MainCam_Destroy();
bool MainCam_GetBrightnessRange(int& min, int& max, int& def);
bool MainCam_GetContrastRange(int& min, int& max, int& def);
bool MainCam_GetSaturationRange(int& min, int& max, int& def);
bool MainCam_GetExposureRange(int& min, int& max, int& def);
bool MainCam_GetFocusRange(int& min, int& max, int& def);
bool MainCam_GetKeyCodeRange(int& min, int& max, int& def);
bool MainCam_SetBrightness(int value);
bool MainCam_SetContrast(int value);
bool MainCam_SetSaturation(int value);
bool MainCam_SetKeyCode(int value);
bool MainCam_SetAutoExposure();
bool MainCam_SetExposure(int value);
bool MainCam_IsVid1bcf();
bool MainCam_SetAutoFocus();
int MainCam_GetFocus();
bool MainCam_SetFocus(int value);
bool MainCam_HasManualFocus();

// Wi-Fi camera ("no camera" until its API lands).
bool WifiCam_LoadResolutions();
int WifiCam_GetResolutionCount();
int WifiCam_GetResolutionWidth(int index);
int WifiCam_GetResolutionHeight(int index);
bool WifiCam_SetResolution(int index);
bool WifiCam_IsPreviewing();
void WifiCam_StartAutoFocus();
void WifiCam_StopAutoFocus();
void WifiCam_LoadWifiSettings();

}  // namespace mainseam
