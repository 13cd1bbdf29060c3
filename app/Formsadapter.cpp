/*
 * Connects the main window and the palette to the self-check wizard, the About window and the
 * blackboard. HideSubCam is not overridden, so it keeps the empty answer of TNoForms.
 */
#include "app/Formsadapter.h"

#include "app/Blackboard.h"
#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainpointer.h"
#include "app/Selfcheck.h"
#include "platform/dialogs/Dialogs.h"
#include "ui/About.h"

bool TFormsAdapter::RunSelfCheck() { return RunSelfCheckWizard(); }

void TFormsAdapter::StopSlatework() {
  if (Blackboard) Blackboard->StopSlatework();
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

void InstallForms(TMainForm& main, TFormCanvas* palette) {
  main.Links().SetForms(std::make_unique<TFormsAdapter>());
  // The link is already installed here, so a null palette skips only the palette's own wiring.
  if (!palette) return;
  palette->OnAbout = [] { return FormAbout ? platform::ShowModal(FormAbout) : mrOk; };
  if (Blackboard) Blackboard->SetCanvas(MakePaletteRegionCanvas(*palette));
  TMainPointer& pointer = palette->Pointer();
  TMainForm* m = &main;
  pointer.BeginRegion = [m](Qt::MouseButtons, int x, int y) { m->Links().Forms().BeginRegion(x, y); };
  pointer.DragRegion = [m](Qt::MouseButtons shift, int x, int y) {
    // Reduces the button mask to the left button: left and right held together give true, right
    // alone gives false.
    m->Links().Forms().DragRegion(x, y, (shift & Qt::LeftButton) != 0);
  };
  pointer.EndRegion = [m](Qt::MouseButtons, int x, int y) { m->Links().Forms().EndRegion(x, y); };
}
