#pragma once
// The only way the program reaches a USB camera: two camera slots, A and B,
// each holding at most one CCaptureVideo, and a role flag that says which
// slot holds the main camera. UsbCamA_/UsbCamB_ act on one slot, MainCam_ on
// the main camera's slot, SubCam_ on the other one.
//
// Every function may be called from any thread. A slot's object is shared:
// a call works on the object the slot held when the call began, and an
// object replaced or closed meanwhile lives on until that call (or a frame
// taken from it, until ReleaseFrame) is done, so no thread ever uses a
// deleted camera. Functions of a slot that is not open return the fixed
// default given with each one instead of failing.
#include <cstdint>
#include <string>

#include "camera/Ccapturevideo.h"

// --- slot A (the UsbCamB_ functions below are the same for slot B) ------------

// Replaces the slot's object by a new one that lists the devices and chooses
// one by the role's rule (excludeIndex skipped); the open flag is left as it
// was. False, with the slot empty, when no device qualifies.
bool UsbCamA_Create(TCameraRole role, int32_t excludeIndex);
// Deletes the slot's object; the open flag is left as it was.
void UsbCamA_Destroy();
// Builds the object's graph: true and the slot open when that succeeds
// (at once when it was built before); false and the slot closed otherwise.
bool UsbCamA_Open();
// Deletes the object and closes the slot. Always true.
bool UsbCamA_Close();
// The open flag is set and the slot holds an object.
bool UsbCamA_IsOpen();
// The object's device index, also when not open; -1 without an object.
int32_t UsbCamA_GetDeviceIndex();
// The first ready frame slot with its bytes and length, or -1 (not open: -1).
// The bytes stay valid until UsbCamA_ReleaseFrame(slot).
int32_t UsbCamA_TakeFrame(uint8_t*& data, int32_t& length);
// Releases a frame slot taken from this slot's camera (also after the camera
// was closed or replaced meanwhile).
void UsbCamA_ReleaseFrame(int32_t slot);
// Open: CCaptureVideo's operation of the same name; not open: the value in brackets.
bool UsbCamA_LoadResolutions();                              // (false) true when it returned 0
bool UsbCamA_SetResolution(int32_t index, int32_t table);   // (false) true when it returned 0
int32_t UsbCamA_GetResolutionWidth(int32_t i);              // (0)
int32_t UsbCamA_GetResolutionHeight(int32_t i);             // (0)
int32_t UsbCamA_GetResolutionCount();                       // (0)
bool UsbCamA_Resume();                                       // (false) true when Resume returned 0
bool UsbCamA_ResumeAfterPause();                             // (false) the same as Resume
bool UsbCamA_Pause();                                        // (false) true when Pause returned 0
void UsbCamA_SetBrightness(int32_t value);                   // (nothing)
void UsbCamA_SetContrast(int32_t value);                     // (nothing)
void UsbCamA_SetSaturation(int32_t value);                   // (nothing)
void UsbCamA_SetExposure(int32_t value);                     // (nothing)
void UsbCamA_SetFocus(int32_t value);                        // (nothing)
void UsbCamA_SetKeyCode(int32_t value);                      // (nothing)
void UsbCamA_SetAutoExposure();                              // (nothing)
void UsbCamA_SetAutoFocus();                                 // (nothing)
int32_t UsbCamA_GetKeyCode();                                // (0)
int32_t UsbCamA_GetFocus();                                  // (-1)
bool UsbCamA_GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def);  // (false)
bool UsbCamA_GetContrastRange(int32_t& min, int32_t& max, int32_t& def);    // (false)
bool UsbCamA_GetSaturationRange(int32_t& min, int32_t& max, int32_t& def);  // (false)
bool UsbCamA_GetExposureRange(int32_t& min, int32_t& max, int32_t& def);    // (false)
bool UsbCamA_GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def);     // (false)
bool UsbCamA_GetFocusRange(int32_t& min, int32_t& max, int32_t& def);       // (false)
bool UsbCamA_IsPaused();                                     // (false)
bool UsbCamA_IsVid1bcf();                                    // (false)
bool UsbCamA_IsResponsive();                                 // (false)
bool UsbCamA_HasManualFocus();                               // (false)
std::string UsbCamA_GetDeviceName();                         // (empty)

// --- slot B ----------------------------------------------------------------------
bool UsbCamB_Create(TCameraRole role, int32_t excludeIndex);
void UsbCamB_Destroy();
bool UsbCamB_Open();
bool UsbCamB_Close();
bool UsbCamB_IsOpen();
int32_t UsbCamB_GetDeviceIndex();
int32_t UsbCamB_TakeFrame(uint8_t*& data, int32_t& length);
void UsbCamB_ReleaseFrame(int32_t slot);
bool UsbCamB_LoadResolutions();
bool UsbCamB_SetResolution(int32_t index, int32_t table);
int32_t UsbCamB_GetResolutionWidth(int32_t i);
int32_t UsbCamB_GetResolutionHeight(int32_t i);
int32_t UsbCamB_GetResolutionCount();
bool UsbCamB_Resume();
bool UsbCamB_ResumeAfterPause();
bool UsbCamB_Pause();
void UsbCamB_SetBrightness(int32_t value);
void UsbCamB_SetContrast(int32_t value);
void UsbCamB_SetSaturation(int32_t value);
void UsbCamB_SetExposure(int32_t value);
void UsbCamB_SetFocus(int32_t value);
void UsbCamB_SetKeyCode(int32_t value);
void UsbCamB_SetAutoExposure();
void UsbCamB_SetAutoFocus();
int32_t UsbCamB_GetKeyCode();
int32_t UsbCamB_GetFocus();
bool UsbCamB_GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def);
bool UsbCamB_GetContrastRange(int32_t& min, int32_t& max, int32_t& def);
bool UsbCamB_GetSaturationRange(int32_t& min, int32_t& max, int32_t& def);
bool UsbCamB_GetExposureRange(int32_t& min, int32_t& max, int32_t& def);
bool UsbCamB_GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def);
bool UsbCamB_GetFocusRange(int32_t& min, int32_t& max, int32_t& def);
bool UsbCamB_IsPaused();
bool UsbCamB_IsVid1bcf();
bool UsbCamB_IsResponsive();
bool UsbCamB_HasManualFocus();
std::string UsbCamB_GetDeviceName();
// --- the main camera: slot B when UsbCam_MainIsB(), else slot A --------------------

// UsbCam_OpenAndChoose.
bool MainCam_OpenAndChoose();
void MainCam_Destroy();
bool MainCam_Open();
bool MainCam_Close();
bool MainCam_IsOpen();
int32_t MainCam_GetDeviceIndex();
int32_t MainCam_TakeFrame(uint8_t*& data, int32_t& length);
void MainCam_ReleaseFrame(int32_t slot);
// Releases a taken frame by exchanging buffers (SampleGrabberCB::
// ExchangeFrame): `buffer` receives the frame. False leaves the frame taken.
bool MainCam_ExchangeFrame(int32_t slot, platform::FrameBytes& buffer);
bool MainCam_LoadResolutions();
bool MainCam_SetResolution(int32_t index, int32_t table);
int32_t MainCam_GetResolutionWidth(int32_t i);
int32_t MainCam_GetResolutionHeight(int32_t i);
int32_t MainCam_GetResolutionCount();
bool MainCam_Resume();
bool MainCam_ResumeAfterPause();
bool MainCam_Pause();
void MainCam_SetBrightness(int32_t value);
void MainCam_SetContrast(int32_t value);
void MainCam_SetSaturation(int32_t value);
void MainCam_SetExposure(int32_t value);
void MainCam_SetFocus(int32_t value);
void MainCam_SetKeyCode(int32_t value);
void MainCam_SetAutoExposure();
void MainCam_SetAutoFocus();
int32_t MainCam_GetKeyCode();
int32_t MainCam_GetFocus();
bool MainCam_GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def);
bool MainCam_GetContrastRange(int32_t& min, int32_t& max, int32_t& def);
bool MainCam_GetSaturationRange(int32_t& min, int32_t& max, int32_t& def);
bool MainCam_GetExposureRange(int32_t& min, int32_t& max, int32_t& def);
bool MainCam_GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def);
bool MainCam_GetFocusRange(int32_t& min, int32_t& max, int32_t& def);
bool MainCam_IsPaused();
bool MainCam_IsVid1bcf();
bool MainCam_IsResponsive();
bool MainCam_HasManualFocus();
std::string MainCam_GetDeviceName();
// Always false.
bool MainCam_IsVid0111Or0c45();

// --- the second camera: the slot that does not hold the main camera --------------

// Create(roleSecond, MainCam_GetDeviceIndex()) on that slot.
bool SubCam_Create();
bool SubCam_Open();
bool SubCam_Close();
void SubCam_Destroy();
bool SubCam_IsOpen();
bool SubCam_Resume();
bool SubCam_LoadResolutions();
int32_t SubCam_GetResolutionWidth(int32_t i);
int32_t SubCam_GetResolutionHeight(int32_t i);
int32_t SubCam_TakeFrame(uint8_t*& data, int32_t& length);
void SubCam_ReleaseFrame(int32_t slot);
// SetResolution(index, 0): the second camera always uses table 0.
bool SubCam_SetResolution(int32_t index);

// --- the unit ------------------------------------------------------------------------

// The role flag: false slot A holds the main camera, true slot B.
bool UsbCam_MainIsB();
void UsbCam_SetMainIsB(bool mainIsB);
// Finds up to two main-type cameras, keeps the one with the wider widest
// format (slot B's on equal widths) and sets the role flag. True when a main
// camera is left in its slot; it is left built but not open, so the caller's
// MainCam_Open then succeeds at once.
bool UsbCam_OpenAndChoose();
// A device for the second-camera window ("vid_1bcf", the main camera excluded) exists.
bool UsbCam_HasSecondCamera();
// Does nothing; true.
bool UsbCam_StartupHook(int32_t stage);
