#pragma once
// TMainView: what the frame and camera threads read of the main window. The
// main window implements it and registers itself; the live view and camera
// code never include the application's headers. All getters are plain reads
// of values the GUI thread writes; any thread may call them.
#include <string>

#include "platform/messages/Messages.h"

enum TCameraType : int { ctUsb = 0, ctWifi = 1 };

// The manual-focus button asks the main window to focus the USB camera
// (wParam 0, lParam 0).
constexpr UINT WM_FOCUS_REQUEST = WM_USER + 28;  // 1052

class TMainView {
 public:
  virtual ~TMainView() = default;

  // The window the worker threads send their messages to.
  virtual HWND MainWindowHandle() const = 0;
  virtual bool IsMainWindowVisible() const = 0;

  virtual TCameraType GetCameraType() const = 0;
  virtual int GetResolutionIndex() const = 0;
  virtual int GetResolutionWidth(int index) const = 0;
  virtual int GetResolutionHeight(int index) const = 0;
  virtual bool IsCameraOpen() const = 0;

  virtual bool IsNegative() const = 0;
  virtual bool IsMono() const = 0;
  virtual bool IsMirror() const = 0;
  virtual bool IsTextMode() const = 0;

  // Design pixels to screen pixels, as the window layouts scale them.
  virtual int ScaleValue(int value) const = 0;

  // Language-dependent overlay pictures, as the language table reads now
  // (relative paths written with backslashes).
  virtual std::string WaitingPicturePath() const = 0;
  virtual std::string ScanBackPicturePath() const = 0;

  // The tool palette's calls the worker threads hand to the GUI thread; each
  // does nothing while there is no palette. GUI thread only.
  virtual void ClearPaletteOverlay() = 0;
  virtual void EnablePaletteToolBar() = 0;
  virtual void DisablePaletteToolBar() = 0;
};

// The registered main window, null before it registers and after it leaves.
// Set on the GUI thread while no worker thread runs.
TMainView* GetMainView();
void SetMainView(TMainView* view);
