#pragma once
// TFormsAdapter: the forms link start-up installs in the main window; each
// call goes to the unit that owns it, the others keep their absent answers.
#include "app/Formslink.h"

class TFormsAdapter : public TNoForms {
 public:
  // The self-check wizard (app/Selfcheck.h).
  bool RunSelfCheck() override;
  // Blackboard writing (app/Blackboard.h); nothing while it does not exist.
  void StopSlatework() override;
  void UpdateViewCursor() override;
  void EnterRegionMode() override;
  void BeginRegion(int x, int y) override;
  void DragRegion(int x, int y, bool leftHeld) override;
  void EndRegion(int x, int y) override;
};
