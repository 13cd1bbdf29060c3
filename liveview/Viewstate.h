#pragma once
// The view of one shown picture (where it lies on the video panel, how it is
// turned, how large it is drawn, which annotation layer lies on it) and the
// integer geometry of zooming, fitting and turning it. Halving and every
// conversion from floating point truncate toward zero. Pure functions; any
// thread.
#include "platform/types/Types.h"

class CPen;

// Zoom limits of the four step operations, in panel pixels per source pixel.
// Floats, as the zoom itself: a zoom set to 0.1 must compare equal to the limit.
constexpr float MinZoom = 0.1f;
constexpr float MaxZoom = 5.0f;
constexpr double ZoomStepFactor = 1.1;     // palette button, mouse wheel
constexpr double KeyZoomStepFactor = 1.3;  // camera and companion keys, spread gesture
constexpr float FitZoom = 0.8f;            // what FitView finally shows

struct ViewState {
  CPen* Pen = nullptr;  // borrowed: the layer belongs to the window or photo item
  TRect Rect{};         // the whole picture, in video-panel pixels; may reach beyond the panel
  int Rotation = 0;     // quarter turns clockwise, 0..3
  float Zoom = 0.0f;    // panel pixels per source pixel
};

// Truncates toward zero, clamped to the int range (a NaN gives 0).
int TruncToInt(double v);

// The zoom steps: each returns false and leaves zoom unchanged when the step
// would leave the zoom range.
// zoom x 1.1, refused when the product exceeds 5.
bool StepZoomIn(float& zoom);
// zoom / 1.1, refused when the result is below 0.1.
bool StepZoomOut(float& zoom);
// min(zoom x 1.3, 5), refused when zoom is already 5 or more.
bool KeyStepZoomIn(float& zoom);
// max(zoom / 1.3, 0.1), refused when zoom is already 0.1 or less.
bool KeyStepZoomOut(float& zoom);

// Rebuilds rect for `zoom` so that the picture point at the screen centre
// stays there. Returns false, and changes nothing, when the source or the
// rectangle has no area. *penShift gets how far the picture's centre moved.
bool ZoomAboutScreenCentre(const TRect& rect, TSize source, float zoom, TSize screen, TRect* out,
                           TPoint* penShift);

// The largest size of the source that fits the panel, centred on it.
// *fitZoom gets the fit factor. False, nothing changed, when the source has
// no area.
bool FitToPanel(TSize source, TSize panel, float* fitZoom, TRect* out);

// Where Left (or Top) must go so that a picture edge of `extent` starting at
// `start` covers the panel's centre line; `start` itself when it does.
int CoveringStart(int start, int extent, int panelExtent);

// The rectangle with its sides swapped about its centre (a quarter turn).
TRect SwapSidesAboutCentre(const TRect& rect);

// True when going from one rotation to the other is an odd number of quarter turns.
bool IsQuarterTurnChange(int from, int to);

// The centre of a rectangle.
TPoint CentreOf(const TRect& rect);
