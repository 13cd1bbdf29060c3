/*
 * Drives the photo strip through its handlers and simulated mouse events, then checks the widgets,
 * items and pen layers that result. Pictures are written to disk first and reach the strip either
 * through a scripted file dialog or by a direct call to add them. Items keep the order in which
 * they were added, so index 0 is the oldest photo, carries the highest number and stands at the
 * top. The last two tests call the fitting and bitmap functions directly, without using the strip.
 */
#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "liveview/Cpen.h"
#include "liveview/Photoitem.h"
#include "platform/paths/Paths.h"
#include "support/DialogScript.h"
#include "StripFixture.h"

namespace {

using PhotoStrip = StripFixture;

QRect Geometry(const QWidget* w) { return w->geometry(); }

// A press on the control at y, a left-button move by dy, and the release there.
void PressMoveRelease(QWidget* control, int y, int dy) {
  // Both points share x 10, so a reaction can only come from vertical travel: y 60 with dy -5
  // presses at 60 and moves to 55.
  const QPointF at(10, y), to(10, y + dy);
  QMouseEvent press(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &press);
  // A move has no button that caused it, so the held left button is given in the buttons argument
  // alone. Without it the move would look like plain hovering.
  QMouseEvent move(QEvent::MouseMove, to, control->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(control, &move);
  // The control may have moved with the drag: release where the pointer is now.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 20), control->mapToGlobal(to),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &release);
}

// Adds four points ten apart on one row: x 300 gives 300, 310, 320 and 330. The first x is what
// later identifies the stroke, so tests use different values for different layers.
void AddStroke(CPen* layer, int x, int y) {
  auto stroke = CPen::NewStroke(2, 4, 1.0f);
  for (int i = 0; i < 4; ++i) CPen::AddPoint(stroke.get(), x + i * 10, y);
  layer->AddStroke(std::move(stroke));
}

// Reads stroke 0 without a check of its own, so callers first assert that the layer holds a
// stroke.
PenPoint FirstPoint(const CPen* layer) { return CPen::GetPoint(layer->GetStroke(0), 0); }

TEST_F(PhotoStrip, PanelListAndLocalButtonOnTheDesignScreen) {
  // The panel ends at the right edge of a 1920 wide screen: 1641 + 279 = 1920. Inside it the list
  // ends at 19 + 847 = 866 and the local button starts 19 below, at 885.
  EXPECT_EQ(Geometry(strip->PanelToolPhotoList), QRect(1641, 61, 279, 949));
  EXPECT_EQ(Geometry(strip->PanelBackPhotoList), QRect(19, 19, 240, 847));
  EXPECT_EQ(strip->ImgLocalFrame->pos(), QPoint(19, 885));
  // indexOf gives -1 when the text is absent, so this asks only that the colour occurs somewhere
  // in the style sheet.
  EXPECT_NE(strip->PanelBackPhotoList->styleSheet().indexOf("rgb(211,237,251)"), -1);
  EXPECT_TRUE(strip->PanelToolPhotoList->isHidden());
  EXPECT_EQ(strip->LabelLocal->text(), "Open files");
  EXPECT_EQ(strip->LabelPhotoItemFrame->text(), "Click again to return");
  EXPECT_EQ(strip->LabelPhotoListGuide1_2->text(), "Insert Photo");
  EXPECT_EQ(strip->LabelPhotoListGuide2_2->text(), "Or import pictures locally");
  EXPECT_FALSE(strip->LabelPhotoListGuide1_2->isHidden());
}

// A strip nobody opened reads no picture at start-up; opening it, or an item
// added while it is hidden, brings every picture in.
TEST_F(PhotoStrip, PicturesAreReadWhenTheStripFirstOpensOrGainsAnItem) {
  const auto read = [](QLabel* image) { return !image->pixmap().isNull(); };
  for (QLabel* image : {strip->ImgToolPhotoListBack, strip->ImgLocalFrame, strip->ImgLocal,
                        strip->ImgPhotoListGuideArrow})
    EXPECT_FALSE(read(image));
  strip->ShowPhotoPanel();
  for (QLabel* image : {strip->ImgToolPhotoListBack, strip->ImgLocalFrame, strip->ImgLocal,
                        strip->ImgLocalSel, strip->ImgPhotoItemFrame, strip->ImgPhotoListGuideArrow})
    EXPECT_TRUE(read(image));

  // The old strip is destroyed before its successor is built on the same form. Assigning directly
  // would construct the new one while the old still existed.
  strip.reset();
  strip = std::make_unique<TPhotoStrip>(*form);
  // ShowPhotoPanel is not called on this second strip, so the pictures found below were brought in
  // by adding the item.
  ASSERT_EQ(strip->AddPhotoItem(Picture("p.jpg", 32, 24)), TPhotoStrip::arAdded);
  EXPECT_TRUE(read(strip->Item(0)->CloseButton));
  EXPECT_TRUE(read(strip->Item(0)->CompareMark));
  EXPECT_TRUE(read(strip->ImgToolPhotoListBack));
}

TEST_F(PhotoStrip, ImportedFilesAreNumberedFromTheTopNewestAtTheBottom) {
  const std::string a = Picture("a.jpg", 640, 480), b = Picture("b.png", 480, 640, "PNG"),
                    c = Picture("c.bmp", 300, 200, "BMP");
  Import({a, b, c});
  // One dialog for three files: they are chosen together, not one dialog per file.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(lastDialog.kind, platform::DialogRequest::kOpenFiles);
  EXPECT_EQ(lastDialog.filter, "Image file|*.jpg;*.jpeg;*.bmp;*.png");
  EXPECT_EQ(lastDialog.text, platform::NativePath(form->GetPhotoDir()));
  ASSERT_EQ(strip->PhotoItemCount(), 3);
  // Positions count back from the newest, which rests at 700. With three items, index 0 is at 700
  // - 294 = 406 with number 3, index 1 at 553 with number 2, and index 2 at 700 with number 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(NumberAt(i), 3 - i);
    EXPECT_EQ(strip->Item(i)->Thumbnail->x(), 38);
    EXPECT_EQ(strip->Item(i)->Thumbnail->y(), 700 - 147 * (2 - i));
  }
  EXPECT_TRUE(strip->LabelPhotoListGuide1_2->isHidden());
  // The same file again is another item.
  Import({a});
  EXPECT_EQ(strip->PhotoItemCount(), 4);
  EXPECT_EQ(NumberAt(0), 4);
}

TEST_F(PhotoStrip, CancelledDialogAddsNothing) {
  // An empty choice stands for the cancelled dialog. With no item added, the guide has to stay
  // visible.
  Import({});
  EXPECT_EQ(strip->PhotoItemCount(), 0);
  EXPECT_FALSE(strip->LabelPhotoListGuide1_2->isHidden());
}

TEST_F(PhotoStrip, UnusablePictureIsReportedAndEndsTheImport) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture the fixture and receive the
    // picture folder as an argument.
    std::string (*make)(const TempDir& dir);
  };
  const Case cases[] = {
      {"not a picture",
       [](const TempDir& dir) {
         // The name ends in .jpg, so the refusal has to come from the content and not from the
         // extension.
         const std::string p = dir.file("broken.jpg");
         std::ofstream(p) << "no picture here";
         return p;
       }},
      {"over the size limit",
       [](const TempDir& dir) {
         // A bitmap header for 7000 x 5000 with no pixels: refused before decoding.
         const std::string p = dir.file("huge.bmp");
         // The bytes not named in the initialiser are zero, so the code below fills in just the
         // header fields that differ from zero.
         unsigned char h[54] = {'B', 'M'};
         auto put = [&h](int at, unsigned v) {
           // Stores the value lowest byte first, as bitmap headers require, whatever the host's
           // byte order: 7000 is 0x1B58 and becomes 58 1B 00 00.
           for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
         };
         // The claimed file size is 54 + 105,000,000 bytes. Rows of 7000 x 3 = 21000 bytes are
         // already a multiple of four, so no padding is added.
         put(2, 54 + 7000u * 5000u * 3u);
         put(10, 54);
         put(14, 40);
         put(18, 7000);
         put(22, 5000);
         h[26] = 1;
         h[28] = 24;
         std::ofstream(p, std::ios::binary).write(reinterpret_cast<char*>(h), sizeof h);
         return p;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    strip.reset();
    strip = std::make_unique<TPhotoStrip>(*form);
    // Counted before the import, so that labels left behind by a picture that was refused would
    // show up in the comparison at the end.
    const int labelsBefore = strip->PanelBackPhotoList->findChildren<QLabel*>().size();
    const std::string bad = c.make(pictures);
    Import({Picture("first.jpg", 64, 48), bad, Picture("after.jpg", 64, 48)});
    // The bad file stands between two good ones: a count of 1 shows that the first was added and
    // that the import stopped before the third.
    EXPECT_EQ(strip->PhotoItemCount(), 1);
    const auto boxes = [&] {
      std::vector<platform::DialogRequest> out;
      for (const auto& r : dialogs)
        if (r.kind == platform::DialogRequest::kMessageBox) out.push_back(r);
      return out;
    }();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_NE(boxes[0].text.find(bad), std::string::npos) << boxes[0].text;
    // Only the added item's six controls are new.
    EXPECT_EQ(strip->PanelBackPhotoList->findChildren<QLabel*>().size(), labelsBefore + 6);
  }
}

TEST_F(PhotoStrip, MissingFileIsSkippedSilently) {
  // The missing file comes first, so a count of 1 shows that the import went on to the next file,
  // unlike with an unreadable picture.
  Import({pictures.file("gone.jpg"), Picture("here.jpg", 64, 48)});
  EXPECT_EQ(strip->PhotoItemCount(), 1);
}

TEST_F(PhotoStrip, FiftyFirstPhotoIsNotAddedButTheStripOpens) {
  const std::string file = Picture("p.jpg", 32, 24);
  for (int i = 0; i < MaxPhotoItems; ++i) ASSERT_EQ(strip->AddPhotoItem(file), TPhotoStrip::arAdded);
  // Hidden first, so that the panel being visible afterwards can only come from AddSavedPhoto,
  // even though the full strip takes no further item.
  strip->HidePhotoPanel();
  strip->AddSavedPhoto(file);
  EXPECT_EQ(strip->PhotoItemCount(), MaxPhotoItems);
  EXPECT_FALSE(strip->PanelToolPhotoList->isHidden());
  EXPECT_EQ(palette->expands, 1);
}

TEST_F(PhotoStrip, SavedPhotoIsAddedAndOpensTheStrip) {
  strip->AddSavedPhoto(Picture("saved.jpg", 640, 480));
  EXPECT_EQ(strip->PhotoItemCount(), 1);
  EXPECT_FALSE(strip->PanelToolPhotoList->isHidden());
  EXPECT_EQ(strip->Item(0)->Thumbnail->y(), 700);
}

TEST_F(PhotoStrip, ItemViewFitsThePanel) {
  strip->AddPhotoItem(Picture("wide.jpg", 3264, 2448));
  const ViewState& v = strip->Item(0)->View;
  // r = 2448 / 1080: 3264 / r = 1440 wide, centred.
  EXPECT_EQ(v.Rect, (TRect{240, 0, 1680, 1080}));
  // The zoom is about 0.441, screen pixels per picture pixel. It is compared with a tolerance
  // because it is a rounded float.
  EXPECT_NEAR(v.Zoom, 1080.0f / 2448.0f, 1e-6);
  EXPECT_EQ(v.Rotation, 0);
  ASSERT_NE(v.Pen, nullptr);
  // The pen layer is as wide as the main panel, not as the 1440 wide picture, so strokes can also
  // lie beside the photo.
  EXPECT_EQ(v.Pen->GetWidth(), form->PanelMain->width());
  // Nothing decoded is kept while the item is not shown.
  EXPECT_TRUE(strip->Item(0)->Image.isNull());
  EXPECT_TRUE(strip->Item(0)->Bitmap.isNull());
}

TEST_F(PhotoStrip, StrokesStayWithTheirPictureAndTheLiveView) {
  Import({Picture("a.jpg", 640, 480), Picture("b.jpg", 640, 480)});
  AddStroke(form->CurrentView.Pen, 100, 100);  // on the live view
  strip->ImgPhotoItemClick(0);
  EXPECT_EQ(strip->SelectedPhoto, 0);
  EXPECT_EQ(palette->disables, 1);
  EXPECT_FALSE(strip->Item(0)->Bitmap.isNull());
  // Selecting a photo swaps the pen layer in CurrentView: the stroke at x 100 stays with the live
  // view and the photo starts with an empty layer. Code that keeps the old Pen pointer across a
  // click would draw on the wrong layer.
  EXPECT_EQ(form->CurrentView.Pen->GetStrokeCount(), 0);
  AddStroke(form->CurrentView.Pen, 300, 200);  // on photo A
  strip->ImgPhotoItemClick(1);
  EXPECT_EQ(form->CurrentView.Pen->GetStrokeCount(), 0);
  // Moving on to photo 1 releases the decoded bitmap of photo 0, but its strokes have to survive,
  // as the return to it below shows.
  EXPECT_TRUE(strip->Item(0)->Bitmap.isNull());
  strip->ImgPhotoItemClick(0);
  ASSERT_EQ(form->CurrentView.Pen->GetStrokeCount(), 1);
  EXPECT_EQ(FirstPoint(form->CurrentView.Pen).X, 300);
  strip->ImgPhotoItemFrameClick();
  EXPECT_EQ(strip->SelectedPhoto, -1);
  // Enabled once, by the return to the live view. Switching from one photo to another does not
  // enable the palette in between.
  EXPECT_EQ(palette->enables, 1);
  ASSERT_EQ(form->CurrentView.Pen->GetStrokeCount(), 1);
  EXPECT_EQ(FirstPoint(form->CurrentView.Pen).X, 100);
  EXPECT_TRUE(strip->ImgPhotoItemFrame->isHidden());
}

TEST_F(PhotoStrip, APressThatMovesFivePixelsIsADragNotAClick) {
  const struct {
    int move;
    bool selects;
  } cases[] = {{4, true}, {-4, true}, {5, false}, {-5, false}};
  Import({Picture("a.jpg", 64, 48), Picture("b.jpg", 64, 48), Picture("c.jpg", 64, 48)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    // Clears the selection left by the case before. Otherwise a drag after a successful click
    // would still read 1 and fail.
    strip->ReturnToLiveView();
    PressMoveRelease(strip->Item(1)->Thumbnail, 60, c.move);
    EXPECT_EQ(strip->SelectedPhoto, c.selects ? 1 : -1);
  }
}

TEST_F(PhotoStrip, DraggingScrollsBetweenTheTwoRestingPlaces) {
  const std::string file = Picture("p.jpg", 64, 48);
  for (int i = 0; i < 8; ++i) strip->AddPhotoItem(file);
  // The items were added by direct calls, so the layout is requested before any position is read.
  strip->LayoutPhotoItems();
  const int oldestTop = strip->Item(0)->Thumbnail->y();  // above the list: 700 - 7 x 147
  // The limits are told apart only if the list overflows. Eight items put the oldest at 700 - 1029
  // = -329.
  ASSERT_LT(oldestTop, 0);
  // Upwards nothing moves: the newest rests 10 above the list's bottom.
  strip->ScrollPhotoItems(-50);
  EXPECT_EQ(strip->Item(7)->Thumbnail->y(), 700);
  // Downwards at most until the oldest is 10 below the list's top.
  strip->ScrollPhotoItems(2000);
  // The request for 2000 is cut to 339, which takes the oldest from -329 to 10 and the newest from
  // 700 to 1039.
  EXPECT_EQ(strip->Item(0)->Thumbnail->y(), 10);
  EXPECT_EQ(strip->Item(7)->Thumbnail->y(), 10 + 7 * 147);
  EXPECT_EQ(strip->Item(7)->NumberLabel->y(), strip->Item(7)->Thumbnail->y() + 57);
  strip->ScrollPhotoItems(-2000);
  EXPECT_EQ(strip->Item(7)->Thumbnail->y(), 700);
}

TEST_F(PhotoStrip, ClosingReturnsToTheLiveViewAndTheLastOneBringsTheGuideBack) {
  Import({Picture("a.jpg", 64, 48), Picture("b.jpg", 64, 48)});
  strip->ImgPhotoItemClick(1);
  ASSERT_EQ(strip->SelectedPhoto, 1);
  // Item 0 is closed while item 1 is selected: closing any other photo also ends the selection,
  // and the remaining item moves to index 0.
  strip->ImgPhotoItemCloseClick(0);
  EXPECT_EQ(strip->SelectedPhoto, -1);
  EXPECT_EQ(palette->enables, 1);
  ASSERT_EQ(strip->PhotoItemCount(), 1);
  EXPECT_EQ(NumberAt(0), 1);
  EXPECT_EQ(strip->Item(0)->Thumbnail->y(), 700);
  strip->ImgPhotoItemCloseClick(0);
  EXPECT_EQ(strip->PhotoItemCount(), 0);
  EXPECT_FALSE(strip->LabelPhotoListGuide1_2->isHidden());
}

TEST_F(PhotoStrip, ThumbnailFits) {
  // The larger of the two side ratios decides the scale and fractions are cut off. For 3264 x 2448
  // the height decides: 3264 x 137 / 2448 = 182.67 gives 182, and (202 - 182) / 2 = 10 centres it.
  // For 6000 x 4000 the width comes out just under 202 and is cut to 201.
  const struct {
    QSize picture;
    QRect drawn;
  } cases[] = {
      // r = 6000 / 202 as a float lies just above the true quotient.
      {{6000, 4000}, {0, 1, 201, 134}},
      {{3264, 2448}, {10, 0, 182, 137}},
      {{202, 137}, {0, 0, 202, 137}},
      {{1, 100000}, {101, 0, 0, 137}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
    EXPECT_EQ(FitInBox(c.picture, QSize(202, 137)), c.drawn);
  }
}

TEST_F(PhotoStrip, ItemBitmapsKeepOneSideWithinItsLimit) {
  // A picture shrinks only when it is both wider than 3264 and higher than 2448, by the smaller
  // ratio. So 4000 x 2500 is divided by 2500 / 2448, giving 3916.8, cut to 3916, while 4000 x 2000
  // and 3000 x 5000 keep their size.
  const struct {
    QSize picture;
    QSize bitmap;
  } cases[] = {
      {{6528, 4896}, {3264, 2448}}, {{4000, 2500}, {3916, 2448}}, {{4000, 2000}, {4000, 2000}},
      {{3000, 5000}, {3000, 5000}}, {{3264, 2448}, {3264, 2448}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
    QImage picture(c.picture, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QImage out;
    MakeItemBitmap(out, picture, BackgroundColor);
    EXPECT_EQ(out.size(), c.bitmap);
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
  }
  // A see-through picture lies on the background.
  QImage clear(8, 8, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  QImage out;
  MakeItemBitmap(out, clear, BackgroundColor);
  EXPECT_EQ(out.pixelColor(3, 3), BackgroundColor);
}

}  // namespace
