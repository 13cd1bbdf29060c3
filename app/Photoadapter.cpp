#include "app/Photoadapter.h"

#include "app/Main.h"
#include "app/Photostrip.h"
#include "liveview/Masklayer.h"
#include "liveview/Mfocus.h"

TPhotoAdapter::TPhotoAdapter(TMainForm& form)
    : form_(form), strip_(std::make_unique<TPhotoStrip>(form)) {}

TPhotoAdapter::~TPhotoAdapter() = default;

bool TPhotoAdapter::IsPhotoPending() const {
  return form_.ActiveFrameThread && form_.ActiveFrameThread->GetPhotoRequest() != 0;
}

void TPhotoAdapter::RequestPhoto(int kind) {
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
