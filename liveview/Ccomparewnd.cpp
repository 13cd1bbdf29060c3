/*
 * Shows 2, 4, 9 or 16 photos side by side, each cell with its own image rectangle, rotation, zoom
 * and pen layer. Layout cuts the window into cells, and FitCell fills a cell from its photo's
 * view; panning, zooming and rotating then change the cell, and WriteBackCell carries its strokes
 * and rotation back to the photo. A new Layout or FitCell starts again from the photo's view, so
 * cell strokes worth keeping must be written back first. Selection, maximising, panning, zooming
 * and rotating take CompareLock themselves; layout, fitting and write-back do not.
 */
#include "liveview/Ccomparewnd.h"

#include <QTransform>

#include <algorithm>

#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "liveview/Photoitem.h"
#include "platform/screen/Screen.h"
#include "ui/Scale.h"

// Recursive, so a thread that already holds it can still call the methods that lock it themselves.
std::recursive_mutex CompareLock;
CCompareWnd* compareWnd = nullptr;

namespace {

constexpr int GridMargin = 20;     // around the grid, design pixels
constexpr int GridGap = 10;        // between cells
constexpr int IconInset = 20;      // of the maximise and back-to-grid icons
constexpr int LargeIconSize = 60;  // up to 4 cells, and the back-to-grid icon
constexpr int SmallIconSize = 50;  // 9 and 16 cells

TSize ScreenSize() { return platform::CurrentScreenSize(); }

// 0 marks an unsupported cell count; Layout then returns before it divides by the column count.
int ColumnsFor(int cells) {
  switch (cells) {
    case 2: return 2;
    case 4: return 2;
    case 9: return 3;
    case 16: return 4;
    default: return 0;
  }
}

int RowsFor(int cells) { return cells == 2 ? 1 : ColumnsFor(cells); }

bool HasArea(const TRect& r) { return r.Width() > 0 && r.Height() > 0; }

}  // namespace

// Gives the size at zoom 1 about the same centre. Halving drops an odd pixel: 402 wide at zoom 2
// gives 201, then 100 to each side, so 200. A zoom of 0, below 0 or NaN gives an empty rectangle,
// which callers catch with HasArea.
TRect CCompareWnd::UnzoomedRect(const TRect& r, float zoom) {
  if (!(zoom > 0)) return {};
  const int w0 = TruncToInt(r.Width() / static_cast<double>(zoom));
  const int h0 = TruncToInt(r.Height() / static_cast<double>(zoom));
  const int cx = r.Left + r.Width() / 2;
  const int cy = r.Top + r.Height() / 2;
  return TRect{cx - w0 / 2, cy - h0 / 2, cx + w0 / 2, cy + h0 / 2};
}

CCompareWnd::CCompareWnd(int width, int height, const ViewState* liveView)
    : Width(width), Height(height), GridLayer(NewLayer()) {
  SaveLiveView(liveView);
}

CCompareWnd::~CCompareWnd() {
  std::lock_guard lock(CompareLock);
  for (CompareCell& cell : Cells) cell.Layer.reset();
  // The saved pen is a raw pointer that SaveLiveView released from its unique_ptr, so it has to be
  // deleted by hand.
  delete SavedLiveView.Pen;
  SavedLiveView.Pen = nullptr;
  GridLayer.reset();
}

// A layer is as large as the screen, not as its cell; FitCell moves the strokes to the cell's
// place.
std::unique_ptr<CPen> CCompareWnd::NewLayer() const {
  const TSize screen = ScreenSize();
  return std::make_unique<CPen>(screen.cx, screen.cy);
}

PhotoItem* CCompareWnd::CellPicture(int i) const { return InLayout(i) ? Cells[i].Picture : nullptr; }

// An unsupported count leaves the present grid alone. Pictures stay in their cells, including
// those beyond a smaller count, while every layer is dropped and made anew for the cells in use.
void CCompareWnd::Layout(int cells) {
  const int cols = ColumnsFor(cells);
  if (cols == 0) return;
  const int rows = RowsFor(cells);
  for (CompareCell& cell : Cells) cell.Layer.reset();
  CellCount = cells;
  const int m = ScaleValue(GridMargin);
  const int g = ScaleValue(GridGap);
  // With unscaled margins, 1920 x 1080 and 4 cells give (1920 - 40 - 10) / 2 = 935 by (1080 - 40 -
  // 10) / 2 = 515; cell 3 then starts at 965, 545. Pixels lost in the division stay at the right
  // and bottom.
  const int w = (Width - 2 * m - g * (cols - 1)) / cols;
  const int h = (Height - 2 * m - g * (rows - 1)) / rows;
  for (int i = 0; i < cells; ++i) {
    const int r = i / cols, c = i % cols;
    const int left = m + c * (w + g);
    const int top = m + r * (h + g);
    Cells[i].CellRect = TRect{left, top, left + w, top + h};
    Cells[i].Layer = NewLayer();
    FitCell(i);
  }
}

void CCompareWnd::GrowLayout() {
  switch (CellCount) {
    case 2: Layout(4); break;
    case 4: Layout(9); break;
    case 9: Layout(16); break;
    default: break;
  }
}

int CCompareWnd::FirstEmptyCell() const {
  for (int i = 0; i < CellCount; ++i)
    if (!Cells[i].Picture) return i;
  return -1;
}

int CCompareWnd::CountEmptyCells() const {
  int n = 0;
  for (int i = 0; i < CellCount; ++i) n += Cells[i].Picture == nullptr;
  return n;
}

// A null picture empties the cell but leaves its rectangle, zoom and layer, because FitCell
// returns early; CompactCells clears those.
void CCompareWnd::SetCellPicture(int i, PhotoItem* picture) {
  if (!InLayout(i)) return;
  Cells[i].Picture = picture;
  FitCell(i);
}

// Closes one gap: the unbroken run of pictures after the first empty cell moves down by one. With
// A, empty, B, C the result is A, B, C, empty. If no picture follows the gap, that cell is just
// cleared.
void CCompareWnd::CompactCells() {
  int i = FirstEmptyCell();
  if (i < 0) return;
  int j = i;
  while (j + 1 < CellCount && Cells[j + 1].Picture) ++j;
  for (; i < j; ++i) {
    CompareCell& to = Cells[i];
    CompareCell& from = Cells[i + 1];
    to.Picture = from.Picture;
    to.Layer = std::move(from.Layer);  // the emptied cell's layer goes
    to.ImageRect = from.ImageRect;
    to.Rotation = from.Rotation;
    to.Zoom = from.Zoom;
    if (!to.Layer) to.Layer = NewLayer();
    FitCell(i);
  }
  // i now stands on the last cell of the run, whose picture has moved down. Its zoom of 0 makes
  // the zoom methods refuse it.
  CompareCell& last = Cells[i];
  last.Picture = nullptr;
  last.ImageRect = TRect{};
  last.Rotation = 0;
  last.Zoom = 0;
  last.Layer = NewLayer();

  const int e = CountEmptyCells();
  const int used = CellCount - e;
  if (e <= 0) return;
  // Shrinks only when the pictures exactly fill the next smaller grid: 9 cells with 4 pictures
  // become 4, but with 3 they stay 9.
  if (CellCount == 4 && used == 2) Layout(2);
  else if (CellCount == 9 && used == 4) Layout(4);
  else if (CellCount == 16 && used == 9) Layout(9);
}

// Swaps the pointer in the first matching cell without refitting, so rectangle, zoom and strokes
// carry over to the new item.
void CCompareWnd::ReplacePicture(PhotoItem* oldPicture, PhotoItem* newPicture) {
  for (int i = 0; i < CellCount; ++i) {
    if (Cells[i].Picture == oldPicture) {
      Cells[i].Picture = newPicture;
      return;
    }
  }
}

void CCompareWnd::DropPicture(PhotoItem* picture) {
  if (!picture) return;
  // Goes through all cells, not just those in the layout, since a shrunken grid can leave a
  // picture in a hidden cell that a later, larger Layout would fit again.
  for (CompareCell& cell : Cells)
    if (cell.Picture == picture) cell.Picture = nullptr;
  if (HintItem == picture) HintItem = nullptr;
}

namespace {

// The largest rectangle of r's shape centred in cell (single-precision ratio,
// the division in double, truncated); ratio = r's size / the fitted size.
TRect FitCentred(const TRect& r, const TRect& cell, float& ratio) {
  const float rx = static_cast<float>(r.Width()) / static_cast<float>(cell.Width());
  const float ry = static_cast<float>(r.Height()) / static_cast<float>(cell.Height());
  // The larger ratio makes both sides fit: 800 x 600 in 400 x 400 gives ratios 2 and 1.5, so 2, a
  // 400 x 300 picture and 50 pixels free above and below. The cell must have area, or this divides
  // by zero.
  ratio = std::max(rx, ry);
  const int iw = TruncToInt(r.Width() / static_cast<double>(ratio));
  const int ih = TruncToInt(r.Height() / static_cast<double>(ratio));
  const int x = cell.Left + (cell.Width() - iw) / 2;
  const int y = cell.Top + (cell.Height() - ih) / 2;
  return TRect{x, y, x + iw, y + ih};
}

}  // namespace

void CCompareWnd::FitCell(int i) {
  if (!InLayout(i)) return;
  CompareCell& cell = Cells[i];
  PhotoItem* photo = cell.Picture;
  if (!photo) return;
  const TRect& s = photo->View.Rect;
  const TRect r0 = UnzoomedRect(s, photo->View.Zoom);
  // Nothing to fit from or into: the cell stays as it is.
  if (!HasArea(r0) || !HasArea(cell.CellRect)) return;
  float ratio = 1.0f;
  cell.ImageRect = FitCentred(r0, cell.CellRect, ratio);
  if (!cell.Layer) cell.Layer = NewLayer();
  cell.Layer->CopyFrom(photo->View.Pen);
  const TPoint cs = CentreOf(s), c0 = CentreOf(r0), ci = CentreOf(cell.ImageRect);
  // The copied strokes are first set to scale 1 about the view's centre, then to the fitted scale,
  // and last moved from the photo's centre to the cell's, so that they land on the same picture
  // details.
  cell.Layer->SetScale(cs.X, cs.Y, 1.0f);
  cell.Layer->SetScale(c0.X, c0.Y, 1.0f / ratio);
  cell.Layer->Offset(ci.X - c0.X, ci.Y - c0.Y);
  cell.Layer->SetDirty();
  cell.Rotation = photo->View.Rotation;
  cell.Zoom = 1.0f / ratio;
}

// Fits again from the cell's own rectangle and zoom, not from the photo's view as FitCell does, so
// strokes and rotation made in the cell survive while pan and zoom are reset.
void CCompareWnd::RefitCell(int i) {
  if (!InLayout(i)) return;
  CompareCell& cell = Cells[i];
  if (!cell.Picture) return;
  const TRect r0 = UnzoomedRect(cell.ImageRect, cell.Zoom);
  if (!HasArea(r0) || !HasArea(cell.CellRect)) return;
  const TPoint ce = CentreOf(cell.ImageRect), c0 = CentreOf(r0);
  float ratio = 1.0f;
  cell.ImageRect = FitCentred(r0, cell.CellRect, ratio);
  const TPoint ci = CentreOf(cell.ImageRect);
  if (cell.Layer) {
    cell.Layer->SetScale(ce.X, ce.Y, 1.0f);
    cell.Layer->SetScale(c0.X, c0.Y, 1.0f / ratio);
    cell.Layer->Offset(ci.X - c0.X, ci.Y - c0.Y);
    cell.Layer->SetDirty();
  }
  cell.Zoom = 1.0f / ratio;
}

// The reverse of FitCell: strokes go from the cell to the photo's view, whose rectangle and zoom
// stay as they are. If the picture is 800 wide at zoom 1 and 1600 in the view, ratio is 0.5 and
// the strokes are scaled by 2.
void CCompareWnd::WriteBackCell(int i) {
  if (!InLayout(i)) return;
  CompareCell& cell = Cells[i];
  PhotoItem* photo = cell.Picture;
  if (!photo || !photo->View.Pen) return;
  const TRect& s = photo->View.Rect;
  const TRect r0 = UnzoomedRect(cell.ImageRect, cell.Zoom);
  if (!HasArea(r0) || !HasArea(s)) return;
  const float rx = static_cast<float>(r0.Width()) / static_cast<float>(s.Width());
  const float ry = static_cast<float>(r0.Height()) / static_cast<float>(s.Height());
  const float ratio = std::max(rx, ry);
  CPen* pen = photo->View.Pen;
  pen->CopyFrom(cell.Layer.get());
  const TPoint ce = CentreOf(cell.ImageRect), c0 = CentreOf(r0), cs = CentreOf(s);
  pen->SetScale(ce.X, ce.Y, 1.0f);
  pen->SetScale(c0.X, c0.Y, 1.0f / ratio);
  pen->Offset(cs.X - c0.X, cs.Y - c0.Y);
  pen->SetDirty();
  photo->View.Rotation = cell.Rotation;
}

void CCompareWnd::SaveLiveView(const ViewState* view) {
  // The pen is made even when no view is given, so later calls can copy into it.
  if (!SavedLiveView.Pen) SavedLiveView.Pen = NewLayer().release();
  if (!view) return;
  SavedLiveView.Pen->CopyFrom(view->Pen);
  SavedLiveView.Rect = view->Rect;
  SavedLiveView.Rotation = view->Rotation;
  SavedLiveView.Zoom = view->Zoom;
}

void CCompareWnd::SelectAt(int x, int y) {
  // The frame thread reads the selection while it draws the grid.
  std::lock_guard lock(CompareLock);
  for (int i = 0; i < CellCount; ++i) {
    const TRect& r = Cells[i].CellRect;
    // Right and bottom edges are outside the cell. A click on an empty cell or between cells keeps
    // the old selection.
    if (Cells[i].Picture && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      Selected = i;
      return;
    }
  }
}

TRect CCompareWnd::GetCellRect(int i) const { return InLayout(i) ? Cells[i].CellRect : TRect{}; }

TRect CCompareWnd::GetCellImageRect(int i) const {
  return InLayout(i) ? Cells[i].ImageRect : TRect{};
}

// The pointer refers to the item's own bitmap, so it must not outlive the item.
const QImage* CCompareWnd::GetCellPicture(int i) const {
  if (!InLayout(i) || !Cells[i].Picture || Cells[i].Picture->Bitmap.isNull()) return nullptr;
  return &Cells[i].Picture->Bitmap;
}

CPen* CCompareWnd::GetCellLayer(int i) const { return InLayout(i) ? Cells[i].Layer.get() : nullptr; }

TRect CCompareWnd::GetMaxiButtonRect(int i) const {
  const TRect cell = GetCellRect(i);
  const int s = ScaleValue(CellCount > 8 ? SmallIconSize : LargeIconSize);
  const int left = cell.Left + ScaleValue(IconInset);
  const int bottom = cell.Bottom - ScaleValue(IconInset);
  return TRect{left, bottom - s, left + s, bottom};
}

TRect CCompareWnd::GetMiniButtonRect(int dx, int dy) const {
  const int s = ScaleValue(LargeIconSize);
  const int left = dx + ScaleValue(IconInset);
  // Measured from the bottom of the screen, not of the cell grid, and shifted by the given offset.
  const int bottom = ScreenSize().cy + dy - ScaleValue(IconInset);
  return TRect{left, bottom - s, left + s, bottom};
}

void CCompareWnd::SetGridIconOffset(int dx, int dy) {
  IconDx = dx;
  IconDy = dy;
}

TRect CCompareWnd::GetGridIconRect() const { return GetMiniButtonRect(IconDx, IconDy); }

void CCompareWnd::SetMaximised(bool maximised) {
  std::lock_guard lock(CompareLock);
  Maximised.store(maximised);
}

// Rectangle and strokes move by the same amount, with no limit at the cell's edges.
void CCompareWnd::PanCell(int i, int dx, int dy) {
  std::lock_guard lock(CompareLock);
  if (!InLayout(i)) return;
  CompareCell& cell = Cells[i];
  cell.ImageRect = TRect{cell.ImageRect.Left + dx, cell.ImageRect.Top + dy,
                         cell.ImageRect.Right + dx, cell.ImageRect.Bottom + dy};
  if (cell.Layer) cell.Layer->Offset(dx, dy);
}

namespace {

// The rectangle scaled by f about its centre; the odd pixel goes right and down.
TRect ScaledAboutCentre(const TRect& r, double f, bool grow) {
  const TPoint c = CentreOf(r);
  const int w = TruncToInt(grow ? r.Width() * f : r.Width() / f);
  const int h = TruncToInt(grow ? r.Height() * f : r.Height() / f);
  return TRect{c.X - w / 2, c.Y - h / 2, c.X + w - w / 2, c.Y + h - h / 2};
}

}  // namespace

bool CCompareWnd::ZoomInCell(int i) {
  std::lock_guard lock(CompareLock);
  if (!InLayout(i)) return false;
  CompareCell& cell = Cells[i];
  float z = cell.Zoom;
  if (!(cell.Zoom > 0) || !KeyStepZoomIn(z)) return false;
  const TPoint c = CentreOf(cell.ImageRect);
  // Grows by new zoom over old: from 0.5 to 1.0 a 400 wide picture becomes 800. The layer gets the
  // total zoom z, not this step, about the same centre.
  cell.ImageRect = ScaledAboutCentre(cell.ImageRect, static_cast<double>(z) / cell.Zoom, true);
  cell.Zoom = z;
  if (cell.Layer) cell.Layer->SetScale(c.X, c.Y, z);
  return true;
}

bool CCompareWnd::ZoomOutCell(int i) {
  std::lock_guard lock(CompareLock);
  if (!InLayout(i)) return false;
  CompareCell& cell = Cells[i];
  float z = cell.Zoom;
  if (!(cell.Zoom > 0) || !KeyStepZoomOut(z)) return false;
  const TPoint c = CentreOf(cell.ImageRect);
  // Here the factor is old zoom over new and the sides are divided by it: from 1.0 to 0.5 it is 2,
  // and 800 becomes 400.
  cell.ImageRect = ScaledAboutCentre(cell.ImageRect, cell.Zoom / static_cast<double>(z), false);
  cell.Zoom = z;
  if (cell.Layer) cell.Layer->SetScale(c.X, c.Y, z);
  return true;
}

void CCompareWnd::RotateCell(int i, int r) {
  if (!InLayout(i)) return;
  std::lock_guard lock(CompareLock);
  CompareCell& cell = Cells[i];
  // Sides swap only when the change is a quarter turn. The result may stick out of the cell, as
  // nothing is refitted here; RefitCell does that.
  if (IsQuarterTurnChange(cell.Rotation, r)) cell.ImageRect = SwapSidesAboutCentre(cell.ImageRect);
  cell.Rotation = r;
  const TPoint c = CentreOf(cell.ImageRect);
  if (cell.Layer) cell.Layer->SetRotation(r, c.X, c.Y);

  PhotoItem* photo = cell.Picture;
  if (!photo) return;
  // The picture is decoded for the turn only; the cell draws its bitmap.
  const bool wasLoaded = !photo->Image.isNull();
  if (photo->LoadImage()) {
    // The image turns 90 degrees clockwise on each call whatever r is, so picture and strokes
    // agree only if r is one such step from the old rotation.
    photo->Image = photo->Image.transformed(QTransform().rotate(90));
    photo->Turns = (photo->Turns + 1) % 4;
    // Must come before the image is released, since the bitmap is built from it. An item without a
    // bitmap gets none here.
    if (!photo->Bitmap.isNull()) MakeItemBitmap(photo->Bitmap, photo->Image, BackgroundColor);
    if (!wasLoaded) photo->ReleaseImage();
  }
  // The photo's own view turns too, so its shape still matches the cell's when WriteBackCell
  // compares their sides.
  photo->View.Rect = SwapSidesAboutCentre(photo->View.Rect);
  photo->View.Rotation = r;
  const TPoint pc = CentreOf(photo->View.Rect);
  if (photo->View.Pen) photo->View.Pen->SetRotation(r, pc.X, pc.Y);
}
