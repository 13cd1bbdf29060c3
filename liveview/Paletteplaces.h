#pragma once
// Where the tool palette's controls lie on the main window, for the forms
// placed beside them (the manual-focus button, the photo strip). Until the
// palette installs its own answer these are its 1920 x 1080 design places,
// scaled to the screen.
#include <functional>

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
