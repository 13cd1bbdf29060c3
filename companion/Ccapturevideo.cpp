/*
 * Turns the system's list of video inputs into control handles and uses the backlight compensation
 * property as the key channel. OpenAll fills handles and names side by side, and the key calls
 * index into them, so an index holds only until the next OpenAll. DeviceListChanged lists the
 * inputs afresh and compares names without opening a camera.
 */
#include "companion/Ccapturevideo.h"

#include <algorithm>
#include <cctype>

#include "platform/capture/CaptureDevice.h"

namespace qixcom {
namespace {

using platform::capture::ControlRange;
using platform::capture::DeviceInfo;
using platform::capture::Succeeded;
using platform::capture::VideoProcAmpProperty;

// Must be lower case: the path is lower-cased before the search, so "VID_0C45" in a path matches
// "vid_0c45".
constexpr const char* kWatchedIds[] = {"pid_1111", "vid_1bcf", "vid_0111", "vid_04f2",
                                       "vid_eb1a", "vid_0c45", "vid_041e"};

constexpr long kBrightness = static_cast<long>(VideoProcAmpProperty::Brightness);
constexpr long kKeyChannel = static_cast<long>(VideoProcAmpProperty::BacklightCompensation);

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 may be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool IsWatchedCamera(const std::string& devicePath) {
  const std::string path = Lower(devicePath);
  if (path.find("usb") == std::string::npos) return false;
  return std::any_of(std::begin(kWatchedIds), std::end(kWatchedIds),
                     [&](const char* id) { return path.find(id) != std::string::npos; });
}

CCaptureVideo::CCaptureVideo() = default;

CCaptureVideo::~CCaptureVideo() = default;

int CCaptureVideo::OpenAll() {
  // Emptied before listing, so a return of -1 leaves no camera held.
  cameras_.clear();
  names_.clear();
  std::vector<DeviceInfo> inputs;
  if (!platform::capture::EnumerateVideoInputs(inputs)) return -1;
  for (const DeviceInfo& info : inputs) {
    if (Count() == kMaxWatchedCameras) break;
    if (!info.hasFriendlyName || !IsWatchedCamera(info.devicePath)) continue;
    auto handle = platform::capture::ControlHandle::Open(info);
    if (!handle) continue;
    ControlRange range;
    if (!Succeeded(handle->GetVideoProcAmpRange(kBrightness, range))) continue;
    // Both lists grow together, after the last check that can skip a camera, which keeps their
    // indexes aligned.
    cameras_.push_back(std::move(handle));
    names_.push_back(info.friendlyName);
  }
  return Count();
}

bool CCaptureVideo::MatchingNames(std::vector<std::string>* names) {
  std::vector<DeviceInfo> inputs;
  if (!platform::capture::EnumerateVideoInputs(inputs)) return false;
  for (const DeviceInfo& info : inputs) {
    if (static_cast<int>(names->size()) == kMaxWatchedCameras) break;
    if (info.hasFriendlyName && IsWatchedCamera(info.devicePath))
      names->push_back(info.friendlyName);
  }
  return true;
}

bool CCaptureVideo::DeviceListChanged() {
  std::vector<std::string> names;
  // A failed listing counts as a change only while cameras are held.
  if (!MatchingNames(&names)) return Count() > 0;
  return names != names_;
}

bool CCaptureVideo::GetKeyCode(int index, long* code) {
  if (index < 0 || index >= Count() || !code) return false;
  auto& camera = cameras_[static_cast<std::size_t>(index)];
  // Only the success of this call matters, as proof that the channel exists; the range itself is
  // not used.
  ControlRange range;
  if (!Succeeded(camera->GetVideoProcAmpRange(kKeyChannel, range))) return false;
  long value = 0;
  long flags = 0;
  if (!Succeeded(camera->GetVideoProcAmp(kKeyChannel, value, flags))) return false;
  *code = value;
  return true;
}

void CCaptureVideo::SetKeyCode(int index, long value) {
  if (index < 0 || index >= Count()) return;
  auto& camera = cameras_[static_cast<std::size_t>(index)];
  long current = 0;
  long flags = 0;
  if (!Succeeded(camera->GetVideoProcAmp(kKeyChannel, current, flags))) return;
  // The flags just read are written back with the new value, so the property's mode stays as it
  // was.
  if (current != value) camera->SetVideoProcAmp(kKeyChannel, value, flags);
}

}  // namespace qixcom
