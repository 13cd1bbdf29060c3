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
  // The self-check wizard (app/Selfcheck.h).
  bool RunSelfCheck() override;
  // Blackboard writing (app/Blackboard.h); nothing while it does not exist.
  void StopSlatework() override;
  void BeginRegion(int x, int y) override;
  void DragRegion(int x, int y, bool leftHeld) override;
  void EndRegion(int x, int y) override;
};

// Installs TCreatedForms in the main window and hands the tool palette the
// second-camera window, the About window and blackboard writing (its overlay
// and the video panel's events in region mode). Once, after the forms are
// created. GUI thread.
void LinkCreatedForms(TMainForm& main);
