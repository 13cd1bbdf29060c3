#pragma once
// Where the tool palette's controls lie on the main window, for the forms
// placed beside them (the manual-focus button, the photo strip). Until the
// palette installs its own answer these are its 1920 x 1080 design places,
// scaled to the screen.
#include <functional>

class QWidget;

struct TPalettePlaces {
  int ExpandLeft = 0;       // left edge of the Expand button (the strip opens to its right)
  int LogoBottom = 0;       // bottom edge of the logo at the top
  int SaveAsRight = 0;      // right edge of the Save As button
  int BarTop = 0;           // top edge of the bottom bar, where the Minimise panel starts
  int MinimiseHeight = 0;   // height of the Minimise panel
};

// The places now, in main-window pixels. GUI thread.
TPalettePlaces GetPalettePlaces();
// The design places, scaled (what GetPalettePlaces answers without a palette).
TPalettePlaces DesignPalettePlaces();
// Replaces the answer (null: the design places again). GUI thread.
void SetPalettePlaces(std::function<TPalettePlaces()> source);

// The lowest of the palette's layers on the main window, null without a
// palette. The forms placed beside the palette's controls stack directly
// under it, so its open columns, pop-ups and hints lie over them whatever
// was shown before. GUI thread.
QWidget* GetPaletteLayer();
void SetPaletteLayer(QWidget* layer);
