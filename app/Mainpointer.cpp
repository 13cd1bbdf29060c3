// TMainPointer: pointer input on the video panel and the palette's see-through
// parts: tools, live strokes, erasing, overlay buttons, regions, the wheel.
#include "app/Mainpointer.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "ui/Scale.h"

namespace {

// The live drawing stops adding points here; the layer drops more anyway.
constexpr int kMaxLivePoints = 999998;
// Pen interpolation step (screen pixels) and eraser threshold (design pixels).
constexpr int kPenStep = 5;
constexpr int kEraseStep = 5;
// The eraser's rectangle grows by this much on every side while it moves.
constexpr int kEraseGrow = 10;

// Half-open test: a rectangle from 10 to 20 contains 10 and 19 but not 20, so two that share an
// edge never both claim a point.
bool Contains(const TRect& r, int x, int y) { return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom; }

}  // namespace

// Two objects are watched: the panel for presses, moves and releases, the main window for the
// wheel alone.
TMainPointer::TMainPointer(TMainForm& main, TFormCanvas& canvas) : main_(main), canvas_(canvas) {
  main_.PanelMain->installEventFilter(this);
  main_.installEventFilter(this);
}

// Qt drops an event filter when the filter goes; the panel may be gone already.
TMainPointer::~TMainPointer() = default;

// Returning true ends the event here; false lets the watched object handle it as usual. A wheel
// event on the main window is consumed even when its vertical delta is 0, as with a purely
// sideways scroll, but then nothing zooms.
bool TMainPointer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &main_) {
    if (event->type() == QEvent::Wheel) {
      auto* w = static_cast<QWheelEvent*>(event);
      const int dy = w->angleDelta().y();
      if (dy != 0) FormMouseWheel(dy > 0);
      return true;
    }
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press. Handled as a press, it lets two quick
    // strokes or taps both start.
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      PanelMainMouseDown(m->button(), m->buttons(), p.x(), p.y());
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      PanelMainMouseMove(m->buttons(), p.x(), p.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      const QPoint p = m->position().toPoint();
      PanelMainMouseUp(m->button(), m->buttons(), p.x(), p.y());
      return true;
    }
    default:
      return false;
  }
}

// Reads the mode only when called, so it has to be called again after BlackboardRegionMode
// changes.
void TMainPointer::UpdateViewCursor() {
  main_.PanelMain->setCursor(main_.BlackboardRegionMode ? Qt::CrossCursor : Qt::ArrowCursor);
}

// --- the panel's three events ----------------------------------------------------------

void TMainPointer::PanelMainMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y) {
  if (main_.BlackboardRegionMode) {
    if (BeginRegion) BeginRegion(shift, x, y);
    else main_.Links().Forms().BeginRegion(x, y);
    return;
  }
  TFrameThread* t = main_.ActiveFrameThread;
  // The overlay's buttons answer to the move tool only. With the pen or eraser the press falls
  // through to ViewMouseDown and draws or erases over the overlay.
  if (t && t->IsSpotlight() && main_.DrawTool == dtMove) {
    if (Contains(t->GetSpotlightCloseRect(), x, y)) {
      // The press only marks the close button; PanelMainMouseUp acts on it. Returning here keeps
      // the press from starting a pan.
      t->SetSpotlightCloseHot(true);
      return;
    }
    if (Contains(t->GetSpotlightRect(), x, y)) {
      SpotlightDragging = true;
      t->SetSpotlightCloseVisible(false);
      t->RequestRepaint();
      return;
    }
    // Ends a drag whose release missed the spotlight branch of PanelMainMouseUp, for instance
    // because the tool changed in between.
    SpotlightDragging = false;
  } else if (t && t->IsScanOverlay() && main_.DrawTool == dtMove) {
    if (Contains(t->GetScanCloseRect(), x, y)) {
      t->SetScanCloseHot(true);
      return;
    }
  }
  ViewMouseDown(button, shift, x, y);
}

void TMainPointer::PanelMainMouseMove(Qt::MouseButtons shift, int x, int y) {
  if (main_.BlackboardRegionMode) {
    if (DragRegion) DragRegion(shift, x, y);
    else main_.Links().Forms().DragRegion(x, y, (shift & Qt::LeftButton) != 0);
    return;
  }
  TFrameThread* t = main_.ActiveFrameThread;
  if (t && t->IsSpotlight() && main_.DrawTool == dtMove) {
    // A press that began on the close button neither drags the spotlight nor pans, however far the
    // pointer moves.
    if (t->IsSpotlightCloseHot()) return;
    if (SpotlightDragging) {
      if (!(shift & Qt::LeftButton)) return;
      const TRect r = t->GetSpotlightRect();
      const int w = r.Width(), h = r.Height();
      const int W = main_.width(), H = main_.height();
      // Centres the spotlight on the pointer, then keeps it inside the window. With w = 200, W =
      // 1000 and x = 950, left starts at 850; 850 + 200 passes 1000, so left becomes 800.
      int left = x - w / 2, top = y - h / 2;
      if (left < 0) left = 0;
      if (left + w >= W) left = W - w;
      if (top < 0) top = 0;
      if (top + h >= H) top = H - h;
      t->SetSpotlightRect(TRect{left, top, left + w, top + h});
      t->RequestRepaint();
      return;
    }
  } else if (t && t->IsScanOverlay() && main_.DrawTool == dtMove && t->IsScanCloseHot()) {
    return;
  }
  ViewMouseMove(shift, x, y);
}

void TMainPointer::PanelMainMouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y) {
  if (main_.BlackboardRegionMode) {
    if (EndRegion) EndRegion(shift, x, y);
    else main_.Links().Forms().EndRegion(x, y);
    return;
  }
  TFrameThread* t = main_.ActiveFrameThread;
  if (t && t->IsSpotlight() && main_.DrawTool == dtMove) {
    if (t->IsSpotlightCloseHot()) {
      // The mark is cleared wherever the release lands, but the spotlight stops only if the
      // pointer is still on the button, so sliding off cancels the press.
      t->SetSpotlightCloseHot(false);
      if (Contains(t->GetSpotlightCloseRect(), x, y)) canvas_.StopSpotlight();
      return;
    }
    if (SpotlightDragging) {
      SpotlightDragging = false;
      t->SetSpotlightCloseVisible(true);
      t->RequestRepaint();
      return;
    }
  } else if (t && t->IsScanOverlay() && main_.DrawTool == dtMove && t->IsScanCloseHot()) {
    t->SetScanCloseHot(false);
    if (Contains(t->GetScanCloseRect(), x, y)) canvas_.StopScan();
    return;
  }
  ViewMouseUp(button, x, y);
}

// --- tool routing ----------------------------------------------------------------------------

void TMainPointer::ViewMouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
  if (canvas_.AnyPopupVisible()) canvas_.CloseAllPopups();
  const bool grid = main_.Links().Photos().CompareGridExists();
  if (grid && canvas_.Hide.PanelBack->isVisibleTo(&canvas_)) canvas_.ImgHideClick();
  // An icon press is passed on as a left press and returns before PointerDown is set, so it starts
  // no stroke, erasing or pan.
  if (grid && CompareButtonsDown && CompareButtonsDown(x, y)) {
    canvas_.ImgMoveMouseDown(Qt::LeftButton, Qt::LeftButton, x, y);
    return;
  }
  // Marks a gesture that began here. ViewMouseMove and ViewMouseUp ignore events without it, such
  // as moves after a press that an overlay button took.
  PointerDown = true;
  switch (main_.DrawTool) {
    case dtPen: BeginStroke(x, y); break;
    case dtEraser: BeginErase(x, y); break;
    case dtMove:
      if (grid) {
        if (CompareMouseDown) CompareMouseDown(x, y);
      } else {
        main_.HoldFrames();
        main_.MouseDownPos = TPoint{x, y};
      }
      break;
  }
}

void TMainPointer::ViewMouseMove(Qt::MouseButtons shift, int x, int y) {
  if (!(shift & Qt::LeftButton) || !PointerDown) return;
  switch (main_.DrawTool) {
    case dtPen: ContinueStroke(x, y); break;
    case dtEraser: ContinueErase(x, y); break;
    case dtMove:
      if (main_.Links().Photos().CompareGridExists()) {
        if (CompareMouseMove) CompareMouseMove(x, y);
      } else {
        main_.PanView(x, y);
      }
      break;
  }
}

void TMainPointer::ViewMouseUp(Qt::MouseButton button, int, int) {
  if (button != Qt::LeftButton || !PointerDown) return;
  PointerDown = false;
  switch (main_.DrawTool) {
    case dtPen: EndStroke(); break;
    case dtEraser: EndErase(); break;
    case dtMove:
      if (main_.Links().Photos().CompareGridExists()) {
        if (CompareMouseUp) CompareMouseUp();
      } else {
        // The view is clamped while frames are still held, and only then are they released.
        main_.ClampViewToPanel();
        main_.ReleaseFrames();
      }
      break;
  }
}

// Does nothing while the frame thread reports a size mismatch. With the compare grid up the wheel
// goes to the selected cell and the main view keeps its zoom.
void TMainPointer::FormMouseWheel(bool up) {
  TFrameThread* t = main_.ActiveFrameThread;
  if (t && t->HasSizeMismatch()) return;
  if (main_.Links().Photos().IsCompareGrid()) {
    if (main_.Links().Photos().CompareZoomSelected(up) && t) t->RequestRepaint();
    return;
  }
  if (up ? main_.ZoomInStep() : main_.ZoomOutStep()) main_.ApplyZoom();
}

// --- pen --------------------------------------------------------------------------------------

void TMainPointer::BeginStroke(int x, int y) {
  main_.MouseDownPos = LastMousePos = TPoint{x, y};
  // The stroke takes its colour, width and zoom at the press; later changes to these settings
  // don't reach it through this class.
  CurrentStroke = CPen::NewStroke(main_.PenColor, static_cast<float>(PenWidthAt(main_.PenWidth)),
                                  main_.CurrentView.Zoom);
  CPen::AddPoint(CurrentStroke.get(), x, y);
  LiveDrawnIndex = 0;
  // The previous EndStroke may have left an overlay clear pending, which could wipe the first live
  // points of this stroke.
  if (main_.ActiveFrameThread) main_.ActiveFrameThread->CancelOverlayClear();
  DrawLiveStroke();
}

void TMainPointer::ContinueStroke(int x, int y) {
  if (!CurrentStroke) return;
  const TPoint last = LastMousePos;
  // At the limit the position is still tracked but no more points are added; the stroke is kept
  // and EndStroke stores it as usual.
  if (LiveDrawnIndex >= kMaxLivePoints) {
    LastMousePos = TPoint{x, y};
    return;
  }
  const float dx = static_cast<float>(x - last.X), dy = static_cast<float>(y - last.Y);
  if (dx == 0 && dy == 0) return;
  // Splits the move so that each step is shorter than kPenStep on the longer axis; the + 1 keeps n
  // from being 0. From (0,0) to (12,4), 12 / 5 gives 2, so n = 3 and the points are (4,1), (8,3)
  // and (12,4).
  const int n = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy)) / kPenStep) + 1;
  const float sx = dx / n, sy = dy / n;
  float fx = static_cast<float>(last.X), fy = static_cast<float>(last.Y);
  for (int k = 1; k <= n; ++k) {
    fx += sx;
    fy += sy;
    CPen::AddPoint(CurrentStroke.get(), static_cast<int>(fx + 0.5f), static_cast<int>(fy + 0.5f));
  }
  // Adds the exact pointer position, since the summed float steps may round to a neighbouring
  // pixel. It often repeats the last step's point.
  CPen::AddPoint(CurrentStroke.get(), x, y);
  DrawLiveStroke();
  LastMousePos = TPoint{x, y};
}

// Ownership of the stroke passes to the active pen layer; without a layer the stroke is dropped.
// CurrentStroke is null afterwards either way, which makes a further ContinueStroke or EndStroke
// return at once.
void TMainPointer::EndStroke() {
  if (!CurrentStroke) return;
  if (main_.ActivePen) main_.ActivePen->AddStroke(std::move(CurrentStroke));
  CurrentStroke.reset();
  if (TFrameThread* t = main_.ActiveFrameThread) {
    // The repaint is requested ahead of the overlay clear, so that the stored stroke can take the
    // place of the live drawing.
    t->RequestRepaint();
    t->RequestOverlayClear();
  } else {
    // Nothing repaints the picture with the stroke; the live drawing stays.
  }
}

// Draws only what was added since the last call, so the cost of a move doesn't grow with the
// length of the stroke. It needs two points, so a press alone shows nothing yet.
void TMainPointer::DrawLiveStroke() {
  if (!CurrentStroke || CurrentStroke->PointCount < 2) return;
  std::vector<QPoint> points;
  for (int i = LiveDrawnIndex; i < CurrentStroke->PointCount; ++i) {
    const PenPoint p = CPen::GetPoint(CurrentStroke.get(), i);
    points.emplace_back(static_cast<int>(p.X), static_cast<int>(p.Y));
  }
  // Repeats the last point until the count is one more than a multiple of 3, as a chain of cubic
  // curves needs: a start point, then three per curve. So 5 or 6 points become 7, while 4 stay 4.
  const int n = static_cast<int>(points.size());
  if (n % 3 == 0) points.push_back(points.back());
  else if (n % 3 == 2) points.insert(points.end(), 2, points.back());
  canvas_.Overlay()->DrawSegment(points, CurrentStroke->ColorIndex, static_cast<int>(CurrentStroke->Width));
  // Stays on the last point drawn rather than after it, so the next segment starts there and joins
  // without a gap. It also means the next call collects at least one point.
  LiveDrawnIndex = CurrentStroke->PointCount - 1;
}

// --- eraser ---------------------------------------------------------------------------------------

void TMainPointer::BeginErase(int x, int y) {
  LastMousePos = TPoint{x, y};
  // The picture is chosen at the press and kept for the whole gesture, so a change of EraserId
  // shows at the next press.
  EraserImage = main_.EraserId != 0 ? canvas_.ImageBigEraser : canvas_.ImageSmallEraser;
  EraserImage->move(x - EraserImage->width() / 2, y - EraserImage->height() / 2);
  // The first erase covers exactly the picture as placed; the kEraseGrow margin applies only to
  // moves.
  const QRect g = EraserImage->geometry();
  if (CPen* layer = main_.ActivePen) {
    layer->EraseRect(TRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
    // The count is taken after erasing. If no stroke is left, the repaint waits for EndErase,
    // which asks for one regardless.
    if (layer->GetStrokeCount() > 0 && main_.ActiveFrameThread) main_.ActiveFrameThread->RequestRepaint();
  }
  EraserImage->show();
  EraserImage->raise();
}

void TMainPointer::ContinueErase(int x, int y) {
  if (!EraserImage) return;
  const int s = ScaleValue(kEraseStep);
  // LastMousePos stays as it was on a skipped move, so slow movement adds up until it passes the
  // threshold. With s = 5, an offset of (5,5) is skipped and (6,0) erases.
  if (std::abs(x - LastMousePos.X) <= s && std::abs(y - LastMousePos.Y) <= s) return;
  LastMousePos = TPoint{x, y};
  const int w = EraserImage->width(), h = EraserImage->height();
  const int left = x - w / 2, top = y - h / 2;
  // For a 40 by 40 picture centred at (100,100), left and top are 80, and the erased area runs
  // from 70 to 130 on both axes.
  if (CPen* layer = main_.ActivePen)
    layer->EraseRect(TRect{left - kEraseGrow, top - kEraseGrow, left + w + kEraseGrow, top + h + kEraseGrow});
  EraserImage->move(left, top);
  if (main_.ActiveFrameThread) main_.ActiveFrameThread->RequestRepaint();
}

// Only hides the picture, which belongs to the palette; the pointer to it stays set until the next
// BeginErase chooses again.
void TMainPointer::EndErase() {
  if (EraserImage) EraserImage->hide();
  if (main_.ActiveFrameThread) main_.ActiveFrameThread->RequestRepaint();
  main_.PanelMain->unsetCursor();
}
