#include "app/Createdforms.h"

#include <memory>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "camera/Subcam.h"

void TCreatedForms::HideSubCam() {
  if (FormSubCam && !FormSubCam->isHidden()) FormSubCam->hide();
}

void LinkCreatedForms(TMainForm& main) {
  main.Links().SetForms(std::make_unique<TCreatedForms>());
  if (FormCanvas) {
    FormCanvas->SubCamShowing = [] { return FormSubCam && !FormSubCam->isHidden(); };
    FormCanvas->ShowSubCam = [](bool show) {
      if (FormSubCam) FormSubCam->setVisible(show);
    };
  }
}
