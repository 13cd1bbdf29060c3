// The palette paints its picture-and-caption controls from one picture of
// them, so a video frame costs one paint of the palette rather than one per
// control. Every change of a control's look must still show on the screen.
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CanvasFixture.h"
#include "app/Palettelink.h"
#include "liveview/Videopanel.h"

namespace {

class CanvasLook : public CanvasFixture {
 protected:
  void SetUp() override {
    // The offscreen platform's screen: a larger window would be cut to it.
    Build(800, 800);
    form->show();
    ShowAtScreenSize(800, 800);
  }
  // The window as large as the chosen screen.
  void ShowAtScreenSize(int width, int height) {
    form->setWindowState(Qt::WindowNoState);
    form->setGeometry(0, 0, width, height);
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // What the window shows, as a screenshot takes it.
  QImage Screen() {
    Settle();
    EXPECT_EQ(form->size(), canvas->size());
    return form->grab().toImage();
  }
  // The screen with the palette and its layer away: the video panel alone.
  QImage VideoOnly() {
    canvas->hide();
    canvas->Overlay()->hide();
    const QImage shot = Screen();
    canvas->Overlay()->show();
    canvas->show();
    return shot;
  }
  QRect BoxOf(const QWidget* w) const { return QRect(w->mapTo(form.get(), QPoint()), w->size()); }
  // The screen shows the control's own picture at a point inside it.
  void ExpectPicture(const QImage& screen, TCanvasImage* image, QPoint local) {
    const QRgb drawn = image->Rendered().pixel(local);
    ASSERT_EQ(qAlpha(drawn), 255) << "pick an opaque point of " << image->objectName().toStdString();
    EXPECT_EQ(screen.pixel(image->mapTo(form.get(), local)), drawn)
        << image->objectName().toStdString();
  }
};

TEST_F(CanvasLook, EveryKindOfChangeReachesTheScreenAndGoesAgain) {
  struct Case {
    const char* what;
    std::function<QWidget*()> watched;  // where the screen must change
    std::function<void()> change, back;
  };
  const Case cases[] = {
      {"a pressed picture shown over the rest picture", [&] { return canvas->Frozen.PanelBack; },
       [&] { canvas->ShowFrozen(true); }, [&] { canvas->ShowFrozen(false); }},
      {"the tool bar disabled and enabled", [&] { return canvas->Photo.PanelBack; },
       [&] { canvas->DisableToolBar(); }, [&] { canvas->EnableToolBar(); }},
      {"a pop-up opened and closed", [&] { return canvas->PanelBackNoteTool; },
       [&] { canvas->ShowPenTool(); }, [&] { canvas->CloseAllPopups(); }},
      {"a caption's colour", [&] { return canvas->Rotation.Label; },
       [&] { canvas->Rotation.Label->SetColor(0xFF0000); },
       [&] { canvas->Rotation.Label->SetColor(0x4B4B4B); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect box = BoxOf(c.watched());
    const QImage before = Screen().copy(box);
    c.change();
    const QImage changed = Screen().copy(BoxOf(c.watched()));
    EXPECT_NE(changed, before);
    c.back();
    EXPECT_EQ(Screen().copy(box), before);
  }
}

TEST_F(CanvasLook, PressedPictureIsWhatTheScreenShows) {
  const QImage rest = Screen();
  ExpectPicture(rest, canvas->Note.Img, QPoint(35, 10));
  canvas->ImgNoteMouseDown(Qt::LeftButton, Qt::LeftButton, 1, 1);
  ExpectPicture(Screen(), canvas->Note.ImgSel, QPoint(35, 10));
}

TEST_F(CanvasLook, CountdownShowsEachSecondItCounts) {
  canvas->StartCountdown(5);
  QImage last = Screen().copy(BoxOf(canvas->LabelPhotoDelaySec));
  for (int tick = 0; tick < 4; ++tick) {
    canvas->TimerPhotoDelayTimer();
    const QImage now = Screen().copy(BoxOf(canvas->LabelPhotoDelaySec));
    EXPECT_NE(now, last) << "tick " << tick;
    last = now;
  }
}

// The countdown's caption and seconds are white over its band, solid where
// their strokes are; a press on them still counts as one on the band. Saved
// as <bin>/screenshots/palette_countdown.png.
TEST_F(CanvasLook, CountdownCaptionAndSecondsAreWhiteOverTheBand) {
  canvas->StartCountdown(5);
  canvas->TimerPhotoDelay->stop();  // ticked by hand, if at all
  const QImage shot = Screen();
  std::filesystem::create_directories(ORBIVUE_BIN_DIR "/screenshots");
  shot.save(ORBIVUE_BIN_DIR "/screenshots/palette_countdown.png");
  const QRect band = BoxOf(canvas->ImagePhotoDelayBack);
  for (TCanvasLabel* label : {canvas->LabelPhotoDelayMsg, canvas->LabelPhotoDelaySec}) {
    SCOPED_TRACE(label->objectName().toStdString());
    const QRect box = BoxOf(label);
    ASSERT_TRUE(band.contains(box));
    int white = 0, brightest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb c = shot.pixel(x, y);
        const int least = std::min({qRed(c), qGreen(c), qBlue(c)});
        brightest = std::max(brightest, least);
        if (least >= 245) ++white;
      }
    // Solid strokes: white across a glyph's height, not a few edge pixels.
    EXPECT_GE(white, box.height()) << "brightest " << brightest;
    QWidget* pressed = canvas->childAt(canvas->mapFrom(form.get(), box.center()));
    EXPECT_TRUE(!pressed || pressed == canvas->ImagePhotoDelayBack)
        << pressed->objectName().toStdString();
  }
}

TEST_F(CanvasLook, MovedScanBarLeavesTheVideoWhereItWas) {
  const QImage video = VideoOnly();
  canvas->ImgScanMouseDown();
  canvas->TimerScanBar->stop();  // ticked by hand
  const QRect first = BoxOf(canvas->ImageScanBar);
  const QPoint middle = first.center();
  EXPECT_NE(Screen().pixel(middle), video.pixel(middle));
  canvas->TimerScanBarTimer();  // 5 px down: its middle row uncovered
  ASSERT_EQ(BoxOf(canvas->ImageScanBar).top(), first.top() + 5);
  ASSERT_LT(middle.y(), first.top() + 5);
  EXPECT_EQ(Screen().pixel(middle), video.pixel(middle));
  canvas->StopScan();
}

TEST_F(CanvasLook, NewScreenSizeShowsTheBarAtItsNewPlaceOnly) {
  UseScreen(700, 600);
  ShowAtScreenSize(700, 600);
  const QPoint oldMenu = BoxOf(canvas->Menu.PanelBack).center();
  UseScreen(800, 800);
  ShowAtScreenSize(800, 800);
  const QImage video = VideoOnly();
  const QImage screen = Screen();
  ASSERT_EQ(screen.size(), QSize(800, 800));
  ExpectPicture(screen, canvas->Menu.Img, QPoint(35, 10));
  ASSERT_FALSE(BoxOf(canvas->Menu.PanelBack).contains(oldMenu));
  EXPECT_EQ(screen.pixel(oldMenu), video.pixel(oldMenu));
}

TEST_F(CanvasLook, SetupPanelGreysItsSliderCaptionsWithTheTracksForTheWifiCamera) {
  // The darkest pixel of each slider row's caption as the screen shows it.
  const auto darkest = [&] {
    canvas->ShowSetupPanel();
    const QImage screen = Screen();
    std::vector<int> out;
    for (const TFormCanvas::TSliderRow& row : canvas->Sliders) {
      const QImage caption = screen.copy(BoxOf(row.Caption));
      int least = 255;
      for (int y = 0; y < caption.height(); ++y)
        for (int x = 0; x < caption.width(); ++x) least = std::min(least, qGray(caption.pixel(x, y)));
      out.push_back(least);
    }
    canvas->HideSetupPanel();
    return out;
  };
  form->CameraType = ctUsb;
  const std::vector<int> usb = darkest();
  form->CameraType = ctWifi;
  const std::vector<int> wifi = darkest();
  for (size_t row = 0; row < usb.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_LE(usb[row], 0x4B + 2) << "a caption at rest is grey 75";
    EXPECT_GT(wifi[row], usb[row] + 40) << "greyed with its track";
    EXPECT_FALSE(canvas->Sliders[row].Track->isEnabled());
  }
}

}  // namespace
