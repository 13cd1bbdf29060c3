#pragma once
// The simulated cameras' folder: one sub-folder per camera with its
// description (camera.txt, written once) and its live state (state.txt:
// plugged or not, control values and flags). Every process that opens the
// folder sees the same state: each change is a read-modify-write under an
// flock on state.lock, published by an atomic rename, so concurrent writers
// never lose an update and readers never see half a file. Any thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/CaptureDevice.h"

namespace platform::capture::sim {

struct SimControl {
  ControlId id = ControlId::Brightness;
  ControlRange range;
};

struct SimCameraDesc {
  std::string id;  // folder name; chosen at creation when empty ("camN")
  int order = 0;   // enumeration position; given at creation
  bool hasFriendlyName = true;
  std::string friendlyName = "USB Document Camera";
  std::string vid = "0c45";  // four hex digits
  std::string pid = "1111";
  std::string devicePath;  // empty: built from vid/pid and the id
  std::vector<StreamFormat> formats;
  std::vector<SimControl> controls;  // a control not listed is absent
  int xuUnit = 4;  // unit id of the vendor extension unit; -1 none
};

struct SimCameraState {
  bool plugged = true;
  long values[ControlCount] = {};
  long flags[ControlCount] = {};
};

// The folder of simulated cameras (ORBIVUE_SIMCAM_DIR), or "" when the real
// backend is active.
std::string SimCamRoot();

// A document camera: MJPG 3264x2448 and 2592x1944 at 15 fps, 1920x1080,
// 1280x720 and 640x480 at 30 fps, YUY2 1280x720 at 10 fps and 640x480 at
// 30 fps; every control with a range; vid_0c45&pid_1111.
SimCameraDesc DefaultDocumentCamera();

// Writes a new camera into root (created if needed) with its initial state
// (plugged, every control at its default; exposure and focus automatic when
// they can be). Returns the camera's id, or "" when it exists or cannot be
// written.
std::string CreateSimCamera(const std::string& root, SimCameraDesc desc);

// Every camera in root in enumeration order (order, then id), plugged or not.
std::vector<SimCameraDesc> ListSimCameras(const std::string& root);

// Reads one description from a camera folder.
std::optional<SimCameraDesc> ReadSimCamera(const std::string& cameraDir);

// The device path of a described camera.
std::string SimDevicePath(const SimCameraDesc& desc);

// Reads the live state. False when the camera folder is gone.
bool ReadSimState(const std::string& cameraDir, SimCameraState& state);

// Changes the live state atomically with respect to every other process.
// False when the camera folder is gone or the file cannot be written.
bool UpdateSimState(const std::string& cameraDir, const std::function<void(SimCameraState&)>& change);

// Parses "WxH" ("1920x1080"). Empty on error or a non-positive size.
std::optional<std::pair<int, int>> ParseSize(const std::string& text);

}  // namespace platform::capture::sim
