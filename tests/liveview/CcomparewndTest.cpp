/*
 * Checks the compare grid: how it splits its area into 2, 4, 9 or 16 cells, fits photos into them
 * and keeps each photo's own view in step with its cell. Photo() builds the items, and the
 * fixture's Fill() lays out the grid and places them. The tests then act through the grid or write
 * its Cells directly, and read back rectangles, zooms and pictures. Cells hold plain pointers to
 * the photos, so a photo must be alive whenever the grid refits from it.
 */
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "liveview/Ccomparewnd.h"
#include "liveview/Cpen.h"
#include "liveview/Photoitem.h"
#include "support/ScreenFixture.h"

namespace {

// Photos as the strip makes them: a picture fitted into a 1920 x 1080 panel,
// with its own layer and the file's bytes.
std::unique_ptr<PhotoItem> Photo(int w, int h) {
  auto item = std::make_unique<PhotoItem>();
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QBuffer buffer(&item->Encoded);
  buffer.open(QIODevice::WriteOnly);
  // The turning test has LoadImage() decode these bytes again, so they must form a readable
  // picture of w x h.
  picture.save(&buffer, "JPG");
  item->Size = QSize(w, h);
  item->View.Pen = new CPen(1920, 1080);
  // The larger ratio is the one that makes both sides fit. For 640 x 480 it is 480 / 1080 = 0.444,
  // which gives about 1440 x 1080 at left 240, with a zoom of 2.25.
  const float r = std::max(w / 1920.0f, h / 1080.0f);
  const int dw = static_cast<int>(w / r), dh = static_cast<int>(h / r);
  item->View.Rect = TRect{(1920 - dw) / 2, (1080 - dh) / 2, (1920 - dw) / 2 + dw, (1080 - dh) / 2 + dh};
  item->View.Zoom = 1 / r;
  return item;
}

// Point 0 of the stroke is exactly (x, y); the write-back test follows that point from layer to
// layer.
void AddStroke(CPen* layer, int x, int y, float scale) {
  auto stroke = CPen::NewStroke(2, 4, scale);
  CPen::AddPoint(stroke.get(), x, y);
  CPen::AddPoint(stroke.get(), x + 30, y + 10);
  layer->AddStroke(std::move(stroke));
}

class CompareGrid : public ScreenFixture {
 protected:
  void SetUp() override { UseScreen(1920, 1080); }
  // A grid of the design screen's area with n cells and the first `used`
  // holding photos.
  void Fill(int cells, int used) {
    // A layout refits the pictures its cells still hold, so the old photos may be destroyed only
    // after this call.
    grid.Layout(cells);
    photos.clear();
    for (int i = 0; i < used; ++i) {
      photos.push_back(Photo(640, 480));
      grid.SetCellPicture(i, photos.back().get());
    }
  }
  CCompareWnd grid{1920, 1010, nullptr};
  // Owns the photos. Each is allocated on its own, so the pointers in the cells stay valid while
  // the vector grows.
  std::vector<std::unique_ptr<PhotoItem>> photos;
};

// The margins are 20 and the gaps 10. Nine cells are therefore (1920 - 40 - 20) / 3 = 620 wide and
// (1010 - 40 - 20) / 3 = 316 high, rounded down, and the second starts at 20 + 620 + 10 = 650.
TEST_F(CompareGrid, CellsAndIconsOfEachLayout) {
  const struct {
    int cells, w, h, secondLeft, icon;
  } cases[] = {{2, 935, 970, 965, 60}, {4, 935, 480, 965, 60}, {9, 620, 316, 650, 50},
               {16, 462, 235, 492, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    grid.Layout(c.cells);
    EXPECT_EQ(grid.CellCount, c.cells);
    EXPECT_EQ(grid.GetCellRect(0), (TRect{20, 20, 20 + c.w, 20 + c.h}));
    EXPECT_EQ(grid.GetCellRect(1).Left, c.secondLeft);
    const TRect last = grid.GetCellRect(c.cells - 1);
    const TRect icon = grid.GetMaxiButtonRect(c.cells - 1);
    EXPECT_EQ(icon, (TRect{last.Left + 20, last.Bottom - 20 - c.icon, last.Left + 20 + c.icon, last.Bottom - 20}));
  }
  // The offset of -70 is the grid's height less the design screen's; it puts the icon's bottom at
  // 990, 20 above the grid's lower edge.
  grid.SetGridIconOffset(0, 1010 - 1080);
  EXPECT_EQ(grid.GetGridIconRect(), (TRect{20, 930, 80, 990}));
  grid.Layout(3);  // no such layout
  EXPECT_EQ(grid.CellCount, 16);
}

TEST_F(CompareGrid, GrowingGoesTwoFourNineSixteenAndStays) {
  grid.SetDefaultLayout();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    // The count is noted before each growth, so the fourth call grows from 16 and must change
    // nothing.
    seen.push_back(grid.CellCount);
    grid.GrowLayout();
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 9, 16}));
  EXPECT_EQ(grid.CellCount, 16);
}

TEST_F(CompareGrid, PhotoIsFittedIntoItsCellCentred) {
  Fill(2, 1);
  const CompareCell& cell = grid.Cell(0);
  // 640 x 480 fills the 935 wide cell (less the float ratio's last pixel),
  // centred in its 970 height.
  const TRect& r = cell.ImageRect;
  EXPECT_NEAR(r.Width(), 935, 1);
  // The width sets the zoom here: 480 * 935 / 640 = 701.25.
  EXPECT_NEAR(r.Height(), 701, 1);
  EXPECT_EQ(r.Left, 20 + (935 - r.Width()) / 2);
  EXPECT_EQ(r.Top, 20 + (970 - r.Height()) / 2);
  EXPECT_NEAR(cell.Zoom, 935.0f / 640.0f, 0.01f);
  EXPECT_EQ(grid.FirstEmptyCell(), 1);
  EXPECT_EQ(grid.CountEmptyCells(), 1);
  grid.SetCellPicture(7, photos[0].get());  // outside the layout: nothing
  EXPECT_EQ(grid.CountEmptyCells(), 1);
}

TEST_F(CompareGrid, EmptyViewOrZoomLeavesTheCellAlone) {
  grid.Layout(2);
  auto photo = Photo(640, 480);
  photo->View.Zoom = 0;
  grid.SetCellPicture(0, photo.get());
  EXPECT_EQ(grid.Cell(0).ImageRect, TRect{});
  // With a valid zoom again, the empty rectangle alone must stop the fit.
  photo->View.Zoom = 1;
  photo->View.Rect = TRect{5, 5, 5, 5};
  grid.FitCell(0);
  EXPECT_EQ(grid.Cell(0).ImageRect, TRect{});
  grid.WriteBackCell(0);  // nothing to map back from
}

TEST_F(CompareGrid, ZoomStepsAndTheirLimits) {
  Fill(2, 1);
  // A step is a factor of 1.3, held between 0.1 and 5. From 4.0 it would reach 5.2 and stops at
  // 5.0; from 0.12 it would reach 0.092 and stops at 0.1. A cell already at its limit reports no
  // change.
  const struct {
    float from;
    bool in;
    bool changes;
    float to;
  } cases[] = {{4.0f, true, true, 5.0f}, {5.0f, true, false, 5.0f}, {1.0f, true, true, 1.3f},
               {0.12f, false, true, 0.1f}, {0.1f, false, false, 0.1f}, {1.3f, false, true, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.in ? " in" : " out"));
    grid.Cells[0].Zoom = c.from;
    grid.Cells[0].ImageRect = TRect{100, 100, 500, 400};
    EXPECT_EQ(c.in ? grid.ZoomInCell(0) : grid.ZoomOutCell(0), c.changes);
    EXPECT_NEAR(grid.Cell(0).Zoom, c.to, 1e-5);
    EXPECT_EQ(CentreOf(grid.Cell(0).ImageRect), (TPoint{300, 250}));
    const double f = c.to / c.from;
    // Zooming out divides, and the result is cut to whole pixels: from 1.3 to 1.0 the width is 400
    // / 1.3 = 307.
    EXPECT_EQ(grid.Cell(0).ImageRect.Width(), static_cast<int>(c.in ? 400 * f : 400 / (1 / f)));
  }
}

TEST_F(CompareGrid, RemovingMovesLaterPicturesForwardAndShrinks) {
  // The grid shrinks to the smallest layout that holds what is left: five of six pictures still
  // need nine cells, four of five need four, and a single one keeps two. Each case also fills at
  // least as many cells as the one before left occupied, so every old pointer is replaced.
  const struct {
    int cells, used, removed, cellsAfter;
  } cases[] = {{4, 4, 0, 4}, {4, 3, 1, 2}, {2, 2, 0, 2}, {9, 5, 2, 4},
               {9, 6, 5, 9}, {16, 10, 9, 9}, {16, 10, 0, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cells << " cells, " << c.used << " used, remove " << c.removed);
    Fill(c.cells, c.used);
    std::vector<PhotoItem*> expected;
    for (int i = 0; i < c.used; ++i)
      if (i != c.removed) expected.push_back(photos[i].get());
    grid.Cells[c.removed].Picture = nullptr;
    grid.CompactCells();
    EXPECT_EQ(grid.CellCount, c.cellsAfter);
    for (int i = 0; i < grid.CellCount; ++i) {
      PhotoItem* want = i < static_cast<int>(expected.size()) ? expected[i] : nullptr;
      EXPECT_EQ(grid.Cell(i).Picture, want) << "cell " << i;
      // Empty cells need a layer too, so this comes before they are skipped.
      ASSERT_NE(grid.GetCellLayer(i), nullptr);
      if (!want) continue;
      // Each moved picture is fitted into its own new cell.
      const TRect& r = grid.Cell(i).ImageRect;
      const TRect& cell = grid.Cell(i).CellRect;
      EXPECT_TRUE(r.Left >= cell.Left && r.Right <= cell.Right && r.Top >= cell.Top &&
                  r.Bottom <= cell.Bottom);
    }
    // Some cases leave the grid full, such as two pictures in two cells; whatever index then comes
    // back must still give no picture.
    EXPECT_EQ(grid.GetCellPicture(grid.FirstEmptyCell()), nullptr);
  }
}

TEST_F(CompareGrid, SelectingTakesOnlyACellWithAPicture) {
  Fill(4, 3);
  // The steps build on each other: a click that hits no picture must leave the selection of the
  // step before.
  const struct {
    int x, y, selected;
  } steps[] = {{20, 20, 0},       // the cell's top-left corner belongs to it
               {960, 300, 0},     // the gap between cells keeps it
               {965, 510, 0},     // the empty fourth cell keeps it
               {965, 20, 1},      {955, 300, 1},  // right edges are outside
               {1899, 499, 1},    {20, 510, 2}};
  for (const auto& s : steps) {
    grid.SelectAt(s.x, s.y);
    EXPECT_EQ(grid.Selected, s.selected) << s.x << "," << s.y;
  }
}

TEST_F(CompareGrid, StrokesSurviveWriteBackAndRefit) {
  Fill(4, 1);
  const TRect image = grid.Cell(0).ImageRect;
  // The photo lies at zoom 1 in its 935 x 480 cell, at left 167 and top 20, so this is (380, 140).
  // On the photo's own view the same picture point is about (720, 270). The tolerance of 3 covers
  // whole-pixel rounding on the way.
  const TPoint at{image.Left + image.Width() / 3, image.Top + image.Height() / 4};
  AddStroke(grid.GetCellLayer(0), at.X, at.Y, grid.Cell(0).Zoom);
  grid.WriteBackCell(0);
  ASSERT_EQ(photos[0]->View.Pen->GetStrokeCount(), 1);
  // On the photo's own view the stroke lies on the same picture point.
  const TRect& s = photos[0]->View.Rect;
  const PenPoint q = CPen::GetPoint(photos[0]->View.Pen->GetStroke(0), 0);
  EXPECT_NEAR(q.X, s.Left + s.Width() / 3.0, 3);
  EXPECT_NEAR(q.Y, s.Top + s.Height() / 4.0, 3);
  // A new layout refits from the photo: the stroke comes back to its place.
  grid.Layout(4);
  const PenPoint p = CPen::GetPoint(grid.GetCellLayer(0)->GetStroke(0), 0);
  EXPECT_NEAR(p.X, at.X, 3);
  EXPECT_NEAR(p.Y, at.Y, 3);
}

TEST_F(CompareGrid, TurningACellTurnsItsPhoto) {
  Fill(2, 1);
  PhotoItem& photo = *photos[0];
  MakeItemBitmap(photo.Bitmap, QImage(640, 480, QImage::Format_RGB32), BackgroundColor);
  const TRect before = grid.Cell(0).ImageRect;
  const TRect viewBefore = photo.View.Rect;
  grid.RotateCell(0, 1);
  EXPECT_EQ(grid.Cell(0).Rotation, 1);
  EXPECT_EQ(grid.Cell(0).ImageRect, SwapSidesAboutCentre(before));
  EXPECT_EQ(photo.Turns, 1);
  EXPECT_EQ(photo.Bitmap.size(), QSize(480, 640));
  EXPECT_TRUE(photo.Image.isNull());  // decoded for the turn only
  EXPECT_EQ(photo.View.Rect, SwapSidesAboutCentre(viewBefore));
  EXPECT_EQ(photo.View.Rotation, 1);
  // Decoded again later, the picture comes turned.
  ASSERT_TRUE(photo.LoadImage());
  EXPECT_EQ(photo.Image.size(), QSize(480, 640));
}

TEST_F(CompareGrid, SavedLiveViewIsACopyWithItsOwnLayer) {
  CPen live(1920, 1080);
  AddStroke(&live, 10, 10, 1.0f);
  ViewState view{&live, TRect{1, 2, 3, 4}, 2, 0.5f};
  CCompareWnd g(1920, 1010, &view);
  ASSERT_NE(g.SavedLiveView.Pen, &live);
  EXPECT_EQ(g.SavedLiveView.Pen->GetStrokeCount(), 1);
  EXPECT_EQ(g.SavedLiveView.Rect, view.Rect);
  EXPECT_EQ(g.SavedLiveView.Rotation, 2);
  // Clearing the original shows that the strokes were copied, not just the layer pointer replaced.
  live.Clear();
  EXPECT_EQ(g.SavedLiveView.Pen->GetStrokeCount(), 1);
}

TEST_F(CompareGrid, DroppedPictureLeavesNoCellOrHintPointingAtIt) {
  Fill(4, 3);
  grid.HintItem = photos[1].get();
  grid.DropPicture(photos[1].get());
  EXPECT_EQ(grid.Cell(1).Picture, nullptr);
  EXPECT_EQ(grid.HintItem, nullptr);
  // Photo 2 is still found in cell 2: dropping a picture empties its cell without moving later
  // ones forward.
  grid.ReplacePicture(photos[2].get(), photos[0].get());
  EXPECT_EQ(grid.Cell(2).Picture, photos[0].get());
}

}  // namespace
