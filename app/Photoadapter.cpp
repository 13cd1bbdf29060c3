#include "app/Photoadapter.h"

#include "app/Main.h"
#include "liveview/Masklayer.h"
#include "liveview/Mfocus.h"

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
