#pragma once
// TCompareGridView: what the frame thread draws of the compare grid. The
// compare grid implements it and registers itself while it is shown.
#include <QImage>

#include "platform/types/Types.h"

class CPen;

class TCompareGridView {
 public:
  virtual ~TCompareGridView() = default;

  // The grid's class-wide lock; the frame thread holds it while it draws the
  // cells (after its own frame lock, before any layer's lock).
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  // One cell shown alone instead of the grid.
  virtual bool IsMaximised() const = 0;
  virtual int GetCellCount() const = 0;
  virtual int GetSelected() const = 0;
  virtual TRect GetCellRect(int i) const = 0;
  // Where the cell's picture is drawn.
  virtual TRect GetCellImageRect(int i) const = 0;
  // The cell's picture on the background colour; null for an empty cell.
  virtual const QImage* GetCellPicture(int i) const = 0;
  virtual CPen* GetCellLayer(int i) const = 0;
  virtual TRect GetMaxiButtonRect(int i) const = 0;
  // The back-to-grid icon at the palette's offsets.
  virtual TRect GetGridIconRect() const = 0;
};

// The grid shown, null while the grid is off. Written on the GUI thread while
// it holds the frame thread's lock.
TCompareGridView* GetCompareGridView();
void SetCompareGridView(TCompareGridView* grid);
