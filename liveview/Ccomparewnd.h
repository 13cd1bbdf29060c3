#pragma once
// CCompareWnd: the compare grid. It splits the video area into 2, 4, 9 or 16
// cells, each showing a photo of the strip fitted into it with a layer, zoom,
// pan and rotation of its own. At most one grid exists (compareWnd); the
// frame thread draws it through TCompareGridView while it is registered.
//
// Threads: everything runs on the GUI thread except the frame thread's
// drawing, which holds the frame lock and then CompareLock. The operations
// marked "CompareLock" take it themselves; the others run under the caller's
// locks (frame lock, then CompareLock). Nothing here shows a message or
// sends one.
#include <QImage>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "liveview/Comparegridview.h"
#include "liveview/Viewstate.h"
#include "platform/types/Types.h"

class CPen;
struct PhotoItem;

constexpr int MaxCompareCells = 16;

// Lock order: the frame thread's lock, then this, then a layer's lock. It
// lives for the whole program, so no grid's end can leave a holder behind.
extern std::recursive_mutex CompareLock;

struct CompareCell {
  PhotoItem* Picture = nullptr;  // borrowed: the strip's item; null = empty cell
  std::unique_ptr<CPen> Layer;   // screen size
  TRect ImageRect{};             // where the picture is drawn
  int Rotation = 0;              // quarter turns
  float Zoom = 0;                // screen pixels per picture pixel
  TRect CellRect{};              // the cell in the grid
};

class CCompareWnd : public TCompareGridView {
 public:
  // The grid area (width x height from the top left) and the live view to
  // keep a copy of (null: an empty one). No layout yet: SetDefaultLayout.
  CCompareWnd(int width, int height, const ViewState* liveView);
  ~CCompareWnd() override;
  CCompareWnd(const CCompareWnd&) = delete;
  CCompareWnd& operator=(const CCompareWnd&) = delete;

  void SetDefaultLayout() { Layout(2); }
  // 2 (2 x 1), 4 (2 x 2), 9 (3 x 3) or 16 (4 x 4) cells; any other count is
  // ignored. Every cell is refitted from its photo's own view.
  void Layout(int cells);
  // 2 -> 4 -> 9 -> 16; 16 stays.
  void GrowLayout();
  int FirstEmptyCell() const;
  int CountEmptyCells() const;
  // Puts the picture into cell i and fits it; nothing for i outside the layout.
  void SetCellPicture(int i, PhotoItem* picture);
  // After the caller emptied one cell: later pictures move forward, each
  // refitted; the layout shrinks when the rest fits a smaller one.
  void CompactCells();
  void ReplacePicture(PhotoItem* oldPicture, PhotoItem* newPicture);
  // Every cell showing the picture becomes empty, and the limit hint forgets
  // it: the item is about to be freed.
  void DropPicture(PhotoItem* picture);
  // Fits the cell's photo into the cell from the photo's own view.
  void FitCell(int i);
  // Fits the cell's picture into the cell again as the cell shows it now,
  // keeping the strokes drawn in the cell.
  void RefitCell(int i);
  // Writes the cell's strokes and rotation back into its photo's view.
  void WriteBackCell(int i);
  void SaveLiveView(const ViewState* view);
  // Selects the cell with a picture that holds the point; else no change.
  // Takes CompareLock.
  void SelectAt(int x, int y);
  TRect GetMiniButtonRect(int dx, int dy) const;
  // Offsets of the back-to-grid icon, as the palette gives them.
  void SetGridIconOffset(int dx, int dy);

  void SetMaximised(bool maximised);           // CompareLock
  void PanCell(int i, int dx, int dy);         // CompareLock
  // Each true when the zoom changed. CompareLock.
  bool ZoomInCell(int i);
  bool ZoomOutCell(int i);
  // Turns cell i to rotation r (the caller passes the cell's rotation plus
  // one), and its photo a quarter turn with it. Caller holds the frame lock.
  void RotateCell(int i, int r);

  // --- TCompareGridView ---
  void Lock() override { CompareLock.lock(); }
  void Unlock() override { CompareLock.unlock(); }
  bool IsMaximised() const override { return Maximised.load(); }
  int GetCellCount() const override { return CellCount; }
  int GetSelected() const override { return Selected; }
  TRect GetCellRect(int i) const override;
  TRect GetCellImageRect(int i) const override;
  const QImage* GetCellPicture(int i) const override;
  CPen* GetCellLayer(int i) const override;
  TRect GetMaxiButtonRect(int i) const override;
  TRect GetGridIconRect() const override;

  // The size a view rectangle has at zoom 1, about the same centre; empty
  // for a zoom of 0 or less.
  static TRect UnzoomedRect(const TRect& r, float zoom);

  const CompareCell& Cell(int i) const { return Cells[i]; }
  PhotoItem* CellPicture(int i) const;

  const int Width;
  const int Height;
  std::atomic<bool> Maximised{false};  // written under CompareLock, read by the frame thread
  int CellCount = 0;
  int Selected = -1;
  std::unique_ptr<CPen> GridLayer;  // screen size
  std::array<CompareCell, MaxCompareCells> Cells;
  ViewState SavedLiveView;          // its Pen is owned here
  int HintCount = 0;
  PhotoItem* HintItem = nullptr;    // borrowed; compared only

 private:
  bool InLayout(int i) const { return i >= 0 && i < CellCount; }
  std::unique_ptr<CPen> NewLayer() const;
  int IconDx = 0;
  int IconDy = 0;
};

// The grid while it exists, null while it is off. GUI thread; set and
// cleared under the frame lock together with the frame thread's registration.
extern CCompareWnd* compareWnd;
