// TMainForm: the view state of the shown picture, its geometry, the freeze
// state and the reaction to a changed screen.
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

#include <cstdlib>

#include "app/Main.h"
#include "app/Scale.h"
#include "platform/screen/Screen.h"

namespace {

// Where the view meets the frame thread, the annotation layer, the compare
// grid, the photo strip, camera control and the palette. Those units are not
// in the program yet: until they are, these calls do nothing, there is never a
// still picture, and no camera is open.
namespace seam {
void SetViewRect(TFrameThread*, const TRect&) {}
void RequestRepaint(TFrameThread*) {}
void SetRotation(TFrameThread*, int) {}
void RotatePicture(TFrameThread*) {}
bool HasPicture(TFrameThread*) { return false; }
void SetTargetWindow(TFrameThread*, QWidget*, int, int) {}
// Pause, resume, hold and release act on the frame thread of each camera type.
void PauseUsbCamera() {}
void PauseWifiCamera() {}
void ResumeUsbCamera() {}
void ResumeWifiCamera() {}
void HoldActiveCameraFrames() {}
void ReleaseActiveCameraFrames() {}
// The still picture shown: the compare grid's selected cell or photo SelectedPhoto.
bool StillPictureSize(TSize*) { return false; }
// The selected resolution of the current camera type, when that camera is open.
bool OpenCameraResolution(TSize*) { return false; }
// The palette's freeze button and label.
void ShowFrozenOnPalette(bool) {}
// Lays the window and its panel out for a new screen size.
void LayoutMainWindow(TMainForm&) {}

void PenOffset(CPen*, int, int) {}
void PenOffsetX(CPen*, int) {}
void PenOffsetY(CPen*, int) {}
void PenSetScale(CPen*, TPoint, float) {}
void PenSetRotation(CPen*, int, TPoint) {}
void PenClear(CPen*) {}
}  // namespace seam

// How far a pointer must move before a drag pans the picture, in design pixels.
constexpr int PanThreshold = 5;
// A repaint once more after a restore, when the panel has settled.
constexpr int RepaintAfterResizeMs = 100;

}  // namespace

ViewState TMainForm::InitialLiveView() {
  const TSize screen = platform::CurrentScreenSize();
  ViewState view;
  view.Rect = TRect{0, 0, screen.cx, screen.cy};
  return view;
}

TSize TMainForm::CurrentScreenSizeSeen() { return platform::CurrentScreenSize(); }

int TMainForm::PanelWidth() const { return width(); }
int TMainForm::PanelHeight() const { return height(); }

TSize TMainForm::GetSourceSize() const {
  TSize size;
  if (ActiveFrameThread && seam::HasPicture(ActiveFrameThread)) {
    // A still picture is turned physically: no swap.
    if (!seam::StillPictureSize(&size)) size = TSize{};
    return size;
  }
  if (!seam::OpenCameraResolution(&size)) size = TSize{PanelWidth(), PanelHeight()};
  if (CurrentView.Rotation % 2 != 0) size = TSize{size.cy, size.cx};
  return size;
}

// --- zoom ---------------------------------------------------------------------

void TMainForm::SetZoom(float zoom) { CurrentView.Zoom = zoom; }

bool TMainForm::ZoomInStep() { return StepZoomIn(CurrentView.Zoom); }
bool TMainForm::ZoomOutStep() { return StepZoomOut(CurrentView.Zoom); }
bool TMainForm::KeyZoomInStep() { return KeyStepZoomIn(CurrentView.Zoom); }
bool TMainForm::KeyZoomOutStep() { return KeyStepZoomOut(CurrentView.Zoom); }

void TMainForm::ApplyZoom() {
  TRect rect;
  TPoint penShift;
  const TSize screen = platform::CurrentScreenSize();
  if (!ZoomAboutScreenCentre(CurrentView.Rect, GetSourceSize(), CurrentView.Zoom, screen, &rect,
                             &penShift))
    return;
  seam::PenOffset(ActivePen, penShift.X, penShift.Y);
  CurrentView.Rect = rect;
  SetViewLeft(CoveringStart(rect.Left, rect.Width(), PanelWidth()));
  SetViewTop(CoveringStart(rect.Top, rect.Height(), PanelHeight()));
  ScaleActivePenToZoom();
  seam::SetViewRect(ActiveFrameThread, CurrentView.Rect);
  seam::RequestRepaint(ActiveFrameThread);
}

void TMainForm::FitView() {
  const TSize panel{PanelWidth(), PanelHeight()};
  float fitZoom = 0;
  TRect rect;
  if (!FitToPanel(GetSourceSize(), panel, &fitZoom, &rect)) return;
  CurrentView.Zoom = fitZoom;
  const TPoint oldCentre = CentreOf(CurrentView.Rect);
  const TPoint newCentre = CentreOf(rect);
  seam::PenOffset(ActivePen, newCentre.X - oldCentre.X, newCentre.Y - oldCentre.Y);
  CurrentView.Rect = rect;
  SetViewLeft(CoveringStart(rect.Left, rect.Width(), panel.cx));
  SetViewTop(CoveringStart(rect.Top, rect.Height(), panel.cy));
  seam::SetViewRect(ActiveFrameThread, CurrentView.Rect);
  seam::PenSetRotation(ActivePen, CurrentView.Rotation, CentreOf(CurrentView.Rect));
  ScaleActivePenToZoom();
  seam::RequestRepaint(ActiveFrameThread);
  // Shown at a fixed 0.8 whatever the fit factor was.
  CurrentView.Zoom = FitZoom;
  ApplyZoom();
}

// --- moving -------------------------------------------------------------------

void TMainForm::SetViewLeft(int x) {
  TRect& r = CurrentView.Rect;
  seam::PenOffsetX(ActivePen, x - r.Left);
  const int w = r.Width();
  r.Left = x;
  r.Right = x + w;
}

void TMainForm::SetViewTop(int y) {
  TRect& r = CurrentView.Rect;
  seam::PenOffsetY(ActivePen, y - r.Top);
  const int h = r.Height();
  r.Top = y;
  r.Bottom = y + h;
}

void TMainForm::ScaleActivePenToZoom() {
  seam::PenSetScale(ActivePen, CentreOf(CurrentView.Rect), CurrentView.Zoom);
}

void TMainForm::ClampViewToPanel() {
  const TRect& r = CurrentView.Rect;
  SetViewLeft(CoveringStart(r.Left, r.Width(), PanelWidth()));
  SetViewTop(CoveringStart(r.Top, r.Height(), PanelHeight()));
  seam::SetViewRect(ActiveFrameThread, CurrentView.Rect);
  seam::RequestRepaint(ActiveFrameThread);
}

void TMainForm::PanView(int x, int y) {
  const int s = ScaleValue(PanThreshold);
  const TPoint down = MouseDownPos;
  // Small moves accumulate until one leaves the threshold.
  if (std::abs(x - down.X) <= s && std::abs(y - down.Y) <= s) return;
  MouseDownPos = TPoint{x, y};
  const int dx = x - down.X, dy = y - down.Y;
  const TRect& r = CurrentView.Rect;
  seam::SetViewRect(ActiveFrameThread, TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
  SetViewLeft(r.Left + dx);
  SetViewTop(r.Top + dy);
  seam::RequestRepaint(ActiveFrameThread);
}

// --- rotation -------------------------------------------------------------------

void TMainForm::RotateLiveView(int rotation) {
  if (IsQuarterTurnChange(CurrentView.Rotation, rotation))
    CurrentView.Rect = SwapSidesAboutCentre(CurrentView.Rect);
  seam::SetViewRect(ActiveFrameThread, CurrentView.Rect);
  seam::SetRotation(ActiveFrameThread, rotation);
  seam::PenSetRotation(ActivePen, rotation, CentreOf(CurrentView.Rect));
  seam::RequestRepaint(ActiveFrameThread);
  CurrentView.Rotation = rotation;
}

void TMainForm::RotateStillView(int rotation) {
  if (IsQuarterTurnChange(CurrentView.Rotation, rotation))
    CurrentView.Rect = SwapSidesAboutCentre(CurrentView.Rect);
  seam::SetViewRect(ActiveFrameThread, CurrentView.Rect);
  // The still picture turns one quarter clockwise; callers pass the next rotation.
  seam::RotatePicture(ActiveFrameThread);
  seam::PenSetRotation(ActivePen, rotation, CentreOf(CurrentView.Rect));
  seam::RequestRepaint(ActiveFrameThread);
  CurrentView.Rotation = rotation;
}

void TMainForm::ApplyRotationToThread(int rotation) {
  if (!ActiveFrameThread) return;
  if (seam::HasPicture(ActiveFrameThread))
    seam::RotatePicture(ActiveFrameThread);
  else
    seam::SetRotation(ActiveFrameThread, rotation);
}

void TMainForm::ResetLiveView() {
  seam::PenClear(CurrentView.Pen);
  CurrentView.Rotation = DefaultRotateAngle;
  ApplyRotationToThread(DefaultRotateAngle);
}

void TMainForm::SetRenderTarget(QWidget* target, int width, int height) {
  seam::SetTargetWindow(ActiveFrameThread, target, width, height);
}

// --- freeze ---------------------------------------------------------------------

void TMainForm::FreezeUsb() {
  seam::PauseUsbCamera();
  UserFrozen = true;
  seam::ShowFrozenOnPalette(true);
}

void TMainForm::FreezeWifi() {
  seam::PauseWifiCamera();
  UserFrozen = true;
  seam::ShowFrozenOnPalette(true);
}

void TMainForm::UnfreezeUsb() {
  seam::ResumeUsbCamera();
  UserFrozen = false;
  seam::ShowFrozenOnPalette(false);
}

void TMainForm::UnfreezeWifi() {
  seam::ResumeWifiCamera();
  UserFrozen = false;
  seam::ShowFrozenOnPalette(false);
}

void TMainForm::Freeze() {
  FreezeUsb();
  FreezeWifi();
}

void TMainForm::Unfreeze() {
  UnfreezeUsb();
  UnfreezeWifi();
}

void TMainForm::PushFreeze() {
  if (FreezeDepth > 0) {
    ++FreezeDepth;
    return;
  }
  FreezeDepth = 1;
  if (UserFrozen) {
    FrozenBeforePush = true;
  } else {
    FrozenBeforePush = false;
    Freeze();
  }
}

void TMainForm::PopFreeze() {
  if (FreezeDepth == 0) return;
  --FreezeDepth;
  if (FreezeDepth == 0 && !FrozenBeforePush) Unfreeze();
}

void TMainForm::HoldFrames() { seam::HoldActiveCameraFrames(); }
void TMainForm::ReleaseFrames() { seam::ReleaseActiveCameraFrames(); }

// --- resize -----------------------------------------------------------------------

void TMainForm::FormResize() {
  const TSize screen = platform::UpdateScreenSize();
  if (screen != ScreenSizeSeen) {
    ScreenSizeSeen = screen;
    InitScaleFactors();
    ScaleForm(this);
    seam::LayoutMainWindow(*this);
  }
  if (windowState() & Qt::WindowMinimized) {
    PushFreeze();
    return;
  }
  PopFreeze();
  if (ActiveFrameThread) seam::RequestRepaint(ActiveFrameThread);
  QTimer::singleShot(RepaintAfterResizeMs, this, [this] {
    if (ActiveFrameThread) seam::RequestRepaint(ActiveFrameThread);
  });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Minimising and restoring come as state changes, not resizes.
  const bool minimised = (windowState() & Qt::WindowMinimized) != 0;
  if (minimised == minimisedSeen_) return;
  minimisedSeen_ = minimised;
  FormResize();
}
