#pragma once
// TStripCommands: what the tool palette and the main window's pointer input
// ask of the photo strip and the compare grid. The strip implements it and
// registers itself while it exists; callers find null before that. Every
// call comes on the GUI thread, with no lock held.
class TStripCommands {
 public:
  virtual ~TStripCommands() = default;

  // Lays the strip out by the palette's places (GetPalettePlaces); the
  // palette calls it once it is laid out itself.
  virtual void LayoutPhotoPanel() = 0;
  // Shows / hides the strip panel (the palette's Expand and Hide).
  virtual void ShowPhotoPanel() = 0;
  virtual void HidePhotoPanel() = 0;

  // The main window's part of opening the compare grid: a shown strip
  // picture goes back to the live view, the grid is made with two cells and
  // its layer becomes the active one, the strip is shown and the cameras
  // hold one freeze level. Nothing while the grid is open.
  virtual void CompareOn() = 0;
  // The main window's part of closing it: a maximised cell's view goes back
  // into its photo, the live view comes back with its layer, the grid is
  // freed (strokes on its own layer with it), the zoom is applied again, the
  // live-only buttons are enabled and the freeze level is released. Nothing
  // while no grid is open.
  virtual void CompareOff() = 0;
  // One selected cell shown alone / back to the grid (the grid's maximise
  // and back-to-grid icons). Nothing without a grid or a selected picture.
  virtual void MaximiseCompareCell() = 0;
  virtual void ReturnToCompareGrid() = 0;
  // The selected cell turned a quarter, zoomed in or out, or fitted again;
  // each false when there is no selected cell (nothing changed).
  virtual bool RotateCompareCell() = 0;
  virtual bool ZoomCompareCell(bool in) = 0;
  virtual bool RefitCompareCell() = 0;

  // A shown strip picture gives way to the live view (its view is kept).
  virtual void ReturnToLiveView() = 0;
};

// The registered strip, null while there is none. GUI thread.
TStripCommands* GetStripCommands();
void SetStripCommands(TStripCommands* strip);
