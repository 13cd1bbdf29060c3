// The photo strip and the compare grid driven from the tool palette and the
// main window's pointer input, as the program wires them.
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Canvas.h"
#include "app/Mainpointer.h"
#include "app/Photoadapter.h"
#include "app/Photostrip.h"
#include "liveview/Ccomparewnd.h"
#include "CanvasFixture.h"
#include "platform/messages/Messages.h"

namespace {

class StripWithPalette : public CanvasFixture {
 protected:
  void SetUp() override {
    Build(1920, 1080);
    form->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*form));
    strip = &static_cast<TPhotoAdapter&>(form->Links().Photos()).Strip();
  }
  void AddPhotos(int n) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::string file = pictures.file("p.jpg");
    picture.save(QString::fromStdString(file), "JPG");
    for (int i = 0; i < n; ++i) strip->AddPhotoItem(file);
    strip->LayoutPhotoItems();
  }
  TempDir pictures;
  TPhotoStrip* strip = nullptr;  // owned by the window's photo link
};

TEST_F(StripWithPalette, StripStandsWhereThePaletteLeavesRoomAndExpandShowsIt) {
  EXPECT_EQ(strip->PanelToolPhotoList->geometry(), QRect(1641, 61, 279, 949));
  EXPECT_TRUE(strip->PanelToolPhotoList->isHidden());
  canvas->ImgExpandClick();
  EXPECT_FALSE(strip->PanelToolPhotoList->isHidden());
  canvas->ImgHideClick();
  EXPECT_TRUE(strip->PanelToolPhotoList->isHidden());
  // A stored photo opens the strip through the palette: Hide takes Expand's place.
  AddPhotos(0);
  form->Links().Photos().AddPhotoToStrip(pictures.file("p.jpg"));
  EXPECT_FALSE(strip->PanelToolPhotoList->isHidden());
  EXPECT_FALSE(canvas->Hide.PanelBack->isHidden());
}

TEST_F(StripWithPalette, CompareButtonOpensTheGridAndItsIconsMaximiseAndReturn) {
  AddPhotos(2);
  canvas->ImgCompareMouseDown();
  ASSERT_NE(compareWnd, nullptr);
  EXPECT_TRUE(form->Links().Photos().IsCompareGrid());
  EXPECT_FALSE(strip->PanelToolPhotoList->isHidden());
  EXPECT_EQ(form->FreezeDepth, 1);
  strip->ImgPhotoItemClick(0);
  strip->ImgPhotoItemClick(1);
  TMainPointer& pointer = canvas->Pointer();
  const TRect cell = compareWnd->Cell(1).ImageRect;
  pointer.CompareMouseDown(cell.Left + 10, cell.Top + 10);
  pointer.CompareMouseUp();
  ASSERT_EQ(compareWnd->Selected, 1);
  // A press on the selected cell drags its picture.
  pointer.CompareMouseDown(cell.Left + 10, cell.Top + 10);
  pointer.CompareMouseMove(cell.Left + 40, cell.Top + 10);
  pointer.CompareMouseUp();
  EXPECT_EQ(compareWnd->Cell(1).ImageRect.Left, cell.Left + 30);
  const TRect maxi = compareWnd->GetMaxiButtonRect(1);
  EXPECT_TRUE(pointer.CompareButtonsDown(maxi.Left + 1, maxi.Top + 1));
  EXPECT_TRUE(compareWnd->IsMaximised());
  EXPECT_FALSE(form->Links().Photos().IsCompareGrid());
  EXPECT_FALSE(pointer.CompareButtonsDown(maxi.Left + 1, maxi.Top + 1));
  EXPECT_TRUE(pointer.CompareButtonsDown(21, 931));  // the back-to-grid icon
  EXPECT_FALSE(compareWnd->IsMaximised());
  canvas->ImgCompareSelMouseDown();
  EXPECT_EQ(compareWnd, nullptr);
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_EQ(form->ActivePen, form->CurrentView.Pen);
}

TEST_F(StripWithPalette, FullGridHintShowsBesideThePhotoForASecond) {
  AddPhotos(5);
  canvas->ImgCompareMouseDown();
  for (int i = 0; i < 5; ++i) strip->ImgPhotoItemClick(i);
  ASSERT_EQ(compareWnd->CellCount, 4);
  EXPECT_FALSE(canvas->PanelBackCompareSubMax->isHidden());
  EXPECT_TRUE(canvas->TimerShowHint->isActive());
  const QWidget* thumb = strip->Item(4)->Thumbnail;
  EXPECT_EQ(canvas->PanelBackCompareSubMax->x(),
            thumb->x() + strip->PanelToolPhotoList->x() - canvas->PanelBackCompareSubMax->width());
  canvas->ImgCompareSelMouseDown();
}

TEST_F(StripWithPalette, FullGridHintReadsItsCaptionOverTheStripUntilItsTimerFires) {
  AddPhotos(5);
  // Shown, as controls are seen to show and hide only on a shown window; the
  // window's first activation asks for a maximised window, which the small
  // offscreen screen makes smaller: the test's screen again.
  form->show();
  QCoreApplication::processEvents();
  form->setWindowState(Qt::WindowNoState);
  form->setGeometry(0, 0, 1920, 1080);
  QCoreApplication::processEvents();
  canvas->ImgCompareMouseDown();
  for (int i = 0; i < 4; ++i) strip->ImgPhotoItemClick(i);
  // Where the hint will stand: left of the fifth photo, partly over the strip.
  const QWidget* thumb = strip->Item(4)->Thumbnail;
  const QWidget* hint = canvas->PanelBackCompareSubMax;
  const QRect box(thumb->x() + strip->PanelToolPhotoList->x() - hint->width(),
                  thumb->y() + strip->PanelToolPhotoList->y() + thumb->height() / 2 - hint->height() / 2,
                  hint->width(), hint->height());
  const QRect overStrip = box & strip->PanelToolPhotoList->geometry();
  ASSERT_FALSE(overStrip.isEmpty());
  const QImage without = form->grab(box).toImage();
  strip->ImgPhotoItemClick(4);
  ASSERT_EQ(hint->geometry(), box);
  EXPECT_EQ(canvas->LabelCompareSubMax->text(), "Display up to 4 windows");
  QCoreApplication::processEvents();  // the palette's input region takes the hint in
  const QImage with = form->grab(box).toImage();
  const QRect part = overStrip.translated(-box.topLeft());
  EXPECT_NE(with.copy(part), without.copy(part)) << "the strip covers the hint";
  EXPECT_TRUE(WaitServing(
      [&] {
        QCoreApplication::processEvents();  // the hint's timer
        return hint->isHidden();
      },
      10000));
  QCoreApplication::processEvents();
  const QImage after = form->grab(box).toImage();
  EXPECT_EQ(after, without);
  canvas->ImgCompareSelMouseDown();
}

}  // namespace
