#include "liveview/Paletteplaces.h"

#include "platform/screen/Screen.h"
#include "ui/Scale.h"

namespace {

// The palette's design: a bottom bar of 65-pixel buttons 5 pixels above the
// screen's bottom edge; Expand (70), Compare (105) and Save As (104) end at
// the right edge; the logo panel is 61 high.
constexpr int BarButtonHeight = 65;
constexpr int BarBottomGap = 5;
constexpr int ExpandWidth = 70, CompareWidth = 105, SaveAsWidth = 104;
constexpr int LogoHeight = 61;

std::function<TPalettePlaces()>& Source() {
  static std::function<TPalettePlaces()> source;
  return source;
}

}  // namespace

TPalettePlaces DesignPalettePlaces() {
  const TSize screen = platform::CurrentScreenSize();
  TPalettePlaces p;
  p.ClientWidth = screen.cx;
  p.ClientHeight = screen.cy;
  p.ExpandLeft = screen.cx - ScaleValue(ExpandWidth) - ScaleValue(CompareWidth) -
                 ScaleValue(SaveAsWidth);
  p.LogoBottom = ScaleValue(LogoHeight);
  p.SaveAsRight = screen.cx;
  p.BarTop = screen.cy - ScaleValue(BarButtonHeight) - ScaleValue(BarBottomGap);
  return p;
}

TPalettePlaces GetPalettePlaces() { return Source() ? Source()() : DesignPalettePlaces(); }

void SetPalettePlacesSource(std::function<TPalettePlaces()> source) { Source() = std::move(source); }
