#pragma once
// The watch on the USB cameras' key channel while no main window exists: a
// key code 3 or 20 starts (or activates) the main program. Main thread only.

namespace qixcom {

// Key codes that ask for the main program.
constexpr long kLaunchKeyCode = 3;
constexpr long kLaunchKeyCodeAlt = 20;
// After a start request the watch pauses this long, so the program can come up.
constexpr int kLaunchPauseMs = 3000;
// The camera list is compared every this many calls (about every 3 s).
constexpr int kDeviceCheckEveryCalls = 30;

// Creates the watcher and binds the cameras, when there is none.
void CreateCameraWatcher();
// Deletes the watcher, if any.
void DestroyCameraWatcher();
// Reads every held camera's key channel once (clearing codes it finds) and
// reacts to the first start code.
void PollCameraKeys();
// Counts its calls; on every kDeviceCheckEveryCalls-th one rebuilds the
// watcher when the cameras changed, or builds it when there is none.
void CheckCameraListChange();

}  // namespace qixcom
