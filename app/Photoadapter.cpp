/*
 * Forwards the main window's photo calls to the units that carry them out. Photo requests go
 * straight to the active frame thread, overlay calls go to their forms when these exist, and grid
 * and strip calls go to the strip owned here. Construction also installs lambdas in the palette
 * and its pointer handler, through which their calls reach the same strip. Those lambdas hold a
 * bare strip pointer, so the destructor has to empty them before the strip goes.
 */
#include "app/Photoadapter.h"

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainpointer.h"
#include "app/Photostrip.h"
#include "liveview/Masklayer.h"
#include "liveview/Mfocus.h"

TPhotoAdapter::TPhotoAdapter(TMainForm& form)
    : form_(form), strip_(std::make_unique<TPhotoStrip>(form)) {
  HookPalette();
}

// The body runs before strip_ is destroyed, so the hooks are emptied while their target still
// lives. canvas_ turns null by itself when the palette is deleted first; then there is nothing to
// unhook.
TPhotoAdapter::~TPhotoAdapter() {
  if (!canvas_) return;
  TFormCanvas& c = *canvas_;
  c.LayoutPhotoPanel = c.ShowPhotoPanel = c.HidePhotoPanel = nullptr;
  c.OpenCompareGrid = c.CloseCompareGrid = c.RotateCompareCell = c.RefitCompareCell = nullptr;
  TMainPointer& p = c.Pointer();
  p.CompareButtonsDown = nullptr;
  p.CompareMouseDown = p.CompareMouseMove = nullptr;
  p.CompareMouseUp = nullptr;
}

void TPhotoAdapter::HookPalette() {
  if (!FormCanvas || FormCanvas->Main() != &form_) return;
  canvas_ = FormCanvas;
  TFormCanvas& c = *FormCanvas;
  TPhotoStrip* s = strip_.get();
  c.LayoutPhotoPanel = [s] { s->LayoutPhotoPanel(); };
  c.ShowPhotoPanel = [s] { s->ShowPhotoPanel(); };
  c.HidePhotoPanel = [s] { s->HidePhotoPanel(); };
  c.OpenCompareGrid = [s] { s->OpenCompareGrid(); };
  c.CloseCompareGrid = [s] { s->CloseCompareGrid(); };
  c.RotateCompareCell = [s] { s->RotateCompareCell(); };
  c.RefitCompareCell = [s] { s->RefitCompareCell(); };
  TMainPointer& p = c.Pointer();
  p.CompareButtonsDown = [s](int x, int y) { return s->CompareButtonsDown(x, y); };
  p.CompareMouseDown = [s](int x, int y) { s->CompareMouseDown(x, y); };
  p.CompareMouseMove = [s](int x, int y) { s->CompareMouseMove(x, y); };
  p.CompareMouseUp = [s] { s->CompareMouseUp(); };
  // The palette laid itself out before the strip existed.
  s->LayoutPhotoPanel();
}

bool TPhotoAdapter::IsPhotoPending() const {
  return form_.ActiveFrameThread && form_.ActiveFrameThread->GetPhotoRequest() != 0;
}

void TPhotoAdapter::RequestPhoto(int kind) {
  // Zero means no request to IsPhotoPending, and the kind is passed on as one byte: 256 would wrap
  // to 0, so kinds outside 1 to 255 are dropped.
  if (!form_.ActiveFrameThread || kind <= 0 || kind > 255) return;
  form_.ActiveFrameThread->RequestPhoto(static_cast<std::uint8_t>(kind), form_.PhotoPath,
                                        form_.PictureFormat);
}

void TPhotoAdapter::ShutterFlash() {
  if (FormMaskLayer) FormMaskLayer->Flash();
}

void TPhotoAdapter::ShowFocusButton(bool show) {
  if (FormMFocus) FormMFocus->setVisible(show);
}

void TPhotoAdapter::HideFocusPressed() {
  if (FormMFocus) FormMFocus->ShowPressed(false);
}

bool TPhotoAdapter::CompareGridExists() const { return strip_->CompareGridExists(); }

bool TPhotoAdapter::IsCompareGrid() const { return strip_->IsCompareGrid(); }

bool TPhotoAdapter::CompareZoomSelected(bool in) { return strip_->ZoomCompareCell(in); }

bool TPhotoAdapter::CompareRotateSelected() { return strip_->RotateCompareCell(); }

void TPhotoAdapter::AddPhotoToStrip(const std::string& file) { strip_->AddSavedPhoto(file); }

void TPhotoAdapter::FreeAtClose() { strip_->FreeAtClose(); }
