/*
 * Does the integer and zoom arithmetic of a picture view: zoom steps, zoomed and fitted
 * rectangles, and quarter turns. Functions that can refuse return false and leave their outputs
 * untouched.
 */
#include "liveview/Viewstate.h"

#include <cmath>
#include <limits>

// Casting NaN or an out-of-range double to int is undefined, so these cases are settled before the
// cast.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A step that would pass the limit is refused whole, unlike KeyStepZoomIn, which lands on the
// limit.
bool StepZoomIn(float& zoom) {
  const double next = zoom * ZoomStepFactor;
  if (next > MaxZoom) return false;
  zoom = static_cast<float>(next);
  return true;
}

bool StepZoomOut(float& zoom) {
  const double next = zoom / ZoomStepFactor;
  if (next < MinZoom) return false;
  zoom = static_cast<float>(next);
  return true;
}

bool KeyStepZoomIn(float& zoom) {
  if (zoom >= MaxZoom) return false;
  const double next = zoom * KeyZoomStepFactor;
  zoom = next > MaxZoom ? MaxZoom : static_cast<float>(next);
  return true;
}

bool KeyStepZoomOut(float& zoom) {
  if (zoom <= MinZoom) return false;
  const double next = zoom / KeyZoomStepFactor;
  zoom = next < MinZoom ? MinZoom : static_cast<float>(next);
  return true;
}

TPoint CentreOf(const TRect& rect) {
  return TPoint{rect.Left + rect.Width() / 2, rect.Top + rect.Height() / 2};
}

bool ZoomAboutScreenCentre(const TRect& rect, TSize source, float zoom, TSize screen, TRect* out,
                           TPoint* penShift) {
  const int w = source.cx, h = source.cy;
  const int W = rect.Width(), H = rect.Height();
  // An empty source or rectangle has no ratio to keep: the view stays as it is.
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return false;
  // The view centre's offset from the screen centre scales with the picture. With w = 1000, zoom
  // 1, W = 500, Left = 300 and a screen 1000 wide, the offset 50 doubles to 100, so cx is 600, the
  // pen shift 50 and the new left edge 100.
  const int dx = TruncToInt(w * static_cast<double>(zoom) / W * (W / 2 + rect.Left - screen.cx / 2));
  const int dy = TruncToInt(h * static_cast<double>(zoom) / H * (H / 2 + rect.Top - screen.cy / 2));
  const int cx = screen.cx / 2 + dx;
  const int cy = screen.cy / 2 + dy;
  if (penShift) *penShift = TPoint{cx - (W / 2 + rect.Left), cy - (H / 2 + rect.Top)};
  const int newW = TruncToInt(w * static_cast<double>(zoom));
  const int newH = TruncToInt(h * static_cast<double>(zoom));
  const int left = cx - newW / 2;
  const int top = cy - newH / 2;
  *out = TRect{left, top, left + newW, top + newH};
  return true;
}

bool FitToPanel(TSize source, TSize panel, float* fitZoom, TRect* out) {
  const int w = source.cx, h = source.cy;
  if (w <= 0 || h <= 0) return false;
  const float zx = static_cast<float>(static_cast<double>(panel.cx) / w);
  const float zy = static_cast<float>(static_cast<double>(panel.cy) / h);
  const float zoom = zx <= zy ? zx : zy;  // a tie takes the horizontal one
  const int newW = TruncToInt(w * static_cast<double>(zoom));
  const int newH = TruncToInt(h * static_cast<double>(zoom));
  // The spare room is halved to centre the picture: 2000 x 1000 in 1000 x 800 fits at 0.5 as 1000
  // x 500, with top at 150.
  const int left = newW < panel.cx ? (panel.cx - newW) / 2 : 0;
  const int top = newH < panel.cy ? (panel.cy - newH) / 2 : 0;
  *fitZoom = zoom;
  *out = TRect{left, top, left + newW, top + newH};
  return true;
}

// Moves the span just far enough to reach the panel's centre. With centre 500, a start of 600
// becomes 500, and start 100 with extent 200 becomes 300.
int CoveringStart(int start, int extent, int panelExtent) {
  const int centre = panelExtent / 2;
  if (centre < start) return centre;
  if (start + extent < centre) return centre - extent;
  return start;
}

// A 100 x 50 rectangle at 0, 0 becomes 50 x 100 at 25, -25.
TRect SwapSidesAboutCentre(const TRect& rect) {
  const int W = rect.Width(), H = rect.Height();
  const int cx = rect.Left + W / 2;
  const int cy = rect.Top + H / 2;
  const int left = cx - H / 2;
  const int top = cy - W / 2;
  return TRect{left, top, left + H, top + W};
}

// Compared with 0, not 1, because the remainder is -1 for a change such as 3 to 0.
bool IsQuarterTurnChange(int from, int to) { return (to - from) % 2 != 0; }
