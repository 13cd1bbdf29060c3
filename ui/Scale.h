#pragma once
// Screen scaling: every window is designed for a 1920 x 1080 screen and is
// enlarged, never shrunk, on larger screens. Pixel values, rectangles and
// points are scaled for code that draws or lays out by hand; whole forms are
// scaled from their creation handlers.
#include "platform/types/Types.h"

class QWidget;

constexpr int DesignWidth = 1920;
constexpr int DesignHeight = 1080;

// Sets the two factors from the current screen size (screen / design size).
// GUI thread: at start-up before any form exists, and after a screen change.
void InitScaleFactors();

// The factors; 0 until InitScaleFactors first ran. Any thread.
double GetScaleX();
double GetScaleY();

// Design pixels to screen pixels: unchanged unless the screen is larger than
// the design size in both directions; otherwise v times the smaller factor,
// truncated toward zero. Any thread.
int ScaleValue(int v);

// ScaleValue in place on Left, Top, Right, Bottom / X, Y. Null is ignored.
// Any thread.
void ScaleRect(TRect* rect);
void ScalePoint(TPoint* point);

// How a control is placed in its parent, as the forms declare it; decides
// which of its bounds are scaled. Stored on the widget; alNone by default.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);

// A list box's item height in design pixels; scaled by ScaleForm when the
// list box sits directly on the form. -1 when the control has none.
void SetItemHeight(QWidget* listBox, int height);
int GetItemHeight(const QWidget* listBox);

// The form operations below always start from the design geometry and fonts
// recorded the first time a widget is scaled, so scaling again after a screen
// change gives the new screen's layout rather than compounding the factor.
// GUI thread only.

// Scales the control's own font size; a control that follows its parent's
// font keeps it.
void ScaleControlFont(QWidget* control);
// Font, then the bounds its alignment leaves to it.
void ScaleControl(QWidget* control);
// The control and its whole subtree.
void ScaleWinControl(QWidget* control);
// The form's font, its bounds when it is a normal, non-aligned window, and
// every child control with its subtree.
void ScaleForm(QWidget* form);
