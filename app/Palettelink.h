#pragma once
// TPaletteLink: what the main window asks of the tool palette (TFormCanvas).
//
// For the palette's engineer: implement this interface in the palette unit
// (or a small adapter beside it that forwards to the form) and install it
// with MainForm->Links().SetPalette(...) once the palette exists (start-up
// creates it right after the main window, before the window is first shown).
// Deriving from TNoPalette takes over only some of the calls and keeps the
// absent answers for the rest. Every call comes on the GUI thread; the
// worker threads hand theirs over (TMainView's palette calls).
//
// TNoPalette is what the main window holds while there is no palette: each
// call answers as if the palette were absent, as noted per call.
#include <string>

class QWidget;
class TMainForm;

class TPaletteLink {
 public:
  virtual ~TPaletteLink() = default;

  // Wipes the live-stroke pixels once the frame thread has repainted the
  // picture with the finished stroke. Absent: nothing.
  virtual void ClearOverlay() = 0;
  // Enables / disables the bottom tool bar while a camera picture can or
  // cannot be shown. Absent: nothing.
  virtual void EnableToolBar() = 0;
  virtual void DisableToolBar() = 0;
  // Ends blackboard-region mode. Absent: clears the main window's
  // BlackboardRegionMode flag.
  virtual void LeaveBlackboardMode() = 0;
  // Closes the pen, eraser and menu pop-ups. Absent: nothing.
  virtual void CloseAllPopups() = 0;
  // Shows the short hint that the picture was unfrozen. Absent: nothing.
  virtual void ShowUnfreezeHint() = 0;
  // Follows a new resolution entry with the scene-mode controls. Absent: nothing.
  virtual void UpdateSceneMode(int index) = 0;
  // The palette's minimise action (camera key). Absent: minimises the main window.
  virtual void Minimize() = 0;
  // The palette's rotate action (camera key). Absent: turns the still or
  // live picture a quarter turn, as when no compare grid is open.
  virtual void Rotate() = 0;
  // Raises the palette above the main window. Absent: nothing.
  virtual void BringToFront() = 0;
  // Shows the freeze button pressed or at rest. Absent: nothing.
  virtual void ShowFrozen(bool frozen) = 0;
  // Ends scan mode (the scan bar). Absent: nothing.
  virtual void StopScan() = 0;
  // Ends the spotlight. Absent: nothing.
  virtual void StopSpotlight() = 0;
  // Frees the palette as the main window closes. Absent: nothing.
  virtual void FreeAtClose() = 0;
  // Lays the palette out for a new screen size, after the main window has
  // scaled its controls for it. Absent: nothing.
  virtual void ScreenChanged() = 0;

  // --- what the photo strip asks (the strip reaches back through
  // GetStripCommands, liveview/Stripcommands.h) ---
  // The Expand button's action: Hide takes Expand's place and the strip
  // opens. Absent: nothing (the strip opens itself all the same).
  virtual void Expand() = 0;
  // Freeze, Photo, Setup and Toolbox usable again as the live view returns,
  // then the focus button as UpdateFocusButton decides. Absent: only the
  // focus button.
  virtual void EnableLiveOnlyButtons() = 0;
  // The same buttons disabled and the focus button hidden while a strip
  // picture or the compare grid is shown. Absent: only the focus button.
  virtual void DisableLiveOnlyButtons() = 0;
  // The compare-limit hint beside a photo that a full four-cell grid did not
  // take (item: its thumbnail, a child of the strip's list; stripPanel: the
  // strip's panel), its hint timer started again. Absent: nothing.
  virtual void ShowCompareLimitHint(QWidget* item, QWidget* stripPanel) = 0;
  // The compare-limit hint's caption, set once as the strip is laid out.
  // Absent: nothing.
  virtual void SetCompareLimitCaption(const std::u16string& text) = 0;
  // The Move caption while one compare cell is shown alone (true) or the
  // grid's cells are shown (false). Absent: nothing.
  virtual void SetMoveCaption(bool oneCell) = 0;
};

class TNoPalette : public TPaletteLink {
 public:
  explicit TNoPalette(TMainForm& form) : form_(form) {}
  void ClearOverlay() override {}
  void EnableToolBar() override {}
  void DisableToolBar() override {}
  void LeaveBlackboardMode() override;
  void CloseAllPopups() override {}
  void ShowUnfreezeHint() override {}
  void UpdateSceneMode(int) override {}
  void Minimize() override;
  void Rotate() override;
  void BringToFront() override {}
  void ShowFrozen(bool) override {}
  void StopScan() override {}
  void StopSpotlight() override {}
  void FreeAtClose() override {}
  void ScreenChanged() override {}
  void Expand() override {}
  void EnableLiveOnlyButtons() override;
  void DisableLiveOnlyButtons() override;
  void ShowCompareLimitHint(QWidget*, QWidget*) override {}
  void SetCompareLimitCaption(const std::u16string&) override {}
  void SetMoveCaption(bool) override {}

 protected:
  TMainForm& form_;  // borrowed: the main window that holds this link
};
