/*
 * Opens the compare grid through the strip's commands and clicks thumbnails to fill, empty and
 * grow it. AddPhotos fills the strip and Open creates the grid, which is reached through the
 * global compareWnd, null again once the grid is closed. While the grid is shown the form draws
 * into the grid's own layer; a maximised cell or the live view draws into the current view's pen
 * instead. A click on a photo puts it in a cell or takes it out, and the cell count follows the
 * number of pictures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "liveview/Ccomparewnd.h"
#include "liveview/Comparegridview.h"
#include "liveview/Cpen.h"
#include "liveview/Stripcommands.h"
#include "StripFixture.h"

namespace {

// The strip with pictures and the compare grid opened by the palette's
// Compare button.
class CompareFromStrip : public StripFixture {
 protected:
  void AddPhotos(int n) {
    // Every item shares one file, so the tests tell photos apart by item pointer and not by
    // content.
    const std::string file = Picture("p.jpg", 640, 480);
    for (int i = 0; i < n; ++i) strip->AddPhotoItem(file);
    strip->LayoutPhotoItems();
  }
  // A failed ASSERT leaves only this helper; the calling test would run on.
  void Open() {
    ASSERT_EQ(GetStripCommands(), strip.get());
    GetStripCommands()->CompareOn();
    ASSERT_NE(compareWnd, nullptr);
  }
  int Boxes() const {
    int n = 0;
    // The comparison adds 1 for a message box and 0 for any other kind of dialog.
    for (const auto& r : script.requests) n += r.kind == platform::DialogRequest::kMessageBox;
    return n;
  }
  DialogScript script;
};

// Adds a two-point stroke in screen places. The scale is the zoom of the view that owns the layer,
// and 1 for the grid's own layer.
void AddStroke(CPen* layer, int x, int y, float scale) {
  auto stroke = CPen::NewStroke(2, 4, scale);
  CPen::AddPoint(stroke.get(), x, y);
  CPen::AddPoint(stroke.get(), x + 30, y + 10);
  layer->AddStroke(std::move(stroke));
}

TEST_F(CompareFromStrip, OpeningShowsTwoEmptyCellsOverTheToolBarAndClosingBringsTheLiveViewBack) {
  AddPhotos(1);
  form->FitView();
  // Drawn on the live view before a photo replaces it, to show that the live strokes survive both
  // the photo and the grid.
  AddStroke(form->CurrentView.Pen, 500, 600, form->CurrentView.Zoom);
  strip->ImgPhotoItemClick(0);  // a picture is shown: the grid returns to live first
  Open();
  EXPECT_EQ(strip->SelectedPhoto, -1);
  EXPECT_EQ(GetCompareGridView(), compareWnd);
  EXPECT_EQ(compareWnd->CellCount, 2);
  EXPECT_EQ(compareWnd->Height, 1010);
  // The icon is 60 x 60 and keeps 20 pixels from the left and from the grid's bottom: 1010 - 20 =
  // 990, and 990 - 60 = 930.
  EXPECT_EQ(compareWnd->GetGridIconRect(), (TRect{20, 930, 80, 990}));
  EXPECT_EQ(form->ActivePen, compareWnd->GridLayer.get());
  EXPECT_FALSE(strip->PanelToolPhotoList->isHidden());
  EXPECT_EQ(form->FreezeDepth, 1);
  AddStroke(compareWnd->GridLayer.get(), 500, 500, 1.0f);  // discarded with the grid

  GetStripCommands()->CompareOff();
  EXPECT_EQ(compareWnd, nullptr);
  EXPECT_EQ(GetCompareGridView(), nullptr);
  EXPECT_EQ(form->ActivePen, form->CurrentView.Pen);
  // Exactly one: the live stroke is back, and the one drawn on the grid has not been merged into
  // it.
  ASSERT_EQ(form->CurrentView.Pen->GetStrokeCount(), 1);
  EXPECT_EQ(CPen::GetPoint(form->CurrentView.Pen->GetStroke(0), 0).X, 500);
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_GE(palette->enables, 1);
}

TEST_F(CompareFromStrip, ThumbnailClicksPutPicturesInAndTakeThemOut) {
  AddPhotos(3);
  Open();
  strip->ImgPhotoItemClick(0);
  strip->ImgPhotoItemClick(1);
  EXPECT_EQ(compareWnd->CellPicture(0), strip->Item(0));
  EXPECT_EQ(compareWnd->CellPicture(1), strip->Item(1));
  EXPECT_FALSE(strip->Item(0)->CompareMark->isHidden());
  EXPECT_FALSE(strip->Item(0)->Bitmap.isNull());
  EXPECT_TRUE(strip->Item(0)->Image.isNull());  // cells draw the bitmap only
  strip->ImgPhotoItemClick(2);  // no empty cell: 2 grow to 4
  EXPECT_EQ(compareWnd->CellCount, 4);
  strip->ImgPhotoItemClick(0);  // out again: the others move forward
  EXPECT_TRUE(strip->Item(0)->CompareMark->isHidden());
  EXPECT_TRUE(strip->Item(0)->Bitmap.isNull());
  EXPECT_EQ(compareWnd->CellPicture(0), strip->Item(1));
  EXPECT_EQ(compareWnd->CellPicture(1), strip->Item(2));
  EXPECT_EQ(compareWnd->CellCount, 2);  // two left of four cells
  EXPECT_EQ(compareWnd->Selected, -1);
}

TEST_F(CompareFromStrip, FullFourCellsHintThreeTimesForOnePhotoThenGrow) {
  AddPhotos(7);
  Open();
  for (int i = 0; i < 4; ++i) strip->ImgPhotoItemClick(i);
  ASSERT_EQ(compareWnd->CountEmptyCells(), 0);
  const struct {
    int item;
    size_t hints;
    // Photo 4 is hinted twice, then photo 5 starts its own count: three hints, and its fourth
    // click grows the grid from 4 to 9 cells.
    int cells;
  } clicks[] = {{4, 1, 4}, {4, 2, 4}, {5, 3, 4},   // another photo restarts the count
                {5, 4, 4}, {5, 5, 4}, {5, 5, 9}};  // the fourth click in a row grows
  for (const auto& c : clicks) {
    strip->ImgPhotoItemClick(c.item);
    EXPECT_EQ(palette->hints.size(), c.hints) << "item " << c.item;
    EXPECT_EQ(compareWnd->CellCount, c.cells) << "item " << c.item;
  }
  EXPECT_EQ(compareWnd->CellPicture(4), strip->Item(5));
  EXPECT_TRUE(strip->Item(4)->CompareMark->isHidden());
  // The hint stands beside the photo: its thumbnail with the panel's offset.
  const QRect t = strip->Item(5)->Thumbnail->geometry();
  // QRect::right() and bottom() name the last pixel inside, while this rectangle ends one past it,
  // hence the + 1. The panel's offset is (1641, 61).
  EXPECT_EQ(palette->hints.back(), (TRect{1641 + t.x(), 61 + t.y(), 1641 + t.right() + 1, 61 + t.bottom() + 1}));
  EXPECT_EQ(Boxes(), 0);
}

TEST_F(CompareFromStrip, SixteenFullCellsRefuseWithANotice) {
  AddPhotos(17);
  Open();
  for (int i = 0; i < 4; ++i) strip->ImgPhotoItemClick(i);
  for (int i = 0; i < 3; ++i) strip->ImgPhotoItemClick(4);  // hints, then it grows
  // The first round is photo 4's fourth click, which grows the grid to 9. Photo 9 then finds no
  // empty cell and grows it to 16 with a single click, so hints belong to the step from four cells
  // only.
  for (int i = 4; i < 16; ++i) strip->ImgPhotoItemClick(i);
  ASSERT_EQ(compareWnd->CellCount, 16);
  ASSERT_EQ(compareWnd->CountEmptyCells(), 0);
  strip->ImgPhotoItemClick(16);
  ASSERT_EQ(Boxes(), 1);
  const auto& box = script.requests.back();
  EXPECT_EQ(box.text, "\tMaximum 16 windows allowed!\t");
  EXPECT_EQ(box.caption, "Notice");
  EXPECT_EQ(compareWnd->CellCount, 16);
  EXPECT_TRUE(strip->Item(16)->CompareMark->isHidden());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(compareWnd->CellPicture(i), strip->Item(i));
}

TEST_F(CompareFromStrip, StrokeDrawnOnAMaximisedCellStaysOnItsPictureInTheGrid) {
  AddPhotos(2);
  Open();
  strip->ImgPhotoItemClick(0);
  strip->ImgPhotoItemClick(1);
  const TRect image = compareWnd->Cell(1).ImageRect;
  compareWnd->SelectAt(image.Left + 5, image.Top + 5);
  ASSERT_EQ(compareWnd->Selected, 1);
  GetStripCommands()->MaximiseCompareCell();
  EXPECT_TRUE(compareWnd->IsMaximised());
  EXPECT_EQ(form->ActivePen, form->CurrentView.Pen);
  EXPECT_EQ(palette->moveCaptions, (std::vector<bool>{true}));
  EXPECT_FALSE(strip->Item(1)->Image.isNull());  // the still picture
  // Refused although cell 1 is still selected.
  EXPECT_FALSE(GetStripCommands()->RotateCompareCell());  // the grid's cells are not shown
  // A stroke at a quarter of the shown picture.
  const TRect shown = form->CurrentView.Rect;
  AddStroke(form->CurrentView.Pen, shown.Left + shown.Width() / 4, shown.Top + shown.Height() / 4,
            form->CurrentView.Zoom);
  // The way back moves the stroke from the shown picture's scale to the cell's, so a quarter of
  // the width stays a quarter. The checks below allow 3 pixels for rounding.
  GetStripCommands()->ReturnToCompareGrid();
  EXPECT_FALSE(compareWnd->IsMaximised());
  EXPECT_EQ(form->ActivePen, compareWnd->GridLayer.get());
  EXPECT_TRUE(strip->Item(1)->Image.isNull());
  ASSERT_EQ(compareWnd->GetCellLayer(1)->GetStrokeCount(), 1);
  const PenPoint p = CPen::GetPoint(compareWnd->GetCellLayer(1)->GetStroke(0), 0);
  const TRect cell = compareWnd->Cell(1).ImageRect;
  EXPECT_NEAR(p.X, cell.Left + cell.Width() / 4.0, 3);
  EXPECT_NEAR(p.Y, cell.Top + cell.Height() / 4.0, 3);
}

TEST_F(CompareFromStrip, ClosingTheGridWhileOneCellIsAloneKeepsItsViewInThePhoto) {
  AddPhotos(1);
  Open();
  strip->ImgPhotoItemClick(0);
  compareWnd->Selected = 0;
  GetStripCommands()->MaximiseCompareCell();
  AddStroke(form->CurrentView.Pen, 700, 400, form->CurrentView.Zoom);
  // Closing straight from a maximised cell must first store its view in the photo; otherwise the
  // stroke would be lost or end up on the live view.
  GetStripCommands()->CompareOff();
  EXPECT_EQ(strip->Item(0)->View.Pen->GetStrokeCount(), 1);
  EXPECT_EQ(form->CurrentView.Pen->GetStrokeCount(), 0);
  EXPECT_TRUE(strip->Item(0)->Image.isNull());
  EXPECT_TRUE(strip->Item(0)->Bitmap.isNull());
}

TEST_F(CompareFromStrip, ClosingAnItemInACellEmptiesItAndTheOthersKeepTheirPictures) {
  AddPhotos(3);
  Open();
  for (int i = 0; i < 3; ++i) strip->ImgPhotoItemClick(i);
  // Pointers are taken before the close because the items behind it move down by one index.
  PhotoItem* second = strip->Item(1);
  PhotoItem* third = strip->Item(2);
  strip->ImgPhotoItemCloseClick(0);
  EXPECT_EQ(strip->PhotoItemCount(), 2);
  EXPECT_EQ(compareWnd->CellCount, 2);  // two left in a four-cell grid
  EXPECT_EQ(compareWnd->CellPicture(0), second);
  EXPECT_EQ(compareWnd->CellPicture(1), third);
  // An item that sits in no cell goes without touching the grid.
  strip->AddPhotoItem(Picture("q.jpg", 64, 48));
  // The new photo has index 2, after the two that are left.
  strip->ImgPhotoItemCloseClick(2);
  EXPECT_EQ(compareWnd->CellPicture(0), second);
  EXPECT_EQ(compareWnd->CellPicture(1), third);
}

TEST_F(CompareFromStrip, CellCommandsNeedASelectedCell) {
  AddPhotos(1);
  Open();
  strip->ImgPhotoItemClick(0);
  EXPECT_FALSE(GetStripCommands()->RotateCompareCell());
  EXPECT_FALSE(GetStripCommands()->ZoomCompareCell(true));
  EXPECT_FALSE(GetStripCommands()->RefitCompareCell());
  compareWnd->Selected = 0;
  // Taken while the picture is fitted to its cell, so the refit after the zoom can be measured
  // against it.
  const TRect before = compareWnd->Cell(0).ImageRect;
  EXPECT_TRUE(GetStripCommands()->ZoomCompareCell(true));
  EXPECT_GT(compareWnd->Cell(0).ImageRect.Width(), before.Width());
  EXPECT_TRUE(GetStripCommands()->RefitCompareCell());
  EXPECT_NEAR(compareWnd->Cell(0).ImageRect.Width(), before.Width(), 2);
  EXPECT_NEAR(compareWnd->Cell(0).ImageRect.Left, before.Left, 2);
  EXPECT_TRUE(GetStripCommands()->RotateCompareCell());
  EXPECT_EQ(compareWnd->Cell(0).Rotation, 1);
  // The turn is kept with the photo as well as with the cell.
  EXPECT_EQ(strip->Item(0)->Turns, 1);
}

}  // namespace
