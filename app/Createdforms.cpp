#include "app/Createdforms.h"

#include "camera/Subcam.h"

void TCreatedForms::HideSubCam() {
  if (FormSubCam && !FormSubCam->isHidden()) FormSubCam->hide();
}
