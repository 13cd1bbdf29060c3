#pragma once
// TFormsAdapter: the forms link start-up installs in the main window; each
// call goes to the unit that owns it, the others keep their absent answers.
#include "app/Formslink.h"

class TFormCanvas;
class TMainForm;

class TFormsAdapter : public TNoForms {
 public:
  // The self-check wizard (app/Selfcheck.h).
  bool RunSelfCheck() override;
  // Blackboard writing (app/Blackboard.h); nothing while it does not exist.
  void StopSlatework() override;
  void BeginRegion(int x, int y) override;
  void DragRegion(int x, int y, bool leftHeld) override;
  void EndRegion(int x, int y) override;
};

// Installs the forms link in the main window and hands the palette's About
// entry and blackboard-region events to their units. GUI thread, once the
// palette and the forms exist; palette may be null.
void InstallForms(TMainForm& main, TFormCanvas* palette);
