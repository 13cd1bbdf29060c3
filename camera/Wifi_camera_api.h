#pragma once
// The flat Wi-Fi camera API.

// Creates / deletes the lock that serialises the camera SDK's calls; once
// each, before the first window and after the message loop. GUI thread.
void WifiCam_InitLock();
void WifiCam_DeleteLock();
