// The palette's drawing tools, camera sliders and the pointer input they
// drive on the video panel.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>
#include <QTouchEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <vector>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainpointer.h"
#include "liveview/Cpen.h"
#include "tests/app/CanvasFixture.h"
#include "platform/paths/Paths.h"
#include "support/DialogScript.h"
#include "support/TempDir.h"
#include "ui/Pointerproc.h"
#include "ui/Storagedir.h"

namespace {

// Calls the palette's and the pointer's handlers directly with chosen coordinates and reads the
// result back from the form, the stroke layer and the overlay. Most tests start with Build, which
// makes the form and canvas they use. A pen press opens CurrentStroke, moves add points to it and
// draw it on the overlay, and the release hands it to the form's ActivePen. The last two tests
// send Qt events instead, so that Qt's own routing to the widgets is covered as well.
constexpr Qt::MouseButton L = Qt::LeftButton;

class CanvasTools : public CanvasFixture {
 protected:
  // A one-point stroke in the active layer at (x, y).
  void AddDot(int x, int y) {
    auto s = CPen::NewStroke(0, 4.0f, 1.0f);
    CPen::AddPoint(s.get(), x, y);
    // The layer takes over the stroke, so s must not be used after this.
    form->ActivePen->AddStroke(std::move(s));
  }
  // Reads the stroke still being drawn, so it has to be called between press and release: the
  // release leaves CurrentStroke null, and the list is then empty.
  std::vector<int> StrokeXs() const {
    std::vector<int> xs;
    const PenStroke* s = canvas->Pointer().CurrentStroke.get();
    for (int i = 0; s && i < s->PointCount; ++i) xs.push_back(static_cast<int>(CPen::GetPoint(s, i).X));
    return xs;
  }
};

TEST_F(CanvasTools, PenPopUpCellsChooseColourOrWidthAtBothScreenSizes) {
  struct Case {
    int x, y;
    int colour, width;  // expected after the press; 7 and 2 mean unchanged
  };
  // Places are in design pixels of the 1920 x 1080 screen and are multiplied by the factor at the
  // press, so {150, 70} is pressed at (300, 140) on the double-size screen.
  const Case cases[] = {
      {150, 70, 4, 2},   // a colour cell
      {20, 60, 7, 1},    // a width cell
      {183, 70, 7, 2},   // between colour columns
      {135, 70, 7, 2},   // between colour columns
      {100, 56, 7, 2},   // between colour rows
      {200, 200, 7, 2},  // outside every cell
  };
  for (int factor : {1, 2}) {
    Build(1920 * factor, 1080 * factor);
    for (const Case& c : cases) {
      // Both values are set anew before each press, so a choice made by an earlier case cannot
      // pass for the result of this one.
      form->PenColor = 7;
      form->PenWidth = 2;
      canvas->ImgNoteToolMouseDown(L, L, c.x * factor, c.y * factor);
      EXPECT_EQ(form->PenColor, c.colour) << c.x << "," << c.y << " x" << factor;
      EXPECT_EQ(form->PenWidth, c.width) << c.x << "," << c.y << " x" << factor;
    }
    // Ends this window before the next size is built. The test framework runs TearDown once more
    // after the body, so the fixture's version has to bear a second call.
    TearDown();
  }
}

// Folders chosen while System.ini cannot be written are used all the same;
// the file's trouble is told in a box, not thrown out of the click.
TEST_F(CanvasTools, StorageFoldersChosenWhileTheSettingsFileCannotBeWrittenAreKeptAndTold) {
  Build(1920, 1080);
  const std::string ini = platform::NativePath(form->GetIniPath());
  // The file has to exist before its write permission is taken away, and the stream is a
  // temporary, so it is closed again before the chmod.
  std::ofstream(ini) << "[Storage]\n";
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  // Writable again whatever happens here: the close saves its settings.
  struct Writable {
    std::string path;
    ~Writable() { ::chmod(path.c_str(), 0644); }
  } writable{ini};
  TempDir photos;
  TFormStorageDir dialog;
  // The click finds its dialog through this global pointer. It points at a local object, so it is
  // set back to null before the test ends.
  FormStorageDir = &dialog;
  DialogScript script;
  // Plays the user: picks the folder and closes with OK. The cast holds only for the storage
  // dialog, so no other form may open during this test.
  script.formAction = [&](QDialog& form) {
    static_cast<TFormStorageDir&>(form).SetPhotoDir(photos.path());
    form.done(mrOk);
  };
  EXPECT_NO_THROW(canvas->ImgCustomDirClick());
  // Runs whatever the click has left in the event queue before the message boxes are counted.
  QCoreApplication::processEvents();
  FormStorageDir = nullptr;
  EXPECT_EQ(form->StoragePhoto, photos.path());
  const auto boxes = script.Of(platform::DialogRequest::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Unable to write to"), std::string::npos);
}

TEST_F(CanvasTools, ToolButtonChoosesThenOpensThenClosesItsPopUp) {
  Build(1920, 1080);
  // The right button is refused altogether: neither the tool nor the mark changes.
  canvas->ImgNoteMouseDown(Qt::RightButton, Qt::RightButton, 5, 5);
  EXPECT_EQ(form->DrawTool, dtMove);
  EXPECT_FALSE(canvas->Note.Pressed());
  canvas->ImgNoteMouseDown(L, L, 5, 5);
  EXPECT_EQ(form->DrawTool, dtPen);
  EXPECT_TRUE(canvas->Note.Pressed());
  EXPECT_EQ(canvas->Note.Label->Color(), 0xFFFFFFu);
  // isVisibleTo asks whether the panel would show if the canvas did, so it gives the panel's own
  // state even when the window is not on screen.
  EXPECT_FALSE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
  // Once chosen, the tool is pressed through its Sel handler, which toggles the pop-up; the plain
  // handler above only chose the tool.
  canvas->ImgNoteSelMouseDown(L, L, 5, 5);
  EXPECT_TRUE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
  canvas->ImgNoteSelMouseDown(L, L, 5, 5);
  EXPECT_FALSE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
  // Another tool takes the mark and closes what was open.
  canvas->ImgNoteSelMouseDown(L, L, 5, 5);
  canvas->ImgEraserMouseDown(L, L, 5, 5);
  EXPECT_EQ(form->DrawTool, dtEraser);
  EXPECT_FALSE(canvas->Note.Pressed());
  EXPECT_FALSE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
}

TEST_F(CanvasTools, SlideToClearClearsOnlyInItsZone) {
  Build(1920, 1080);
  canvas->ShowEraserTool();
  // At rest the knob stands at 125 and it cannot go past 245. The positions checked here put 230
  // and 240 inside the clearing zone and 245 beyond it.
  QWidget* knob = canvas->ImgEraserSlider;
  ASSERT_EQ(knob->x(), 125);

  // +105 lands in the zone: one clear.
  AddDot(300, 300);
  canvas->PaintBoxClearMouseDown(L, L, 10, 20);
  // The knob moves by the pointer's way: 125 + (115 - 10) = 230.
  canvas->PaintBoxClearMouseMove(L, 115, 20);
  EXPECT_EQ(knob->x(), 230);
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 0);
  canvas->PaintBoxClearMouseUp(L, Qt::NoButton, 115, 20);
  EXPECT_EQ(knob->x(), 125);

  // +130 in one move overshoots to the end without clearing; back to 240 clears.
  AddDot(300, 300);
  canvas->PaintBoxClearMouseDown(L, L, 10, 20);
  // 125 + 130 would be 255, so the knob stops at its end, 245. Only the place where a move lands
  // counts, not the zone it jumped over.
  canvas->PaintBoxClearMouseMove(L, 140, 20);
  EXPECT_EQ(knob->x(), 245);
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 1);
  // Each move counts from the previous one, not from the press: 245 + (135 - 140) = 240. Counted
  // from the press it would be 125 + 125 = 250, held at 245, and nothing would be cleared.
  canvas->PaintBoxClearMouseMove(L, 135, 20);
  EXPECT_EQ(knob->x(), 240);
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 0);
  canvas->PaintBoxClearMouseUp(L, Qt::NoButton, 135, 20);
  EXPECT_EQ(knob->x(), 125);

  // An empty layer is not cleared: the live drawing stays.
  canvas->Overlay()->DrawSegment({QPoint(50, 50), QPoint(60, 60), QPoint(70, 70), QPoint(80, 80)}, 2, 4);
  canvas->PaintBoxClearMouseDown(L, L, 10, 20);
  canvas->PaintBoxClearMouseMove(L, 115, 20);
  EXPECT_FALSE(canvas->Overlay()->IsEmpty());
  // Without the left button nothing moves.
  canvas->PaintBoxClearMouseUp(L, Qt::NoButton, 115, 20);
  canvas->PaintBoxClearMouseMove(Qt::NoButton, 200, 20);
  EXPECT_EQ(knob->x(), 125);
}

// Knob places come from the value's share of the track, with the knob centred on it. The arguments
// after the range are the track's left end 105, its width 182 and the knob's width 19, whose half
// counts as 9.
TEST_F(CanvasTools, SliderKnobPlacesAndDragValues) {
  struct Case {
    int v, min, max, knobLeft;
  };
  const Case cases[] = {
      {128, 0, 255, 187},          // 105 + 91 - 9
      {-7, -8, -2, 126},           // exposure
      {0, INT_MIN, INT_MAX, 187},  // the whole int range, no overflow
      {5, 5, 5, 96},               // empty range: centre on the track's left end
      {300, 0, 255, 278},          // clamped to the maximum: centre on the right end
  };
  for (const Case& c : cases)
    EXPECT_EQ(TFormCanvas::SliderKnobLeft(c.v, c.min, c.max, 105, 182, 19), c.knobLeft)
        << c.v << " in " << c.min << ".." << c.max;
  // Reading back fits the left edge's travel of 182 - 19 = 163 pixels: (187 - 105) / 163 of 255 is
  // 128.3, which gives 128. The far end of that travel, 268, must give the exact maximum.
  EXPECT_EQ(TFormCanvas::SliderValueAt(187, 0, 255, 105, 182, 19), 128);
  EXPECT_EQ(TFormCanvas::SliderValueAt(105 + 182 - 19, INT_MIN, INT_MAX, 105, 182, 19), INT_MAX);
  // An empty range gives its single value, with no division by its zero width.
  EXPECT_EQ(TFormCanvas::SliderValueAt(105, 5, 5, 105, 182, 19), 5);
}

TEST_F(CanvasTools, ExposureDragTurnsAutoOffAndItsResetOn) {
  Build(1920, 1080);
  form->CameraType = ctUsb;
  form->BrightnessParam = {128, 128, 0, 255};
  // The first number is the current value and the last two are the range, so -7 in -8..-2 puts the
  // knob at 126, near the left end.
  form->ExposureParam = {-7, -7, -8, -2};
  form->AutoExposure = true;
  canvas->ShowSetupPanel();
  TFormCanvas::TSliderRow& brightness = canvas->Sliders[0];
  EXPECT_EQ(brightness.Knob->x(), 187);
  TFormCanvas::TSliderRow& exposure = canvas->Sliders[3];
  EXPECT_EQ(exposure.Knob->x(), 126);

  // A press beside the knob starts nothing; a release then calls nothing.
  canvas->PBBrightnessMouseDown(3, L, 150, 10);
  EXPECT_FALSE(canvas->SliderDragging);
  canvas->PBBrightnessMouseUp(3, 150, 10);
  EXPECT_EQ(form->ExposureParam.Value, -7);
  EXPECT_TRUE(form->AutoExposure);

  // Grab the knob (strictly inside it) and drag it to the right end.
  const int grabX = exposure.Knob->x() - exposure.Track->x() + 5;
  canvas->PBBrightnessMouseDown(3, L, grabX, 10);
  ASSERT_TRUE(canvas->SliderDragging);
  // 400 lies beyond the track, so the knob stops at 268 and reads the maximum, -2. Setting the
  // exposure by hand must also switch the automatic off.
  canvas->PBBrightnessMouseMove(3, L, 400, 10);
  EXPECT_EQ(exposure.Knob->x(), 105 + 182 - 19);
  EXPECT_EQ(form->ExposureParam.Value, -2);
  EXPECT_FALSE(form->AutoExposure);
  canvas->PBBrightnessMouseUp(3, 400, 10);
  EXPECT_FALSE(canvas->SliderDragging);

  canvas->ImgBrightnessResumeClick(3);
  EXPECT_EQ(form->ExposureParam.Value, -7);
  EXPECT_EQ(exposure.Knob->x(), 126);
  EXPECT_TRUE(form->AutoExposure);

  // Brightness dragged so the knob stands at 187 reads 128 again.
  form->BrightnessParam.Value = 0;
  // Opening the panel again places the knobs from the changed parameters; brightness 0 puts its
  // knob at 105 + 0 - 9 = 96.
  canvas->ShowSetupPanel();
  canvas->PBBrightnessMouseDown(0, L, brightness.Knob->x() - brightness.Track->x() + 5, 10);
  // The knob is centred on the pointer wherever it was grabbed: 91 on the track gives 105 + 91 - 9
  // = 187. Keeping the grab offset would give 191 instead, as the press was at -4.
  canvas->PBBrightnessMouseMove(0, L, 187 + 9 - 105, 10);
  EXPECT_EQ(brightness.Knob->x(), 187);
  EXPECT_EQ(form->BrightnessParam.Value, 128);
}

TEST_F(CanvasTools, PenMovesAddInterpolatedPointsAndTheEndTwice) {
  struct Case {
    int dx;
    std::vector<int> added;
  };
  // A move of 12 adds points at steps of 4 and then its end again; a move of 3 adds just its end,
  // twice; a move of 0 adds nothing.
  const Case cases[] = {{12, {104, 108, 112, 112}}, {3, {103, 103}}, {0, {}}};
  Build(1920, 1080);
  form->DrawTool = dtPen;
  TMainPointer& pointer = canvas->Pointer();
  for (const Case& c : cases) {
    pointer.PanelMainMouseDown(L, L, 100, 200);
    pointer.PanelMainMouseMove(L, 100 + c.dx, 200);
    std::vector<int> expected{100};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(StrokeXs(), expected) << "move of " << c.dx;
    pointer.PanelMainMouseUp(L, Qt::NoButton, 100 + c.dx, 200);
  }
  // A press alone leaves a one-point stroke in the layer.
  form->ActivePen->Clear();
  pointer.PanelMainMouseDown(L, L, 40, 50);
  pointer.PanelMainMouseUp(L, Qt::NoButton, 40, 50);
  ASSERT_EQ(form->ActivePen->GetStrokeCount(), 1);
  EXPECT_EQ(form->ActivePen->GetStroke(0)->PointCount, 1);
  EXPECT_EQ(pointer.CurrentStroke, nullptr);
}

TEST_F(CanvasTools, LiveStrokeShowsOnTheLayerAndClearOverlayEmptiesIt) {
  Build(1920, 1080);
  form->DrawTool = dtPen;
  form->PenColor = 2;
  TMainPointer& pointer = canvas->Pointer();
  pointer.PanelMainMouseDown(L, L, 300, 300);
  pointer.PanelMainMouseMove(L, 400, 300);
  EXPECT_FALSE(canvas->Overlay()->IsEmpty());
  // Halfway between the two pointer places, so this pixel is covered only if the segment itself
  // was drawn.
  EXPECT_EQ(qAlpha(canvas->Overlay()->PixelAt(350, 300)), 255);
  pointer.PanelMainMouseUp(L, Qt::NoButton, 400, 300);
  canvas->ClearOverlay();
  EXPECT_TRUE(canvas->Overlay()->IsEmpty());
  EXPECT_EQ(qAlpha(canvas->Overlay()->PixelAt(350, 300)), 0);
}

TEST_F(CanvasTools, EraserIgnoresSmallMovesAndErasesGrownRectangles) {
  Build(1920, 1080);
  form->DrawTool = dtEraser;
  form->EraserId = 0;  // the 55 x 55 picture
  TMainPointer& pointer = canvas->Pointer();
  // Outside the picture at the press (472..527), inside it grown by 10 after a move.
  AddDot(540, 500);
  pointer.PanelMainMouseDown(L, L, 500, 500);
  EXPECT_TRUE(canvas->ImageSmallEraser->isVisibleTo(canvas->Overlay()));
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 1);
  pointer.PanelMainMouseMove(L, 505, 505);  // ScaleValue(5): ignored
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 1);
  // An ignored move must leave the last place as it was. Otherwise a slow drag made of small moves
  // would never get past the limit and would erase nothing.
  EXPECT_EQ(pointer.LastMousePos, (TPoint{500, 500}));
  // Six pixels from the last place is enough. The picture now ends at 479 + 55 = 534, still short
  // of the dot at 540; only the growth by 10, to 544, reaches it.
  pointer.PanelMainMouseMove(L, 506, 500);
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 0);
  EXPECT_EQ(canvas->ImageSmallEraser->pos(), QPoint(506 - 27, 500 - 27));
  pointer.PanelMainMouseUp(L, Qt::NoButton, 506, 500);
  EXPECT_FALSE(canvas->ImageSmallEraser->isVisibleTo(canvas->Overlay()));
}

TEST_F(CanvasTools, LiveDragPastTheCentreSnapsBack) {
  Build(1920, 1080);
  form->FitView();
  form->DrawTool = dtMove;
  TMainPointer& pointer = canvas->Pointer();
  pointer.PanelMainMouseDown(L, L, 100, 500);
  pointer.PanelMainMouseMove(L, 1100, 500);
  // While the button is down the picture may pass the centre, which is 960 on this screen; the
  // limit is applied at the release.
  EXPECT_GT(form->CurrentView.Rect.Left, 960);
  pointer.PanelMainMouseUp(L, Qt::NoButton, 1100, 500);
  EXPECT_EQ(form->CurrentView.Rect.Left, 960);
}

TEST_F(CanvasTools, SpotlightCloseReleasedOutsideKeepsIt) {
  Build(1920, 1080);
  ASSERT_NE(form->ActiveFrameThread, nullptr);
  canvas->ImgSpotLightMouseDown();
  TFrameThread* t = form->ActiveFrameThread;
  ASSERT_TRUE(t->IsSpotlight());
  const TRect close = t->GetSpotlightCloseRect();
  TMainPointer& pointer = canvas->Pointer();
  // The press only marks the close button as hot. The spotlight ends when the release falls inside
  // the same rectangle, so sliding off before letting go cancels it.
  pointer.PanelMainMouseDown(L, L, close.Left + 2, close.Top + 2);
  EXPECT_TRUE(t->IsSpotlightCloseHot());
  pointer.PanelMainMouseUp(L, Qt::NoButton, close.Left - 40, close.Top - 40);
  EXPECT_FALSE(t->IsSpotlightCloseHot());
  EXPECT_TRUE(t->IsSpotlight());
  pointer.PanelMainMouseDown(L, L, close.Left + 2, close.Top + 2);
  pointer.PanelMainMouseUp(L, Qt::NoButton, close.Left + 2, close.Top + 2);
  EXPECT_FALSE(t->IsSpotlight());
  EXPECT_FALSE(canvas->SpotLight.Pressed());
  // The depth is back at 0, so closing the spotlight leaves the live picture unfrozen.
  EXPECT_EQ(form->FreezeDepth, 0);
}

TEST_F(CanvasTools, BlackboardRegionTakesThePanelEvents) {
  Build(1920, 1080, /*board=*/true);
  std::vector<char> seen;
  TMainPointer& pointer = canvas->Pointer();
  pointer.BeginRegion = [&](Qt::MouseButtons, int, int) { seen.push_back('d'); };
  pointer.DragRegion = [&](Qt::MouseButtons, int, int) { seen.push_back('m'); };
  pointer.EndRegion = [&](Qt::MouseButtons, int, int) { seen.push_back('u'); };
  // With the pen chosen these events would normally draw, so the empty layer below shows that the
  // region handlers took them instead of the pen.
  form->DrawTool = dtPen;
  canvas->ImgBlackBoardClick();
  EXPECT_TRUE(form->BlackboardRegionMode);
  pointer.PanelMainMouseDown(L, L, 10, 10);
  pointer.PanelMainMouseMove(L, 50, 50);
  pointer.PanelMainMouseUp(L, Qt::NoButton, 50, 50);
  EXPECT_EQ(seen, (std::vector<char>{'d', 'm', 'u'}));
  EXPECT_EQ(form->ActivePen->GetStrokeCount(), 0);
  canvas->ImgBlackBoardSelClick();
  EXPECT_FALSE(form->BlackboardRegionMode);
  EXPECT_FALSE(canvas->BlackBoard.Pressed());
}

TEST_F(CanvasTools, PressesOffTheControlsReachTheVideoPanelAtTheSamePoint) {
  Build(1920, 1080);
  form->setGeometry(0, 0, 1920, 1080);
  form->show();
  QCoreApplication::processEvents();
  // The size can be set only on a window in its normal state, so that state comes back first.
  form->setWindowState(Qt::WindowNoState);
  form->setGeometry(0, 0, 1920, 1080);  // the offscreen screen is smaller
  form->PanelMain->show();                // as the live view shows it
  QCoreApplication::processEvents();
  // The mask decides which points the palette lets through, so it is brought up to date after the
  // last change of size and visibility.
  canvas->UpdateInputMask();
  form->DrawTool = dtPen;
  // A live stroke on the layer, left there as the frame thread does not run.
  TMainPointer& pointer = canvas->Pointer();
  pointer.PanelMainMouseDown(L, L, 300, 700);
  pointer.PanelMainMouseMove(L, 500, 700);
  pointer.PanelMainMouseUp(L, Qt::NoButton, 500, 700);
  ASSERT_EQ(qAlpha(canvas->Overlay()->PixelAt(400, 700)), 255);
  const QPoint menuCorner = canvas->Menu.PanelBack->pos();
  // Makes sure that the corner pixel is see-through; without that the second case would prove
  // nothing.
  ASSERT_EQ(qAlpha(canvas->Menu.Img->Rendered().pixel(0, 0)), 0);
  struct Case {
    const char* name;
    QPoint at;
    bool reachesVideo;
  };
  const Case cases[] = {
      {"see-through palette pixel", {960, 300}, true},
      {"transparent corner of a picture", menuCorner, true},
      {"live stroke", {400, 700}, true},
      {"opaque face of a button", canvas->Menu.PanelBack->geometry().center(), false},
  };
  // Events go to the window rather than to a widget, so Qt itself has to find the receiver through
  // the palette's mask.
  QWindow* window = form->windowHandle();
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted afresh for each case, as every press that reaches the video adds a stroke.
    const int before = form->ActivePen->GetStrokeCount();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const QPointF at(c.at);
      // One point serves as local, scene and global position because the window stands at (0, 0).
      QMouseEvent e(type, at, at, at, L, type == QEvent::MouseButtonPress ? L : Qt::NoButton,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(window, &e);
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(form->ActivePen->GetStrokeCount(), before + (c.reachesVideo ? 1 : 0));
    if (c.reachesVideo) {
      const PenStroke* s = form->ActivePen->GetStroke(form->ActivePen->GetStrokeCount() - 1);
      EXPECT_EQ(CPen::GetPoint(s, 0).X, c.at.x());
      EXPECT_EQ(CPen::GetPoint(s, 0).Y, c.at.y());
    }
  }
  EXPECT_TRUE(canvas->Exit.PanelBack->isVisible()) << "the press on Menu opened its column";
}

TEST_F(CanvasTools, PinchOnAPalettePanelDoesNothingOnTheVideoItZooms) {
  Build(1920, 1080);
  std::int64_t now = 0;
  // Gesture timing follows this hand-driven clock, so the result does not depend on how fast the
  // test runs.
  SetPointerClock([&now] { return now; });
  InitPointerProc();
  now += 1000;
  form->FitView();
  QPointingDevice device("touch", 78, QInputDevice::DeviceType::TouchScreen,
                         QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
  // Two fingers down 400 px apart, then one moves 60 px outwards twice.
  const auto pinch = [&](QWidget* target, QPoint a, int first) {
    const QPoint origin = target->mapToGlobal(QPoint(0, 0));
    auto at = [&](int id, QEventPoint::State s, QPoint p) {
      return QEventPoint(id, s, QPointF(p), QPointF(origin + p));
    };
    auto touch = [&](QEvent::Type type, const QList<QEventPoint>& points) {
      QTouchEvent e(type, &device, Qt::NoModifier, points);
      QCoreApplication::sendEvent(target, &e);
    };
    const QPoint b = a + QPoint(400, 0);
    touch(QEvent::TouchBegin, {at(first, QEventPoint::Pressed, a)});
    touch(QEvent::TouchUpdate, {at(first, QEventPoint::Stationary, a), at(first + 1, QEventPoint::Pressed, b)});
    // The small first step is followed by two of 60, which widens the gap between the fingers from
    // 400 to 521.
    for (int dx : {1, 61, 121}) {
      now += 60;
      touch(QEvent::TouchUpdate, {at(first, QEventPoint::Updated, a - QPoint(dx, 0)),
                                  at(first + 1, QEventPoint::Stationary, b)});
    }
    touch(QEvent::TouchEnd, {at(first, QEventPoint::Released, a - QPoint(121, 0)),
                             at(first + 1, QEventPoint::Released, b)});
    // Leaves a long pause, so that the next pinch is not taken as a continuation of this one.
    now += 1000;
  };
  const float fitted = form->CurrentView.Zoom;
  pinch(canvas->Move.PanelBack, QPoint(10, 10), 1);
  EXPECT_FLOAT_EQ(form->CurrentView.Zoom, fitted);
  pinch(form->PanelMain, QPoint(700, 500), 3);
  EXPECT_GT(form->CurrentView.Zoom, fitted);
  InitPointerProc();
  // The clock reads the local variable now, so it has to be given up before the test returns.
  SetPointerClock(nullptr);
}

}  // namespace
