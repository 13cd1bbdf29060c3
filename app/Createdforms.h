#pragma once
// TCreatedForms: the main window's TFormsLink as start-up installs it once
// the program's forms exist; each call reaches the form global start-up
// created. A form not built yet keeps the absent answer of TNoForms.
// GUI thread.
#include "app/Formslink.h"

class TMainForm;

class TCreatedForms : public TNoForms {
 public:
  // Hides the second-camera window when it is showing.
  void HideSubCam() override;
};

// Installs TCreatedForms in the main window and hands the tool palette the
// second-camera window. Once, after the forms are created. GUI thread.
void LinkCreatedForms(TMainForm& main);
