#pragma once
// CPen: one layer of freehand annotation strokes drawn over a picture, with
// the pen colours and widths the palette offers and the hit rectangles of the
// palette's pen and eraser pictures.
#include <QImage>
#include <QRegion>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/types/Types.h"

class QPainter;

// The nine pen colours as 0x00BBGGRR values. Colour 0 is not pure black: its
// blue component is 1, so it never matches the palette's see-through key.
constexpr std::array<std::uint32_t, 9> PenColors = {
    0x010000, 0xFFFFFF, 0x1200E6, 0x88201D, 0x356800, 0x00F1FF, 0x8E2E7E, 0xE1A728, 0x556A79};

// Line widths in pixels of the pen tool's three width cells.
constexpr std::array<int, 3> PenWidths = {4, 10, 20};

// Colour and width indexes may come from a settings file: these clamp them
// into the tables. Any thread.
int ClampPenColorIndex(int index);
int ClampPenWidthIndex(int index);
// The colour of a clamped index, opaque.
QColor PenColorAt(int index);
// PenWidths of a clamped index.
int PenWidthAt(int index);

// Hit rectangles of the palette's tool pictures, in design pixels relative to
// the picture. Colour cell index = row x 3 + column = colour index.
constexpr std::array<TRect, 9> PenColorCellRects = {{
    {87, 9, 133, 55},    {137, 9, 183, 55},    {184, 9, 230, 55},
    {87, 58, 133, 104},  {137, 58, 183, 104},  {184, 58, 230, 104},
    {87, 107, 133, 153}, {137, 107, 183, 153}, {184, 107, 230, 153},
}};
constexpr std::array<TRect, 3> PenWidthCellRects = {{
    {10, 9, 58, 57}, {10, 58, 58, 106}, {10, 107, 58, 155}}};
constexpr std::array<TPoint, 3> PenWidthCellCentres = {{{33, 31}, {33, 80}, {33, 129}}};
constexpr std::array<TRect, 2> EraserCellRects = {{{7, 6, 61, 60}, {67, 6, 121, 60}}};
constexpr TRect ClearSliderHomeRect = {125, 6, 161, 60};
constexpr TRect ClearSliderEndRect = {245, 6, 281, 60};

struct PenPoint {
  float X = 0;
  float Y = 0;
};

// One stroke: its points are the cubic Bezier control points (every third
// point lies on the curve). Owned by the layer once added.
struct PenStroke {
  int PointCapacity = 0;
  int PointCount = 0;
  float MinX = 65535, MinY = 65535, MaxX = 0, MaxY = 0;  // empty box
  int ColorIndex = 0;
  float Width = 0;   // valid at Scale
  float Scale = 0;   // the view zoom the coordinates and width belong to
  std::vector<PenPoint> Points;  // PointCount entries, PointCapacity reserved
};

class CPen {
 public:
  // The stroke array grows by 100 and never reaches 10,000 entries; a point
  // array grows by 10,000 and never reaches 1,000,000.
  static constexpr int StrokeGrowth = 100;
  static constexpr int StrokeCapacityLimit = 10000;
  static constexpr int PointGrowth = 10000;
  static constexpr int PointCapacityLimit = 1000000;
  static constexpr int MaxStrokes = StrokeCapacityLimit - StrokeGrowth;  // 9,900

  // The size of the cached rendering (the panel's or the screen's).
  CPen(int width, int height);
  ~CPen();
  CPen(const CPen&) = delete;
  CPen& operator=(const CPen&) = delete;

  // Frees every stroke; Dirty is left as it is. Any thread.
  void Clear();

  // A new empty stroke, not yet in the layer. Points are added to it before
  // it joins the layer, so adding them needs no lock.
  static std::unique_ptr<PenStroke> NewStroke(int colourIndex, float width, float scale);
  static void AddPoint(PenStroke* stroke, int x, int y);
  static void AddPointF(PenStroke* stroke, float x, float y);

  // Takes the stroke and appends it; marks the layer dirty. A stroke beyond
  // the limit is dropped silently; null is ignored. The cached rendering only
  // gains the new stroke at the next Render.
  void AddStroke(std::unique_ptr<PenStroke> stroke);
  // Inserts before position index (0..Count); Dirty unchanged. An index
  // outside that range, or a full layer, drops the stroke. The next Render
  // draws every stroke again.
  void InsertStroke(int index, std::unique_ptr<PenStroke> stroke);
  // Takes stroke index out and frees it; an index outside 0..Count-1 is
  // ignored. The next Render draws every stroke again.
  void RemoveStroke(int index);

  // Erases what lies under R (layer coordinates): strokes are cut into the
  // pieces outside R. Marks the layer dirty; the next Render draws again only
  // where a cut stroke lay.
  void EraseRect(const TRect& r);
  // Cuts stroke i by R; true when the stroke was replaced by its pieces.
  bool CutStroke(const TRect& r, int i);

  int GetStrokeCount() const { return Count.load(); }
  // The stroke, null for an index outside 0..Count-1. The layer keeps it.
  const PenStroke* GetStroke(int i) const;
  // Point i of the stroke; (0, 0) outside 0..PointCount-1.
  static PenPoint GetPoint(const PenStroke* stroke, int i);

  // The transforms move every stroke: the next Render draws them all again.
  void OffsetX(int dx);
  void OffsetY(int dy);
  void Offset(int dx, int dy);
  // Rescales every stroke about (cx, cy) so that it is valid at zoom scale.
  void SetScale(int cx, int cy, float scale);
  // Turns the strokes about (cx, cy) to the absolute rotation (quarter turns).
  void SetRotation(int rotation, int cx, int cy);
  int GetRotation() const { return Rotation.load(); }

  // Deep copy of source into this layer (this layer's lock only); not dirty.
  void CopyFrom(const CPen* source);

  // The union of the strokes' boxes, (0,0,0,0) for an empty layer.
  void GetBounds(TRect& out) const;

  bool IsDirty() const { return Dirty.load(); }
  void ClearDirty() { Dirty.store(false); }
  // Marks the layer dirty and has the next Render draw every stroke again
  // (a new target, new surfaces). Any thread, no lock.
  void SetDirty() {
    RedrawAll.store(true);
    Dirty.store(true);
  }

  // Brings the cached bitmap up to date: made and drawn whole when absent (an
  // empty layer makes none) or
  // after a change that moved every stroke; otherwise only what changed since
  // the last Render is drawn (the strokes added since, and the places where
  // erased strokes lay), with the same pixels as drawing it whole.
  void Render();
  // Renders every stroke into image (cleared to transparent first).
  void RenderTo(QImage& image);
  // The cached rendering, null until a Render found a stroke. Read it only while
  // holding the layer's lock (Lock/Unlock) since a render may replace it.
  const QImage* GetBitmap();
  void FreeBitmap();

  void Lock() { LayerLock.lock(); }
  void Unlock() { LayerLock.unlock(); }

  int GetWidth() const { return Width; }
  int GetHeight() const { return Height; }

  // Draws one stroke from its integer control points (3k + 1 of them).
  static void DrawStroke(QPainter& painter, const std::vector<QPoint>& points, int colourIndex,
                         int width);
  // Pads every stroke to 3k + 1 points with copies of its last point.
  void PadForBezier();

 private:
  bool InsertLocked(int index, std::unique_ptr<PenStroke> stroke);
  void RemoveLocked(int index);
  void OffsetLocked(int dx, int dy);
  // Draws strokes [from, to) in order; with a clip, only those that reach it.
  void DrawStrokes(QPainter& painter, int from, int to, const QRegion* clip);
  // Where a stroke's drawing can put pixels: its control points grown by
  // half the pen and the anti-aliased edge.
  static QRect DrawnExtent(const PenStroke& s);

  int Capacity = 0;                    // guarded by LayerLock
  std::atomic<int> Count{0};           // written under LayerLock, read without
  std::atomic<int> Rotation{0};        // written under LayerLock
  std::atomic<bool> Dirty{false};      // set by the GUI, cleared by the frame thread
  const int Width;
  const int Height;
  std::unique_ptr<QImage> Bitmap;                   // guarded by LayerLock
  // What the bitmap lacks since the last Render (guarded by LayerLock unless
  // atomic): RedrawAll, everything; otherwise the strokes from DrawnCount on
  // are new, and within Damage the older ones must be drawn again.
  std::atomic<bool> RedrawAll{true};  // set by any thread, cleared by Render
  int DrawnCount = 0;
  QRegion Damage;
  std::vector<std::unique_ptr<PenStroke>> Strokes;  // guarded by LayerLock
  mutable std::recursive_mutex LayerLock;           // EraseRect re-enters it
};
