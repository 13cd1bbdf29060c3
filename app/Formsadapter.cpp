#include "app/Formsadapter.h"

#include "app/Blackboard.h"
#include "app/Selfcheck.h"

bool TFormsAdapter::RunSelfCheck() { return RunSelfCheckWizard(); }

void TFormsAdapter::StopSlatework() {
  if (Blackboard) Blackboard->StopSlatework();
}

void TFormsAdapter::UpdateViewCursor() {
  if (Blackboard) Blackboard->UpdateViewCursor();
}

void TFormsAdapter::EnterRegionMode() {
  if (Blackboard) Blackboard->EnterRegionMode();
}

void TFormsAdapter::BeginRegion(int x, int y) {
  if (Blackboard) Blackboard->BeginRegion(x, y);
}

void TFormsAdapter::DragRegion(int x, int y, bool leftHeld) {
  if (Blackboard) Blackboard->DragRegion(x, y, leftHeld);
}

void TFormsAdapter::EndRegion(int x, int y) {
  if (Blackboard) Blackboard->EndRegion(x, y);
}
