#pragma once
// TPhotoLink: what the main window asks of the photo strip, the compare grid,
// the frame thread's photo requests and the overlays that answer a photo (the
// shutter flash, the manual-focus button).
//
// For the engineers of those units: implement the calls your unit owns,
// deriving from TNoPhotos so the others keep their absent answers, and
// install the link with MainForm->Links().SetPhotos(...) on the GUI thread
// once your forms exist. Two units that both land here combine into one link
// (one adapter forwarding to each). Every call comes on the GUI thread.
//
// TNoPhotos is what the main window holds while none of them exists: each
// call answers as if the unit were absent, as noted per call.
#include <string>

class TPhotoLink {
 public:
  virtual ~TPhotoLink() = default;

  // True while a compare grid exists (open or hidden). Absent: false.
  virtual bool CompareGridExists() const = 0;
  // True while the compare grid is what is shown. Absent: false.
  virtual bool IsCompareGrid() const = 0;
  // Zooms the selected grid cell in or out; true when it changed, so the
  // picture is repainted. Absent: false.
  virtual bool CompareZoomSelected(bool in) = 0;
  // Turns the selected grid cell a quarter turn and repaints at once; true
  // when a cell was turned. Absent: false.
  virtual bool CompareRotateSelected() = 0;
  // True while a photo request has not been answered yet. Absent: false.
  virtual bool IsPhotoPending() const = 0;
  // Sets the frame thread's photo request: kind 1 adds the photo to the
  // strip, kind 2 answers with the shutter flash. Absent: nothing.
  virtual void RequestPhoto(int kind) = 0;
  // Adds a saved photo (its full path) to the strip. Absent: nothing.
  virtual void AddPhotoToStrip(const std::string& file) = 0;
  // The short black flash over the screen after a key photo. Absent: nothing.
  virtual void ShutterFlash() = 0;
  // Shows or hides the manual-focus button. Absent: nothing.
  virtual void ShowFocusButton(bool show) = 0;
  // Puts the manual-focus button back to rest once focusing ends. Absent: nothing.
  virtual void HideFocusPressed() = 0;
  // Frees the strip's items as the main window closes. Absent: nothing.
  virtual void FreeAtClose() = 0;
};

class TNoPhotos : public TPhotoLink {
 public:
  bool CompareGridExists() const override { return false; }
  bool IsCompareGrid() const override { return false; }
  bool CompareZoomSelected(bool) override { return false; }
  bool CompareRotateSelected() override { return false; }
  bool IsPhotoPending() const override { return false; }
  void RequestPhoto(int) override {}
  void AddPhotoToStrip(const std::string&) override {}
  void ShutterFlash() override {}
  void ShowFocusButton(bool) override {}
  void HideFocusPressed() override {}
  void FreeAtClose() override {}
};
