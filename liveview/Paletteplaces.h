#pragma once
// TPalettePlaces: where the tool palette's controls stand that the photo
// strip and the compare grid place themselves by, in screen pixels. The
// palette installs its own answer once laid out; until then the answer comes
// from the palette's 1920 x 1080 design, scaled to the screen.
#include <functional>

struct TPalettePlaces {
  int ClientWidth = 0;   // the palette's client area (the whole screen)
  int ClientHeight = 0;
  int ExpandLeft = 0;    // left of the Expand / Hide button: the strip's left
  int LogoBottom = 0;    // bottom of the logo panel: the strip's top
  int SaveAsRight = 0;   // right of the Save As button: the strip's right
  int BarTop = 0;        // top of the bottom tool bar (the Menu button's top)
};

// The places now. GUI thread.
TPalettePlaces GetPalettePlaces();
// The palette's own answer; null puts the design answer back. GUI thread.
void SetPalettePlacesSource(std::function<TPalettePlaces()> source);
// The design answer for the current screen.
TPalettePlaces DesignPalettePlaces();
