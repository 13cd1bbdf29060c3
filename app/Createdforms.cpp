/*
 * Forwards the main window's requests to the forms, testing the second-camera and blackboard
 * globals at each call so that a null one is skipped. LinkCreatedForms installs this forwarder
 * even without a palette, then wires the palette, whose region events travel through the main
 * window's link to the blackboard.
 */
#include "app/Createdforms.h"

#include <memory>

#include "app/Blackboard.h"
#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainpointer.h"
#include "app/Selfcheck.h"
#include "camera/Subcam.h"
#include "platform/dialogs/Dialogs.h"
#include "ui/About.h"

void TCreatedForms::HideSubCam() {
  if (FormSubCam && !FormSubCam->isHidden()) FormSubCam->hide();
}

bool TCreatedForms::RunSelfCheck() { return RunSelfCheckWizard(); }

void TCreatedForms::StopSlatework() {
  if (Blackboard) Blackboard->StopSlatework();
}

void TCreatedForms::BeginRegion(int x, int y) {
  if (Blackboard) Blackboard->BeginRegion(x, y);
}

void TCreatedForms::DragRegion(int x, int y, bool leftHeld) {
  if (Blackboard) Blackboard->DragRegion(x, y, leftHeld);
}

void TCreatedForms::EndRegion(int x, int y) {
  if (Blackboard) Blackboard->EndRegion(x, y);
}

void LinkCreatedForms(TMainForm& main) {
  main.Links().SetForms(std::make_unique<TCreatedForms>());
  if (FormCanvas) {
    FormCanvas->SubCamShowing = [] { return FormSubCam && !FormSubCam->isHidden(); };
    FormCanvas->ShowSubCam = [](bool show) {
      if (FormSubCam) FormSubCam->setVisible(show);
    };
    FormCanvas->OnAbout = [] { return FormAbout ? platform::ShowModal(FormAbout) : mrOk; };
    // Blackboard must exist by now: the handlers around this line test their globals on each call,
    // but this step runs only once.
    if (Blackboard) Blackboard->SetCanvas(MakePaletteRegionCanvas(*FormCanvas));
    TMainPointer& pointer = FormCanvas->Pointer();
    TMainForm* m = &main;
    // The link is fetched at each event, not captured, so `main` must outlive these handlers.
    pointer.BeginRegion = [m](Qt::MouseButtons, int x, int y) {
      m->Links().Forms().BeginRegion(x, y);
    };
    pointer.DragRegion = [m](Qt::MouseButtons shift, int x, int y) {
      m->Links().Forms().DragRegion(x, y, (shift & Qt::LeftButton) != 0);
    };
    pointer.EndRegion = [m](Qt::MouseButtons, int x, int y) { m->Links().Forms().EndRegion(x, y); };
  }
}
