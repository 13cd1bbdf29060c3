// TMainForm: the view state of the shown picture, its geometry, the freeze
// state and the reaction to a changed screen.
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

#include <cstdlib>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "ui/Scale.h"
#include "liveview/Cpen.h"
#include "platform/screen/Screen.h"

namespace {

// How far a pointer must move before a drag pans the picture, in design pixels.
constexpr int PanThreshold = 5;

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

// The size that zooming and fitting work from: the still picture first, then the open camera's
// resolution, and the panel when there is neither. The last two are swapped for odd quarter turns,
// so 1920 x 1080 at rotation 1 counts as 1080 x 1920.
TSize TMainForm::GetSourceSize() const {
  TSize size;
  if (ActiveFrameThread && ActiveFrameThread->HasPicture()) {
    // The still picture shown (the compare grid's selected cell or the
    // selected photo) is the frame thread's; it is turned physically: no swap.
    ActiveFrameThread->Lock();
    if (const QImage* picture = ActiveFrameThread->GetPictureImage())
      size = TSize{picture->width(), picture->height()};
    ActiveFrameThread->Unlock();
    return size;
  }
  if (IsCameraOpen()) {
    const int index = GetResolutionIndex();
    size = TSize{GetResolutionWidth(index), GetResolutionHeight(index)};
  } else {
    size = TSize{PanelWidth(), PanelHeight()};
  }
  if (CurrentView.Rotation % 2 != 0) size = TSize{size.cy, size.cx};
  return size;
}

// --- zoom ---------------------------------------------------------------------

void TMainForm::SetZoom(float zoom) { CurrentView.Zoom = zoom; }

bool TMainForm::ZoomInStep() { return StepZoomIn(CurrentView.Zoom); }
bool TMainForm::ZoomOutStep() { return StepZoomOut(CurrentView.Zoom); }
bool TMainForm::KeyZoomInStep() { return KeyStepZoomIn(CurrentView.Zoom); }
bool TMainForm::KeyZoomOutStep() { return KeyStepZoomOut(CurrentView.Zoom); }

// Rescales the view rectangle about the screen centre to CurrentView.Zoom, which the caller has
// set. The pen layer takes the same shift as the picture, and SetViewLeft and SetViewTop add any
// correction CoveringStart asks for, so strokes stay in their place. The frame thread gets the
// rectangle only after both corrections. When ZoomAboutScreenCentre reports failure, nothing is
// changed.
void TMainForm::ApplyZoom() {
  TRect rect;
  TPoint penShift;
  const TSize screen = platform::CurrentScreenSize();
  if (!ZoomAboutScreenCentre(CurrentView.Rect, GetSourceSize(), CurrentView.Zoom, screen, &rect,
                             &penShift))
    return;
  if (ActivePen) ActivePen->Offset(penShift.X, penShift.Y);
  CurrentView.Rect = rect;
  SetViewLeft(CoveringStart(rect.Left, rect.Width(), PanelWidth()));
  SetViewTop(CoveringStart(rect.Top, rect.Height(), PanelHeight()));
  // Scaled after the moves, because the scale's centre is taken from the corrected rectangle.
  ScaleActivePenToZoom();
  if (ActiveFrameThread) ActiveFrameThread->SetViewRect(CurrentView.Rect);
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
}

// Works in two passes: the picture is first fitted to the panel and the pen layer moved, turned
// and scaled to match, then the zoom is set to FitZoom and ApplyZoom redoes the rectangle from
// there. The pen shift is the distance between old and new centres, so both are read before the
// rectangle is replaced.
void TMainForm::FitView() {
  const TSize panel{PanelWidth(), PanelHeight()};
  float fitZoom = 0;
  TRect rect;
  if (!FitToPanel(GetSourceSize(), panel, &fitZoom, &rect)) return;
  CurrentView.Zoom = fitZoom;
  const TPoint oldCentre = CentreOf(CurrentView.Rect);
  const TPoint newCentre = CentreOf(rect);
  if (ActivePen) ActivePen->Offset(newCentre.X - oldCentre.X, newCentre.Y - oldCentre.Y);
  CurrentView.Rect = rect;
  SetViewLeft(CoveringStart(rect.Left, rect.Width(), panel.cx));
  SetViewTop(CoveringStart(rect.Top, rect.Height(), panel.cy));
  if (ActiveFrameThread) ActiveFrameThread->SetViewRect(CurrentView.Rect);
  RotateActivePen(CurrentView.Rotation);
  ScaleActivePenToZoom();
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
  // Shown at a fixed 0.8 whatever the fit factor was.
  CurrentView.Zoom = FitZoom;
  ApplyZoom();
}

// --- moving -------------------------------------------------------------------

void TMainForm::SetViewLeft(int x) {
  // The pen layer moves by the same distance as the rectangle, so the shift is taken from the old
  // Left, and the width is read before Left changes. With Left 100, Right 500 and x 40, the layer
  // moves by -60 and the rectangle becomes 40 to 440.
  TRect& r = CurrentView.Rect;
  if (ActivePen) ActivePen->OffsetX(x - r.Left);
  const int w = r.Width();
  r.Left = x;
  r.Right = x + w;
}

void TMainForm::SetViewTop(int y) {
  TRect& r = CurrentView.Rect;
  if (ActivePen) ActivePen->OffsetY(y - r.Top);
  const int h = r.Height();
  r.Top = y;
  r.Bottom = y + h;
}

void TMainForm::ScaleActivePenToZoom() {
  if (!ActivePen) return;
  const TPoint centre = CentreOf(CurrentView.Rect);
  ActivePen->SetScale(centre.X, centre.Y, CurrentView.Zoom);
}

void TMainForm::RotateActivePen(int rotation) {
  if (!ActivePen) return;
  const TPoint centre = CentreOf(CurrentView.Rect);
  ActivePen->SetRotation(rotation, centre.X, centre.Y);
}

void TMainForm::SetActivePen(CPen* layer) {
  ActivePen = layer;
  // Both frame threads draw the same layer, whichever camera is shown.
  if (UsbMainCamFrameThread* t = usbMainCamFrameThread.load()) t->SetPenLayer(layer);
  Links().WifiCam().SetPenLayer(layer);
}

void TMainForm::ClampViewToPanel() {
  const TRect& r = CurrentView.Rect;
  SetViewLeft(CoveringStart(r.Left, r.Width(), PanelWidth()));
  SetViewTop(CoveringStart(r.Top, r.Height(), PanelHeight()));
  if (ActiveFrameThread) ActiveFrameThread->SetViewRect(CurrentView.Rect);
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
}

void TMainForm::PanView(int x, int y) {
  const int s = ScaleValue(PanThreshold);
  const TPoint down = MouseDownPos;
  // Small moves accumulate until one leaves the threshold.
  if (std::abs(x - down.X) <= s && std::abs(y - down.Y) <= s) return;
  // The press position moves along, so the next call measures only the new movement. At a scale of
  // 1, moving from 100 to 104 does nothing and reaching 106 pans by 6.
  MouseDownPos = TPoint{x, y};
  const int dx = x - down.X, dy = y - down.Y;
  const TRect& r = CurrentView.Rect;
  // r refers to the live rectangle, so the frame thread's copy is worked out before SetViewLeft
  // and SetViewTop shift it; afterwards dx and dy would count twice.
  if (ActiveFrameThread) ActiveFrameThread->SetViewRect(TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
  SetViewLeft(r.Left + dx);
  SetViewTop(r.Top + dy);
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
}

// --- rotation -------------------------------------------------------------------

void TMainForm::RotateLiveView(int rotation) {
  // When IsQuarterTurnChange reports a quarter turn, the rectangle's sides are exchanged about its
  // centre, so picture and strokes turn in place. The test needs the old rotation, which is why
  // CurrentView.Rotation is set only at the end.
  if (IsQuarterTurnChange(CurrentView.Rotation, rotation))
    CurrentView.Rect = SwapSidesAboutCentre(CurrentView.Rect);
  if (ActiveFrameThread) {
    ActiveFrameThread->SetViewRect(CurrentView.Rect);
    ActiveFrameThread->SetRotation(rotation);
  }
  RotateActivePen(rotation);
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
  CurrentView.Rotation = rotation;
}

void TMainForm::RotateStillView(int rotation) {
  if (IsQuarterTurnChange(CurrentView.Rotation, rotation))
    CurrentView.Rect = SwapSidesAboutCentre(CurrentView.Rect);
  if (ActiveFrameThread) {
    ActiveFrameThread->SetViewRect(CurrentView.Rect);
    // The still picture turns one quarter clockwise; callers pass the next rotation.
    ActiveFrameThread->RotatePicture();
  }
  RotateActivePen(rotation);
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
  CurrentView.Rotation = rotation;
}

void TMainForm::ApplyRotationToThread(int rotation) {
  if (!ActiveFrameThread) return;
  if (ActiveFrameThread->HasPicture())
    ActiveFrameThread->RotatePicture();
  else
    ActiveFrameThread->SetRotation(rotation);
}

void TMainForm::ResetLiveView() {
  if (CurrentView.Pen) CurrentView.Pen->Clear();
  CurrentView.Rotation = DefaultRotateAngle;
  ApplyRotationToThread(DefaultRotateAngle);
}

void TMainForm::SetRenderTarget(TVideoPanel* target, int width, int height) {
  if (ActiveFrameThread) ActiveFrameThread->SetTargetWindow(target, width, height);
}

// --- freeze ---------------------------------------------------------------------

void TMainForm::FreezeUsb() {
  if (UsbMainCamFrameThread* t = usbMainCamFrameThread.load()) t->RequestPause();
  UserFrozen = true;
  Links().Palette().ShowFrozen(true);
}

void TMainForm::FreezeWifi() {
  Links().WifiCam().Pause();
  UserFrozen = true;
  Links().Palette().ShowFrozen(true);
}

void TMainForm::UnfreezeUsb() {
  if (UsbMainCamFrameThread* t = usbMainCamFrameThread.load()) t->ResumeFromPause();
  UserFrozen = false;
  Links().Palette().ShowFrozen(false);
}

void TMainForm::UnfreezeWifi() {
  Links().WifiCam().Resume();
  UserFrozen = false;
  Links().Palette().ShowFrozen(false);
}

void TMainForm::Freeze() {
  FreezeUsb();
  FreezeWifi();
}

void TMainForm::Unfreeze() {
  UnfreezeUsb();
  UnfreezeWifi();
}

// Nested calls only count; the first one records whether the user had frozen the picture already.
// If so, nothing is frozen now and the matching PopFreeze leaves it frozen. Otherwise both cameras
// freeze until the depth is back at 0.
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
  // A pop without a push is ignored, so FormResize can call this on an ordinary resize without
  // driving the depth below 0.
  if (FreezeDepth == 0) return;
  --FreezeDepth;
  if (FreezeDepth == 0 && !FrozenBeforePush) Unfreeze();
}

// Holds only the camera in use and leaves UserFrozen and the freeze button alone, unlike Freeze.
// ReleaseFrames picks the camera by the same test, so CameraType must not change between the two.
void TMainForm::HoldFrames() {
  if (CameraType == ctWifi) {
    Links().WifiCam().HoldFrames();
  } else if (UsbMainCamFrameThread* t = usbMainCamFrameThread.load()) {
    t->FreezeAfterNextFrame();
  }
}

void TMainForm::ReleaseFrames() {
  if (CameraType == ctWifi) {
    Links().WifiCam().ReleaseFrames();
  } else if (UsbMainCamFrameThread* t = usbMainCamFrameThread.load()) {
    t->Unfreeze();
  }
}

// --- resize -----------------------------------------------------------------------

void TMainForm::FormResize() {
  // A changed screen is handled before the minimised check, so the layout is up to date even when
  // the window is down. Controls are scaled before they are laid out, and the palette follows
  // last.
  const TSize screen = platform::UpdateScreenSize();
  if (screen != ScreenSizeSeen) {
    ScreenSizeSeen = screen;
    InitScaleFactors();
    ScaleForm(this);
    LayoutMainWindow();
    Links().Palette().ScreenChanged();
  }
  if (windowState() & Qt::WindowMinimized) {
    PushFreeze();
    return;
  }
  PopFreeze();
  if (ActiveFrameThread) ActiveFrameThread->RequestRepaint();
  if (TimerUpdate) TimerUpdate->start();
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
  // Other state changes, such as maximising, arrive here too. Only a real switch of the minimised
  // state goes on to FormResize, so its push or pop is not repeated by them.
  if (minimised == minimisedSeen_) return;
  minimisedSeen_ = minimised;
  FormResize();
}
