#pragma once
// TPhotoAdapter: the main window's photo link (app/Photolink.h) over the
// units that answer it: the frame thread's photo requests, the shutter flash
// (FormMaskLayer), the manual-focus button (FormMFocus), and the photo strip
// with the compare grid, which the adapter builds on the window and owns. Installed at start-up with
// MainForm->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*MainForm)).
// GUI thread.
#include <QPointer>

#include <memory>
#include <string>

#include "app/Photolink.h"

class TFormCanvas;
class TMainForm;
class TPhotoStrip;

class TPhotoAdapter : public TNoPhotos {
 public:
  explicit TPhotoAdapter(TMainForm& form);
  ~TPhotoAdapter() override;

  // The active frame thread still holds a photo request.
  bool IsPhotoPending() const override;
  // Queues a photo of the given kind on the active frame thread, to the
  // window's PhotoPath in its PictureFormat as they are now; nothing without
  // a frame thread.
  void RequestPhoto(int kind) override;
  void ShutterFlash() override;
  void ShowFocusButton(bool show) override;
  void HideFocusPressed() override;
  bool CompareGridExists() const override;
  bool IsCompareGrid() const override;
  bool CompareZoomSelected(bool in) override;
  bool CompareRotateSelected() override;
  void AddPhotoToStrip(const std::string& file) override;
  void FreeAtClose() override;

  TPhotoStrip& Strip() const { return *strip_; }

 private:
  // Gives the palette (when it is there) the strip's and the grid's hooks.
  void HookPalette();

  TMainForm& form_;  // borrowed: the window that holds this link
  std::unique_ptr<TPhotoStrip> strip_;
  QPointer<TFormCanvas> canvas_;  // the palette hooked, until it goes
};
