#include "liveview/Cpen.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <new>

int ClampPenColorIndex(int index) {
  return std::clamp(index, 0, static_cast<int>(PenColors.size()) - 1);
}

int ClampPenWidthIndex(int index) {
  return std::clamp(index, 0, static_cast<int>(PenWidths.size()) - 1);
}

QColor PenColorAt(int index) {
  const std::uint32_t c = PenColors[ClampPenColorIndex(index)];
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
}

int PenWidthAt(int index) { return PenWidths[ClampPenWidthIndex(index)]; }

namespace {

void WidenBox(PenStroke& s, float x, float y) {
  if (x < s.MinX) s.MinX = x;
  if (x > s.MaxX) s.MaxX = x;
  if (y < s.MinY) s.MinY = y;
  if (y > s.MaxY) s.MaxY = y;
}

// Points are padded so that n = 3k + 1: every segment has its four control
// points. n mod 3 = 0 needs one more, n mod 3 = 2 two more.
int PaddingFor(int n) {
  switch (n % 3) {
    case 0: return 1;
    case 2: return 2;
    default: return 0;
  }
}

}  // namespace

CPen::CPen(int width, int height) : Width(width), Height(height) {}

CPen::~CPen() { Clear(); }

void CPen::Clear() {
  std::lock_guard lock(LayerLock);
  Strokes.clear();
  Strokes.shrink_to_fit();
  Capacity = 0;
  Count.store(0);
  RedrawAll.store(true);
}

std::unique_ptr<PenStroke> CPen::NewStroke(int colourIndex, float width, float scale) {
  auto s = std::make_unique<PenStroke>();
  s->ColorIndex = colourIndex;
  s->Width = width;
  s->Scale = scale;
  return s;
}

void CPen::AddPoint(PenStroke* stroke, int x, int y) {
  AddPointF(stroke, static_cast<float>(x), static_cast<float>(y));
}

void CPen::AddPointF(PenStroke* stroke, float x, float y) {
  if (!stroke) return;
  if (stroke->PointCount >= stroke->PointCapacity) {
    const int grown = stroke->PointCapacity + PointGrowth;
    if (grown >= PointCapacityLimit) return;
    stroke->Points.reserve(grown);
    stroke->PointCapacity = grown;
  }
  stroke->Points.push_back({x, y});
  stroke->PointCount++;
  WidenBox(*stroke, x, y);
}

bool CPen::InsertLocked(int index, std::unique_ptr<PenStroke> stroke) {
  const int count = Count.load();
  if (!stroke || index < 0 || index > count) return false;
  if (count >= Capacity) {
    const int grown = Capacity + StrokeGrowth;
    if (grown >= StrokeCapacityLimit) return false;
    Strokes.reserve(grown);
    Capacity = grown;
  }
  Strokes.insert(Strokes.begin() + index, std::move(stroke));
  Count.store(count + 1);
  return true;
}

void CPen::AddStroke(std::unique_ptr<PenStroke> stroke) {
  if (!stroke) return;
  std::lock_guard lock(LayerLock);
  if (InsertLocked(Count.load(), std::move(stroke))) Dirty.store(true);
}

void CPen::InsertStroke(int index, std::unique_ptr<PenStroke> stroke) {
  std::lock_guard lock(LayerLock);
  if (InsertLocked(index, std::move(stroke))) RedrawAll.store(true);
}

void CPen::RemoveLocked(int index) {
  const int count = Count.load();
  if (index < 0 || index >= count) return;
  Strokes.erase(Strokes.begin() + index);
  Count.store(count - 1);
}

void CPen::RemoveStroke(int index) {
  std::lock_guard lock(LayerLock);
  const int before = Count.load();
  RemoveLocked(index);
  if (Count.load() != before) RedrawAll.store(true);
}

const PenStroke* CPen::GetStroke(int i) const {
  std::lock_guard lock(LayerLock);
  if (i < 0 || i >= Count.load()) return nullptr;
  return Strokes[i].get();
}

PenPoint CPen::GetPoint(const PenStroke* stroke, int i) {
  if (!stroke || i < 0 || i >= stroke->PointCount) return {};
  return stroke->Points[i];
}

bool CPen::CutStroke(const TRect& r, int i) {
  std::lock_guard lock(LayerLock);
  if (i < 0 || i >= Count.load()) return false;
  const PenStroke& old = *Strokes[i];
  auto inside = [&](const PenPoint& p) {
    const int x = static_cast<int>(p.X);
    const int y = static_cast<int>(p.Y);
    return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
  };
  // Pieces are built first and inserted only once the cut is known to
  // change the stroke, so a failed allocation leaves the stroke as it was.
  std::vector<std::unique_ptr<PenStroke>> pieces;
  int runStart = -1;
  bool anyInside = false;
  try {
    auto closeRun = [&](int end) {
      auto piece = NewStroke(old.ColorIndex, old.Width, old.Scale);
      for (int k = runStart; k < end; ++k) AddPointF(piece.get(), old.Points[k].X, old.Points[k].Y);
      pieces.push_back(std::move(piece));
      runStart = -1;
    };
    for (int k = 0; k < old.PointCount; ++k) {
      if (inside(old.Points[k])) {
        anyInside = true;
        if (runStart >= 0) closeRun(k);
      } else if (runStart < 0) {
        runStart = k;
      }
    }
    // No point inside R: the stroke stays. One without points has nothing to
    // keep and goes.
    if (!anyInside && old.PointCount > 0) return false;
    if (runStart >= 0) closeRun(old.PointCount);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A full layer cannot take the pieces: cutting would silently drop some of
  // them, so the stroke stays whole instead.
  if (Count.load() - 1 + static_cast<int>(pieces.size()) > MaxStrokes) return false;
  // A stroke already in the cached rendering leaves a hole there to draw
  // again; its pieces take its place among the drawn strokes. A stroke added
  // since has not been drawn, nor will its pieces be until the next Render.
  if (i < DrawnCount) {
    Damage += DrawnExtent(old);
    DrawnCount += static_cast<int>(pieces.size()) - 1;
  }
  // The cut stroke leaves first so that a layer one below the limit has room
  // for both pieces. Each piece goes to i in turn, so later pieces end up
  // before earlier ones.
  RemoveLocked(i);
  for (auto& piece : pieces) InsertLocked(i, std::move(piece));
  return true;
}

void CPen::PadForBezier() {
  std::lock_guard lock(LayerLock);
  for (auto& s : Strokes) {
    if (s->PointCount == 0) continue;
    const PenPoint last = s->Points[s->PointCount - 1];
    const float x = static_cast<float>(static_cast<int>(last.X));
    const float y = static_cast<float>(static_cast<int>(last.Y));
    for (int k = PaddingFor(s->PointCount); k > 0; --k) AddPointF(s.get(), x, y);
  }
}

void CPen::EraseRect(const TRect& r) {
  std::lock_guard lock(LayerLock);
  for (int i = 0; i < Count.load();) {
    const PenStroke& s = *Strokes[i];
    const bool meets = r.Right > s.MinX && r.Left < s.MaxX && r.Bottom > s.MinY && r.Top < s.MaxY;
    if (meets && CutStroke(r, i)) continue;  // i now holds a piece: look at it again
    ++i;
  }
  PadForBezier();
  Dirty.store(true);
}

void CPen::OffsetLocked(int dx, int dy) {
  for (auto& s : Strokes) {
    for (auto& p : s->Points) {
      p.X += dx;
      p.Y += dy;
    }
    s->MinX += dx;
    s->MaxX += dx;
    s->MinY += dy;
    s->MaxY += dy;
  }
  RedrawAll.store(true);
  Dirty.store(true);
}

void CPen::OffsetX(int dx) { Offset(dx, 0); }
void CPen::OffsetY(int dy) { Offset(0, dy); }

void CPen::Offset(int dx, int dy) {
  std::lock_guard lock(LayerLock);
  OffsetLocked(dx, dy);
}

void CPen::SetScale(int cx, int cy, float scale) {
  std::lock_guard lock(LayerLock);
  for (auto& s : Strokes) {
    if (s->Scale == scale) continue;
    if (s->Scale == 0) {
      // No factor can be formed from zoom 0 (a view not yet fitted): the
      // stroke is only re-labelled.
      s->Scale = scale;
      continue;
    }
    const float f = scale / s->Scale;
    auto mapX = [&](float x) { return cx + (x - cx) * f; };
    auto mapY = [&](float y) { return cy + (y - cy) * f; };
    for (auto& p : s->Points) {
      p.X = mapX(p.X);
      p.Y = mapY(p.Y);
    }
    s->MinX = mapX(s->MinX);
    s->MaxX = mapX(s->MaxX);
    s->MinY = mapY(s->MinY);
    s->MaxY = mapY(s->MaxY);
    s->Width *= f;
    s->Scale = scale;
  }
  RedrawAll.store(true);
  Dirty.store(true);
}

void CPen::SetRotation(int rotation, int cx, int cy) {
  std::lock_guard lock(LayerLock);
  const int current = Rotation.load();
  if (rotation == current) return;
  const int d = rotation - current;
  for (auto& s : Strokes) {
    const int minX = static_cast<int>(s->MinX), minY = static_cast<int>(s->MinY);
    const int maxX = static_cast<int>(s->MaxX), maxY = static_cast<int>(s->MaxY);
    int nMinX, nMinY, nMaxX, nMaxY;
    if (d == 1 || d == -3) {
      nMinX = cx + cy - maxY; nMinY = cy + minX - cx;
      nMaxX = cx + cy - minY; nMaxY = cy + maxX - cx;
    } else if (d == 2 || d == -2) {
      nMinX = 2 * cx - maxX; nMinY = 2 * cy - maxY;
      nMaxX = 2 * cx - minX; nMaxY = 2 * cy - minY;
    } else if (d == 3 || d == -1) {
      nMinX = cx + minY - cy; nMinY = cy + cx - maxX;
      nMaxX = cx + maxY - cy; nMaxY = cy + cx - minX;
    } else {
      continue;
    }
    for (auto& p : s->Points) {
      const int dx = static_cast<int>(p.X - cx);
      const int dy = static_cast<int>(p.Y - cy);
      int x, y;
      if (d == 1 || d == -3) {
        x = cx - dy; y = cy + dx;
      } else if (d == 2 || d == -2) {
        x = cx - dx; y = cy - dy;
      } else {
        x = cx + dy; y = cy - dx;
      }
      p.X = static_cast<float>(x);
      p.Y = static_cast<float>(y);
    }
    s->MinX = static_cast<float>(nMinX);
    s->MinY = static_cast<float>(nMinY);
    s->MaxX = static_cast<float>(nMaxX);
    s->MaxY = static_cast<float>(nMaxY);
  }
  Rotation.store(rotation);
  RedrawAll.store(true);
  Dirty.store(true);
}

void CPen::CopyFrom(const CPen* source) {
  if (!source || source == this) return;
  Clear();
  std::lock_guard lock(LayerLock);
  Capacity = source->Capacity;
  Rotation.store(source->Rotation.load());
  Dirty.store(false);
  Strokes.reserve(Capacity);
  for (const auto& s : source->Strokes) {
    auto copy = std::make_unique<PenStroke>(*s);
    copy->Points.reserve(copy->PointCapacity);
    Strokes.push_back(std::move(copy));
  }
  Count.store(static_cast<int>(Strokes.size()));
  RedrawAll.store(true);
}

void CPen::GetBounds(TRect& out) const {
  std::lock_guard lock(LayerLock);
  out = TRect{};
  bool first = true;
  for (const auto& s : Strokes) {
    const TRect box{static_cast<int>(s->MinX), static_cast<int>(s->MinY),
                    static_cast<int>(s->MaxX), static_cast<int>(s->MaxY)};
    if (first) {
      out = box;
      first = false;
      continue;
    }
    out.Left = std::min(out.Left, box.Left);
    out.Top = std::min(out.Top, box.Top);
    out.Right = std::max(out.Right, box.Right);
    out.Bottom = std::max(out.Bottom, box.Bottom);
  }
}

namespace {

// The pen width DrawStroke uses for a stroke width: rounded down to even,
// at least 1.
int DrawnPenWidth(int width) {
  const int w = width & ~1;
  return w > 0 ? w : 1;
}

}  // namespace

QRect CPen::DrawnExtent(const PenStroke& s) {
  if (s.PointCount < 1) return QRect();
  int left = static_cast<int>(s.Points[0].X), right = left;
  int top = static_cast<int>(s.Points[0].Y), bottom = top;
  for (int k = 1; k < s.PointCount; ++k) {
    const int x = static_cast<int>(s.Points[k].X), y = static_cast<int>(s.Points[k].Y);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  // The curve stays within its control points; the pen reaches half its
  // width beyond them, the round dots as far, and smoothing one pixel more.
  const int grow = DrawnPenWidth(static_cast<int>(s.Width)) / 2 + 2;
  return QRect(QPoint(left - grow, top - grow), QPoint(right + grow, bottom + grow));
}

void CPen::DrawStrokes(QPainter& painter, int from, int to, const QRegion* clip) {
  std::vector<QPoint> points;
  for (int i = from; i < to; ++i) {
    const PenStroke& s = *Strokes[i];
    if (s.PointCount < 1) continue;
    if (clip && !clip->intersects(DrawnExtent(s))) continue;
    points.clear();
    for (int k = 0; k < s.PointCount; ++k) {
      points.emplace_back(static_cast<int>(s.Points[k].X), static_cast<int>(s.Points[k].Y));
    }
    for (int k = PaddingFor(s.PointCount); k > 0; --k) points.push_back(points.back());
    DrawStroke(painter, points, s.ColorIndex, static_cast<int>(s.Width));
  }
}

void CPen::Render() {
  std::lock_guard lock(LayerLock);
  const int count = Count.load();
  if (!Bitmap && count == 0) {
    // Nothing to show: a screen-sized picture costs its memory and a blend
    // over every frame it is drawn on, so it waits for the first stroke.
    Damage = QRegion();
    DrawnCount = 0;
    return;
  }
  const bool whole = RedrawAll.exchange(false) || !Bitmap;
  if (!Bitmap) {
    Bitmap = std::make_unique<QImage>(std::max(Width, 1), std::max(Height, 1),
                                      QImage::Format_ARGB32_Premultiplied);
  }
  if (whole) {
    RenderTo(*Bitmap);
  } else {
    const int from = std::min(DrawnCount, count);
    QPainter painter(Bitmap.get());
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!Damage.isEmpty()) {
      // Where erased strokes lay, the older strokes are drawn again, clipped,
      // onto a cleared hole; the strokes added since follow everywhere.
      painter.setClipRegion(Damage);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(Damage.boundingRect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      DrawStrokes(painter, 0, from, &Damage);
      painter.setClipping(false);
    }
    DrawStrokes(painter, from, count, nullptr);
  }
  Damage = QRegion();
  DrawnCount = count;
}

void CPen::RenderTo(QImage& image) {
  std::lock_guard lock(LayerLock);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  DrawStrokes(painter, 0, Count.load(), nullptr);
}

void CPen::DrawStroke(QPainter& painter, const std::vector<QPoint>& points, int colourIndex,
                      int width) {
  if (points.empty()) return;
  const QColor colour = PenColorAt(colourIndex);
  // Even widths keep the dots centred on the line; 0 would draw nothing.
  const int w = DrawnPenWidth(width);
  const int n = static_cast<int>(points.size());
  auto dot = [&](const QPoint& p) {
    painter.drawEllipse(QRectF(p.x() - w / 2, p.y() - w / 2, w, w));
  };
  QPen pen(colour, w, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  if (n > 1) {
    QPainterPath path;
    for (int s = 0; s + 3 < n; s += 3) {
      path.moveTo(points[s]);
      path.cubicTo(points[s + 1], points[s + 2], points[s + 3]);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawPath(path);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // Round joints: a dot at the start of every segment, and at both ends.
  for (int s = 0; s < n - 1; s += 3) dot(points[s]);
  dot(points.front());
  dot(points.back());
}

const QImage* CPen::GetBitmap() {
  std::lock_guard lock(LayerLock);
  return Bitmap.get();
}

void CPen::FreeBitmap() {
  std::lock_guard lock(LayerLock);
  Bitmap.reset();
  RedrawAll.store(true);
}
