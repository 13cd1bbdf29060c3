/*
 * Lets several threads drive two USB cameras through free functions that forward to one shared set
 * of Slot helpers. The UsbCamA_ and UsbCamB_ functions name a slot outright, while MainCam_ and
 * SubCam_ pick theirs from mainIsB at each call. A helper copies the slot's shared pointer under
 * the mutex, then works on the camera without the lock. A slot is filled by a Create call, then
 * opened, then used for formats, frames and controls; closing empties it, so it must be created
 * again before it can be opened. UsbCam_OpenAndChoose runs these steps on both slots to settle the
 * main camera.
 */
#include "camera/Usb_camera_api.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "camera/sphcam/Sphcam.h"

// The SDK's entry points, imported by name as the presenter ships with the
// library: the loader resolves them at start, so a missing library stops the
// program there. Nothing calls them.
extern void* const SphcamImports[];
// A const array at namespace scope has internal linkage by default, and an unused internal one may
// be dropped together with its references. The extern declaration above gives it external linkage,
// so the compiler emits it.
void* const SphcamImports[] = {
    reinterpret_cast<void*>(&SPHCam_Init),       reinterpret_cast<void*>(&SPHCam_GetDeviceList),
    reinterpret_cast<void*>(&SPHCam_OpenDevice), reinterpret_cast<void*>(&SPHCam_DeviceIOCtrl),
    reinterpret_cast<void*>(&SPHCam_GetLastErr), reinterpret_cast<void*>(&SPHCam_CloseDevice),
    reinterpret_cast<void*>(&SPHCam_Free),
};

namespace {

// One camera slot. The object is shared with the calls that use it, so a
// slot closed or re-created by one thread never pulls a camera out from
// under another thread's call (the key thread polls while the connect
// thread reopens; the second-camera window's threads run beside the main
// camera's reconnection).
struct CameraSlot {
  // Held just to copy or move the pointers; no camera method is called with it held, so a slow
  // camera call does not block another thread that only needs the pointer.
  std::mutex mutex;                        // guards object and frameOwner
  // Null while the slot is empty: before the first create, after a close or destroy, and when no
  // device qualified.
  std::shared_ptr<CCaptureVideo> object;
  // Kept apart from object, because a slot may hold a camera that is not open yet. It is atomic,
  // so it is read and written without the mutex.
  std::atomic<bool> open{false};
  // The object each frame slot was taken from, kept alive until released.
  std::shared_ptr<CCaptureVideo> frameOwner[2];
};

// Both slots have the same abilities; which camera is the main one is decided by mainIsB alone.
CameraSlot slotA;
CameraSlot slotB;
// Swaps the roles of the slots without moving any object, so open flags and taken frames stay with
// their slot.
std::atomic<bool> mainIsB{false};

// Returns a copy, not a reference: the copy raises the use count under the lock, and that is what
// keeps the camera alive for the caller once the lock is gone.
std::shared_ptr<CCaptureVideo> Object(CameraSlot& slot) {
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.object;
}

// The object when the slot is open, else null.
std::shared_ptr<CCaptureVideo> OpenObject(CameraSlot& slot) {
  // The flag is checked after the pointer was copied. A slot closed right after this check does
  // not stop the caller, which finishes its call on the camera it already holds.
  auto cam = Object(slot);
  return cam && slot.open.load() ? cam : nullptr;
}

// Puts a new object (or none) into the slot. The old one is deleted here,
// outside the lock, unless another call still holds it; it is then deleted
// when that call ends.
void Replace(CameraSlot& slot, std::shared_ptr<CCaptureVideo> next) {
  // Declared outside the locked block so that it outlives the lock; the destructor of a camera may
  // then run without holding up users of the slot.
  std::shared_ptr<CCaptureVideo> old;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Both moves happen under one lock, so Object() sees either the old camera or the new one.
    // frameOwner is not touched, which keeps frames taken from the old camera valid.
    old = std::move(slot.object);
    slot.object = std::move(next);
  }
  old.reset();
}

// Reads the flag once, so one call stays on one slot even if the roles change meanwhile. Two calls
// may land on different slots, though: a frame has to be released under the same flag value it was
// taken with, since the release looks for its owner in the slot chosen then.
CameraSlot& MainSlot() { return mainIsB.load() ? slotB : slotA; }
// The mirror of MainSlot: with mainIsB false the main camera is in slotA and this returns slotB.
CameraSlot& OtherSlot() { return mainIsB.load() ? slotA : slotB; }

// Fills the slot in two steps: it empties it first, so a failed search leaves no old camera
// behind, and it publishes the new camera only after the device index is set. Other threads
// therefore never find a camera here without a chosen device.
bool SlotCreate(CameraSlot& slot, TCameraRole role, int32_t excludeIndex) {
  // Drops the slot's hold on the old camera before the devices are listed; it is deleted at this
  // point unless a running call or a taken frame still holds it.
  Replace(slot, nullptr);
  auto cam = std::make_shared<CCaptureVideo>();
  cam->EnumDevices();
  int32_t index = cam->ChooseDevice(role, excludeIndex);
  // The new camera was never put into the slot, so it is deleted on this return.
  if (index < 0) return false;
  cam->SetDeviceIndex(index);
  Replace(slot, std::move(cam));
  return true;
}

// Unlike SlotClose this leaves the open flag alone, yet SlotIsOpen still answers false, because
// OpenObject wants an object as well as the flag.
void SlotDestroy(CameraSlot& slot) { Replace(slot, nullptr); }

// Clears the flag before building, so while the graph is being built, and after a failure, other
// calls treat the slot as closed. An empty slot fails here, and a failed build leaves the camera
// in its slot, where another open can try again.
bool SlotOpen(CameraSlot& slot) {
  slot.open.store(false);
  auto cam = Object(slot);
  if (!cam || cam->BuildGraph() != 0) return false;
  slot.open.store(true);
  return true;
}

// The flag goes first, so new calls are turned away before the camera leaves the slot. Calls
// already under way keep their own reference and end normally.
bool SlotClose(CameraSlot& slot) {
  slot.open.store(false);
  Replace(slot, nullptr);
  return true;
}

bool SlotIsOpen(CameraSlot& slot) { return OpenObject(slot) != nullptr; }

// Uses Object rather than OpenObject because the index is needed before opening:
// UsbCam_OpenAndChoose passes slot A's index on to exclude it while A is still closed.
int32_t SlotGetDeviceIndex(CameraSlot& slot) {
  auto cam = Object(slot);
  return cam ? cam->GetDeviceIndex() : -1;
}

// Records which camera the frame came from, since data points into memory that lives only as long
// as that camera. On a closed slot data and length keep the caller's values, so the returned index
// must be checked first.
int32_t SlotTakeFrame(CameraSlot& slot, uint8_t*& data, int32_t& length) {
  auto cam = OpenObject(slot);
  if (!cam) return -1;
  int32_t frame = cam->TakeFrame(data, length);
  // Only 0 and 1 index frameOwner; any other result, such as -1, goes back to the caller without
  // an owner being recorded.
  if (frame == 0 || frame == 1) {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.frameOwner[frame] = cam;
  }
  return frame;
}

// Gives the frame back to the camera recorded at the take, not to the one now in the slot, which
// may be a different one after a reconnection.
void SlotReleaseFrame(CameraSlot& slot, int32_t frame) {
  if (frame != 0 && frame != 1) return;
  std::shared_ptr<CCaptureVideo> owner;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Moving the owner out empties the entry, so a second release of the same frame finds no owner
    // and does nothing.
    owner = std::move(slot.frameOwner[frame]);
  }
  // Runs without the lock. If the camera was closed meanwhile, owner may be the last reference,
  // and the camera is then deleted when this function returns.
  if (owner) owner->ReleaseFrame(frame);
}

bool SlotExchangeFrame(CameraSlot& slot, int32_t frame, platform::FrameBytes& buffer) {
  if (frame != 0 && frame != 1) return false;
  std::shared_ptr<CCaptureVideo> owner;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Copied, not moved as in SlotReleaseFrame: when the exchange fails the frame stays taken, and
    // its owner must still be on record for a later release.
    owner = slot.frameOwner[frame];
  }
  if (!owner || !owner->ExchangeFrame(frame, buffer)) return false;
  std::lock_guard<std::mutex> lock(slot.mutex);
  // The lock was free during the exchange, so another thread may have recorded a different camera
  // for this index; that entry must not be cleared. The local owner still holds a reference here,
  // so the reset cannot delete the camera under the lock.
  if (slot.frameOwner[frame] == owner) slot.frameOwner[frame].reset();
  return true;
}

// The camera's operations report success as 0; this helper and the similar ones below turn that
// into true, so false means either a failed operation or a closed slot.
bool SlotLoadResolutions(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->LoadResolutions() == 0 : false;
}

bool SlotSetResolution(CameraSlot& slot, int32_t index, int32_t table) {
  auto cam = OpenObject(slot);
  return cam ? cam->SetResolution(index, table) == 0 : false;
}

int32_t SlotGetResolutionWidth(CameraSlot& slot, int32_t i) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetResolutionWidth(i) : 0;
}

int32_t SlotGetResolutionHeight(CameraSlot& slot, int32_t i) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetResolutionHeight(i) : 0;
}

int32_t SlotGetResolutionCount(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetResolutionCount() : 0;
}

bool SlotResume(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->Resume() == 0 : false;
}

bool SlotResumeAfterPause(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->Resume() == 0 : false;
}

bool SlotPause(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->Pause() == 0 : false;
}

// Like the other setters below, this drops the value when the slot is closed. Nothing is
// remembered for a later open, so the caller has to set it again then.
void SlotSetBrightness(CameraSlot& slot, int32_t value) {
  if (auto cam = OpenObject(slot)) cam->SetBrightness(value);
}

void SlotSetContrast(CameraSlot& slot, int32_t value) {
  if (auto cam = OpenObject(slot)) cam->SetContrast(value);
}

void SlotSetSaturation(CameraSlot& slot, int32_t value) {
  if (auto cam = OpenObject(slot)) cam->SetSaturation(value);
}

void SlotSetExposure(CameraSlot& slot, int32_t value) {
  if (auto cam = OpenObject(slot)) cam->SetExposure(value);
}

void SlotSetFocus(CameraSlot& slot, int32_t value) {
  if (auto cam = OpenObject(slot)) cam->SetFocus(value);
}

void SlotSetKeyCode(CameraSlot& slot, int32_t value) {
  if (auto cam = OpenObject(slot)) cam->SetKeyCode(value);
}

void SlotSetAutoExposure(CameraSlot& slot) {
  if (auto cam = OpenObject(slot)) cam->SetAutoExposure();
}

void SlotSetAutoFocus(CameraSlot& slot) {
  if (auto cam = OpenObject(slot)) cam->SetAutoFocus();
}

// The 0 of a closed slot reads as no key to UsbKeyThread, which writes nothing back for it.
int32_t SlotGetKeyCode(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetKeyCode() : 0;
}

// Falls back to -1 where most numeric getters here use 0.
int32_t SlotGetFocus(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetFocus() : -1;
}

// In this and the other range getters a closed slot leaves min, max and def as the caller had
// them, so they may be read only after true was returned.
bool SlotGetBrightnessRange(CameraSlot& slot, int32_t& min, int32_t& max, int32_t& def) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetBrightnessRange(min, max, def) : false;
}

bool SlotGetContrastRange(CameraSlot& slot, int32_t& min, int32_t& max, int32_t& def) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetContrastRange(min, max, def) : false;
}

bool SlotGetSaturationRange(CameraSlot& slot, int32_t& min, int32_t& max, int32_t& def) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetSaturationRange(min, max, def) : false;
}

bool SlotGetExposureRange(CameraSlot& slot, int32_t& min, int32_t& max, int32_t& def) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetExposureRange(min, max, def) : false;
}

bool SlotGetKeyCodeRange(CameraSlot& slot, int32_t& min, int32_t& max, int32_t& def) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetKeyCodeRange(min, max, def) : false;
}

bool SlotGetFocusRange(CameraSlot& slot, int32_t& min, int32_t& max, int32_t& def) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetFocusRange(min, max, def) : false;
}

// False stands for a camera that is not paused and also for a closed slot; SlotIsOpen tells the
// two apart.
bool SlotIsPaused(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->IsPaused() : false;
}

bool SlotIsVid1bcf(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->IsVid1bcf() : false;
}

// A closed slot also counts as not responsive, so false alone does not show that a camera stopped
// answering.
bool SlotIsResponsive(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->IsResponsive() : false;
}

bool SlotHasManualFocus(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->HasManualFocus() : false;
}

std::string SlotGetDeviceName(CameraSlot& slot) {
  auto cam = OpenObject(slot);
  return cam ? cam->GetDeviceName() : std::string();
}
}  // namespace

// The functions for slot A and slot B only bind the slot; behaviour changed in a Slot helper
// applies to both and to the MainCam_ and SubCam_ functions that use it.
bool UsbCamA_Create(TCameraRole role, int32_t excludeIndex) { return SlotCreate(slotA, role, excludeIndex); }
void UsbCamA_Destroy() { SlotDestroy(slotA); }
bool UsbCamA_Open() { return SlotOpen(slotA); }
bool UsbCamA_Close() { return SlotClose(slotA); }
bool UsbCamA_IsOpen() { return SlotIsOpen(slotA); }
int32_t UsbCamA_GetDeviceIndex() { return SlotGetDeviceIndex(slotA); }
int32_t UsbCamA_TakeFrame(uint8_t*& data, int32_t& length) { return SlotTakeFrame(slotA, data, length); }
void UsbCamA_ReleaseFrame(int32_t slot) { SlotReleaseFrame(slotA, slot); }
bool UsbCamA_LoadResolutions() { return SlotLoadResolutions(slotA); }
bool UsbCamA_SetResolution(int32_t index, int32_t table) { return SlotSetResolution(slotA, index, table); }
int32_t UsbCamA_GetResolutionWidth(int32_t i) { return SlotGetResolutionWidth(slotA, i); }
int32_t UsbCamA_GetResolutionHeight(int32_t i) { return SlotGetResolutionHeight(slotA, i); }
int32_t UsbCamA_GetResolutionCount() { return SlotGetResolutionCount(slotA); }
bool UsbCamA_Resume() { return SlotResume(slotA); }
bool UsbCamA_ResumeAfterPause() { return SlotResumeAfterPause(slotA); }
bool UsbCamA_Pause() { return SlotPause(slotA); }
void UsbCamA_SetBrightness(int32_t value) { SlotSetBrightness(slotA, value); }
void UsbCamA_SetContrast(int32_t value) { SlotSetContrast(slotA, value); }
void UsbCamA_SetSaturation(int32_t value) { SlotSetSaturation(slotA, value); }
void UsbCamA_SetExposure(int32_t value) { SlotSetExposure(slotA, value); }
void UsbCamA_SetFocus(int32_t value) { SlotSetFocus(slotA, value); }
void UsbCamA_SetKeyCode(int32_t value) { SlotSetKeyCode(slotA, value); }
void UsbCamA_SetAutoExposure() { SlotSetAutoExposure(slotA); }
void UsbCamA_SetAutoFocus() { SlotSetAutoFocus(slotA); }
int32_t UsbCamA_GetKeyCode() { return SlotGetKeyCode(slotA); }
int32_t UsbCamA_GetFocus() { return SlotGetFocus(slotA); }
bool UsbCamA_GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetBrightnessRange(slotA, min, max, def); }
bool UsbCamA_GetContrastRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetContrastRange(slotA, min, max, def); }
bool UsbCamA_GetSaturationRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetSaturationRange(slotA, min, max, def); }
bool UsbCamA_GetExposureRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetExposureRange(slotA, min, max, def); }
bool UsbCamA_GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetKeyCodeRange(slotA, min, max, def); }
bool UsbCamA_GetFocusRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetFocusRange(slotA, min, max, def); }
bool UsbCamA_IsPaused() { return SlotIsPaused(slotA); }
bool UsbCamA_IsVid1bcf() { return SlotIsVid1bcf(slotA); }
bool UsbCamA_IsResponsive() { return SlotIsResponsive(slotA); }
bool UsbCamA_HasManualFocus() { return SlotHasManualFocus(slotA); }
std::string UsbCamA_GetDeviceName() { return SlotGetDeviceName(slotA); }

bool UsbCamB_Create(TCameraRole role, int32_t excludeIndex) { return SlotCreate(slotB, role, excludeIndex); }
void UsbCamB_Destroy() { SlotDestroy(slotB); }
bool UsbCamB_Open() { return SlotOpen(slotB); }
bool UsbCamB_Close() { return SlotClose(slotB); }
bool UsbCamB_IsOpen() { return SlotIsOpen(slotB); }
int32_t UsbCamB_GetDeviceIndex() { return SlotGetDeviceIndex(slotB); }
int32_t UsbCamB_TakeFrame(uint8_t*& data, int32_t& length) { return SlotTakeFrame(slotB, data, length); }
void UsbCamB_ReleaseFrame(int32_t slot) { SlotReleaseFrame(slotB, slot); }
bool UsbCamB_LoadResolutions() { return SlotLoadResolutions(slotB); }
bool UsbCamB_SetResolution(int32_t index, int32_t table) { return SlotSetResolution(slotB, index, table); }
int32_t UsbCamB_GetResolutionWidth(int32_t i) { return SlotGetResolutionWidth(slotB, i); }
int32_t UsbCamB_GetResolutionHeight(int32_t i) { return SlotGetResolutionHeight(slotB, i); }
int32_t UsbCamB_GetResolutionCount() { return SlotGetResolutionCount(slotB); }
bool UsbCamB_Resume() { return SlotResume(slotB); }
bool UsbCamB_ResumeAfterPause() { return SlotResumeAfterPause(slotB); }
bool UsbCamB_Pause() { return SlotPause(slotB); }
void UsbCamB_SetBrightness(int32_t value) { SlotSetBrightness(slotB, value); }
void UsbCamB_SetContrast(int32_t value) { SlotSetContrast(slotB, value); }
void UsbCamB_SetSaturation(int32_t value) { SlotSetSaturation(slotB, value); }
void UsbCamB_SetExposure(int32_t value) { SlotSetExposure(slotB, value); }
void UsbCamB_SetFocus(int32_t value) { SlotSetFocus(slotB, value); }
void UsbCamB_SetKeyCode(int32_t value) { SlotSetKeyCode(slotB, value); }
void UsbCamB_SetAutoExposure() { SlotSetAutoExposure(slotB); }
void UsbCamB_SetAutoFocus() { SlotSetAutoFocus(slotB); }
int32_t UsbCamB_GetKeyCode() { return SlotGetKeyCode(slotB); }
int32_t UsbCamB_GetFocus() { return SlotGetFocus(slotB); }
bool UsbCamB_GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetBrightnessRange(slotB, min, max, def); }
bool UsbCamB_GetContrastRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetContrastRange(slotB, min, max, def); }
bool UsbCamB_GetSaturationRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetSaturationRange(slotB, min, max, def); }
bool UsbCamB_GetExposureRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetExposureRange(slotB, min, max, def); }
bool UsbCamB_GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetKeyCodeRange(slotB, min, max, def); }
bool UsbCamB_GetFocusRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetFocusRange(slotB, min, max, def); }
bool UsbCamB_IsPaused() { return SlotIsPaused(slotB); }
bool UsbCamB_IsVid1bcf() { return SlotIsVid1bcf(slotB); }
bool UsbCamB_IsResponsive() { return SlotIsResponsive(slotB); }
bool UsbCamB_HasManualFocus() { return SlotHasManualFocus(slotB); }
std::string UsbCamB_GetDeviceName() { return SlotGetDeviceName(slotB); }

// There is no create call in this family: the main slot is filled by UsbCam_OpenAndChoose or by
// the create call of its slot. After MainCam_Close, MainCam_Open returns false until that has
// happened again.
void MainCam_Destroy() { SlotDestroy(MainSlot()); }
bool MainCam_Open() { return SlotOpen(MainSlot()); }
bool MainCam_Close() { return SlotClose(MainSlot()); }
bool MainCam_IsOpen() { return SlotIsOpen(MainSlot()); }
int32_t MainCam_GetDeviceIndex() { return SlotGetDeviceIndex(MainSlot()); }
int32_t MainCam_TakeFrame(uint8_t*& data, int32_t& length) { return SlotTakeFrame(MainSlot(), data, length); }
void MainCam_ReleaseFrame(int32_t slot) { SlotReleaseFrame(MainSlot(), slot); }
// Exchange is offered for the main camera alone; frames of the other families go back through
// their ReleaseFrame.
bool MainCam_ExchangeFrame(int32_t slot, platform::FrameBytes& buffer) {
  return SlotExchangeFrame(MainSlot(), slot, buffer);
}
bool MainCam_LoadResolutions() { return SlotLoadResolutions(MainSlot()); }
bool MainCam_SetResolution(int32_t index, int32_t table) { return SlotSetResolution(MainSlot(), index, table); }
int32_t MainCam_GetResolutionWidth(int32_t i) { return SlotGetResolutionWidth(MainSlot(), i); }
int32_t MainCam_GetResolutionHeight(int32_t i) { return SlotGetResolutionHeight(MainSlot(), i); }
int32_t MainCam_GetResolutionCount() { return SlotGetResolutionCount(MainSlot()); }
bool MainCam_Resume() { return SlotResume(MainSlot()); }
bool MainCam_ResumeAfterPause() { return SlotResumeAfterPause(MainSlot()); }
bool MainCam_Pause() { return SlotPause(MainSlot()); }
void MainCam_SetBrightness(int32_t value) { SlotSetBrightness(MainSlot(), value); }
void MainCam_SetContrast(int32_t value) { SlotSetContrast(MainSlot(), value); }
void MainCam_SetSaturation(int32_t value) { SlotSetSaturation(MainSlot(), value); }
void MainCam_SetExposure(int32_t value) { SlotSetExposure(MainSlot(), value); }
void MainCam_SetFocus(int32_t value) { SlotSetFocus(MainSlot(), value); }
void MainCam_SetKeyCode(int32_t value) { SlotSetKeyCode(MainSlot(), value); }
void MainCam_SetAutoExposure() { SlotSetAutoExposure(MainSlot()); }
void MainCam_SetAutoFocus() { SlotSetAutoFocus(MainSlot()); }
int32_t MainCam_GetKeyCode() { return SlotGetKeyCode(MainSlot()); }
int32_t MainCam_GetFocus() { return SlotGetFocus(MainSlot()); }
bool MainCam_GetBrightnessRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetBrightnessRange(MainSlot(), min, max, def); }
bool MainCam_GetContrastRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetContrastRange(MainSlot(), min, max, def); }
bool MainCam_GetSaturationRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetSaturationRange(MainSlot(), min, max, def); }
bool MainCam_GetExposureRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetExposureRange(MainSlot(), min, max, def); }
bool MainCam_GetKeyCodeRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetKeyCodeRange(MainSlot(), min, max, def); }
bool MainCam_GetFocusRange(int32_t& min, int32_t& max, int32_t& def) { return SlotGetFocusRange(MainSlot(), min, max, def); }
bool MainCam_IsPaused() { return SlotIsPaused(MainSlot()); }
bool MainCam_IsVid1bcf() { return SlotIsVid1bcf(MainSlot()); }
bool MainCam_IsResponsive() { return SlotIsResponsive(MainSlot()); }
bool MainCam_HasManualFocus() { return SlotHasManualFocus(MainSlot()); }
std::string MainCam_GetDeviceName() { return SlotGetDeviceName(MainSlot()); }
bool MainCam_OpenAndChoose() { return UsbCam_OpenAndChoose(); }
bool MainCam_IsVid0111Or0c45() { return false; }

// The main camera's index is known even while that camera is closed, so it is excluded in that
// state too; with no main camera the index passed is -1.
bool SubCam_Create() { return SlotCreate(OtherSlot(), roleSecond, MainCam_GetDeviceIndex()); }
bool SubCam_Open() { return SlotOpen(OtherSlot()); }
bool SubCam_Close() { return SlotClose(OtherSlot()); }
void SubCam_Destroy() { SlotDestroy(OtherSlot()); }
bool SubCam_IsOpen() { return SlotIsOpen(OtherSlot()); }
bool SubCam_Resume() { return SlotResume(OtherSlot()); }
bool SubCam_LoadResolutions() { return SlotLoadResolutions(OtherSlot()); }
int32_t SubCam_GetResolutionWidth(int32_t i) { return SlotGetResolutionWidth(OtherSlot(), i); }
int32_t SubCam_GetResolutionHeight(int32_t i) { return SlotGetResolutionHeight(OtherSlot(), i); }
int32_t SubCam_TakeFrame(uint8_t*& data, int32_t& length) { return SlotTakeFrame(OtherSlot(), data, length); }
void SubCam_ReleaseFrame(int32_t slot) { SlotReleaseFrame(OtherSlot(), slot); }
bool SubCam_SetResolution(int32_t index) { return SlotSetResolution(OtherSlot(), index, 0); }

bool UsbCam_MainIsB() { return mainIsB.load(); }
// Takes effect at the next MainCam_ or SubCam_ call; cameras already open stay open and merely
// answer to the other family.
void UsbCam_SetMainIsB(bool value) { mainIsB.store(value); }

bool UsbCam_OpenAndChoose() {
  // Slot A is the main one until the end, so every early return below leaves the role with A.
  mainIsB.store(false);
  if (!UsbCamA_Create(roleMain, -1)) return false;
  // A's index is excluded so that one device cannot fill both slots. Without a second camera there
  // is nothing to compare, and A is kept without being opened here.
  if (!UsbCamB_Create(roleMain, UsbCamA_GetDeviceIndex())) return true;
  if (!UsbCamA_Open()) {
    UsbCamA_Destroy();
    UsbCamB_Destroy();
    return false;
  }
  // A was opened just above and stays open on this return, unlike the case where both cameras are
  // compared.
  if (!UsbCamB_Open()) {
    UsbCamB_Destroy();
    return true;
  }
  // Both slots must be open here, as the width getters below return 0 for a closed one.
  UsbCamA_LoadResolutions();
  UsbCamB_LoadResolutions();
  // The camera with the wider widest format is the main one; heights do not count.
  if (UsbCamB_GetResolutionWidth(0) < UsbCamA_GetResolutionWidth(0)) {
    // With widths of 1920 for A and 1280 for B, 1280 < 1920 holds and B is given up. With 1920 for
    // both the test fails, so the other branch keeps B.
    UsbCamB_Close();
    // Only the flag is cleared: the camera and its graph stay in the slot, ready for MainCam_Open.
    // Until then the calls that need an open slot return their defaults.
    slotA.open.store(false);
  } else {
    UsbCamA_Close();
    slotB.open.store(false);
    // Set last; until this point MainCam_ calls still go to slot A, which is empty by now and
    // answers with defaults.
    mainIsB.store(true);
  }
  return true;
}

bool UsbCam_HasSecondCamera() {
  // A local camera does the search, so neither slot is disturbed and the probe is gone when the
  // function returns.
  CCaptureVideo probe;
  probe.EnumDevices();
  return probe.ChooseDevice(roleSecond, MainCam_GetDeviceIndex()) >= 0;
}

bool UsbCam_StartupHook(int32_t) { return true; }
