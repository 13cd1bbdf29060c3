#pragma once
// Stand-ins for the Wi-Fi camera API, which is not in the tree yet: each
// answers as an absent camera does (not previewing, no resolutions) so the
// main window runs without it. Replaced by the real functions of the same
// names when that unit lands.
#include <string>

namespace mainseam {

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
