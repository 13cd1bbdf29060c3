#pragma once
// TPhotoAdapter: the main window's photo link (app/Photolink.h) over the
// units that answer it: the frame thread's photo requests, the shutter flash
// (FormMaskLayer) and the manual-focus button (FormMFocus). Calls whose unit
// does not exist yet keep their absent answers. Installed at start-up with
// MainForm->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*MainForm)).
// GUI thread.
#include <string>

#include "app/Photolink.h"

class TMainForm;

class TPhotoAdapter : public TNoPhotos {
 public:
  explicit TPhotoAdapter(TMainForm& form) : form_(form) {}

  // The active frame thread still holds a photo request.
  bool IsPhotoPending() const override;
  // Queues a photo of the given kind on the active frame thread, to the
  // window's PhotoPath in its PictureFormat as they are now; nothing without
  // a frame thread.
  void RequestPhoto(int kind) override;
  void ShutterFlash() override;
  void ShowFocusButton(bool show) override;
  void HideFocusPressed() override;

 private:
  TMainForm& form_;  // borrowed: the window that holds this link
};
