#pragma once
// TFormsLink: what the main window asks of the smaller forms: the
// second-camera window, the self-check wizard and blackboard writing.
//
// For the engineers of those forms: implement the calls your form owns,
// deriving from TNoForms so the others keep their absent answers, and
// install the link with MainForm->Links().SetForms(...) on the GUI thread
// once the forms exist. Every call comes on the GUI thread. Start-up installs
// TCreatedForms (app/Createdforms.h); a form's call goes there.
//
// TNoForms is what the main window holds while none of them exists: each
// call answers as if the form were absent, as noted per call.
class TFormsLink {
 public:
  virtual ~TFormsLink() = default;

  // Hides the second-camera window. Absent: nothing.
  virtual void HideSubCam() = 0;
  // Opens the self-check wizard; false when one is open already. Absent: false.
  virtual bool RunSelfCheck() = 0;
  // Ends blackboard writing once it reports done. Absent: nothing.
  virtual void StopSlatework() = 0;
  // Blackboard region selection: while BlackboardRegionMode is on, every
  // press, move and release on the video panel (panel pixels; leftHeld: the
  // left button is held during the move). Absent: nothing.
  virtual void BeginRegion(int x, int y) {}
  virtual void DragRegion(int x, int y, bool leftHeld) {}
  virtual void EndRegion(int x, int y) {}
};

class TNoForms : public TFormsLink {
 public:
  void HideSubCam() override {}
  bool RunSelfCheck() override { return false; }
  void StopSlatework() override {}
};
