/*
 * Holds a replaceable source of palette places and a pointer to the palette's layer. The places
 * are worked out anew on each read, so a caller that stores them must ask again after a layout
 * change.
 */
#include "liveview/Paletteplaces.h"

#include <QPointer>
#include <QWidget>

#include "ui/Scale.h"

namespace {

constexpr int kExpandLeft = 1641;
constexpr int kLogoBottom = 61;
constexpr int kSaveAsRight = 1920;
constexpr int kBarTop = 1010;
constexpr int kMinimiseHeight = 65;

std::function<TPalettePlaces()>& Source() {
  static std::function<TPalettePlaces()> source;
  return source;
}

// QPointer turns null when the widget is destroyed, so GetPaletteLayer never returns a dangling
// pointer.
QPointer<QWidget>& Layer() {
  static QPointer<QWidget> layer;
  return layer;
}

}  // namespace

TPalettePlaces DesignPalettePlaces() {
  return TPalettePlaces{ScaleValue(kExpandLeft), ScaleValue(kLogoBottom), ScaleValue(kSaveAsRight),
                        ScaleValue(kBarTop), ScaleValue(kMinimiseHeight)};
}

TPalettePlaces GetPalettePlaces() { return Source() ? Source()() : DesignPalettePlaces(); }

void SetPalettePlaces(std::function<TPalettePlaces()> source) { Source() = std::move(source); }

QWidget* GetPaletteLayer() { return Layer().data(); }

void SetPaletteLayer(QWidget* layer) { Layer() = layer; }
