// The palette over the live simulated camera at 1920 x 1080 and 3840 x 2160:
// at rest, with the pen pop-up open and a stroke being drawn, with the
// camera setup panel open, with the menu and tool-box columns open, with the
// compare grid just opened, with the compare-limit hint beside the strip,
// and with the menu column opened after a dialog closed.
// Each state is saved as <bin>/screenshots/palette_<state>_<width>.png; the
// test checks that the layout scales with the screen and that the video
// shows between and around the controls.
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainpointer.h"
#include "app/Photoadapter.h"
#include "app/Photostrip.h"
#include "PaletteWindowFixture.h"
#include "platform/screen/Screen.h"
#include "support/Screenshots.h"
#include "ui/Languages.h"
#include "ui/Scale.h"
#include "liveview/Mfocus.h"

namespace {

class PaletteScreenshots : public PaletteWindowFixture {
 protected:
  PaletteScreenshots() : PaletteWindowFixture(1280, 720) {}
  QImage Shot(const ShotSize& s, const char* state) {
    FitScreen(s);
    canvas->UpdateInputMask();
    form->ActiveFrameThread->RequestRepaint();
    // The picture composed again after the last change, then the window.
    const QImage before = form->PanelMain->GrabBacking();
    WaitServing([&] { return form->PanelMain->GrabBacking() != before; }, 3000);
    QCoreApplication::processEvents();
    const QImage shot = form->grab().toImage();
    shot.save(QString("%1/palette_%2_%3.png")
                  .arg(QString::fromStdString(InProgramFolder::Shots()), state)
                  .arg(s.width));
    return shot;
  }


  void Run(const ShotSize& s) {
    InProgramFolder folder;
    MakeWindow(s);
    // The first show started the camera and asked for a maximised window.
    const auto live = [&] {
      const QImage shown = form->PanelMain->GrabBacking();
      return shown.size() == form->PanelMain->size() && !shown.isNull() &&
             shown.pixelColor(shown.width() / 2, shown.height() / 2) != BackgroundColor;
    };
    ASSERT_TRUE(WaitServing(live, 30000));
    FitScreen(s);
    form->ActiveFrameThread->RequestRepaint();
    ASSERT_TRUE(WaitServing([&] { return live() && form->PanelMain->width() == s.width; }, 30000));

    // At rest: the bar's places scale with the screen; the video shows in
    // the gaps of the bar and everywhere above it.
    const QImage rest = Shot(s, "rest");
    EXPECT_EQ(canvas->Menu.PanelBack->geometry(), QRect(5, s.height - 65 * s.factor - 5, 70 * s.factor, 65 * s.factor));
    const QImage video = form->PanelMain->GrabBacking();
    for (const QPoint p : {QPoint(s.width / 2, s.height / 3), QPoint(400 * s.factor, s.height - 20 * s.factor)})
      EXPECT_EQ(rest.pixel(p), video.pixel(p)) << p.x() << "," << p.y();
    EXPECT_NE(rest.pixel(canvas->Menu.PanelBack->geometry().center()),
              video.pixel(canvas->Menu.PanelBack->geometry().center()));

    // The pen chosen, its pop-up open, a stroke being drawn over the picture.
    canvas->ImgNoteMouseDown(Qt::LeftButton, Qt::LeftButton, 1, 1);
    canvas->ImgNoteSelMouseDown(Qt::LeftButton, Qt::LeftButton, 1, 1);
    ASSERT_TRUE(canvas->PanelBackNoteTool->isVisible());
    form->PenColor = 2;
    canvas->MarkPenColor();
    TMainPointer& pointer = canvas->Pointer();
    pointer.BeginStroke(s.width / 3, s.height / 2);
    for (int i = 1; i <= 40; ++i)
      pointer.ContinueStroke(s.width / 3 + i * 12 * s.factor, s.height / 2 + (i % 10 - 5) * 8 * s.factor);
    Shot(s, "pen");
    pointer.EndStroke();
    canvas->ClearOverlay();
    canvas->CloseAllPopups();

    // The camera setup panel with its sliders, over the video.
    canvas->ImgSetupClick();
    ASSERT_TRUE(canvas->PanelBackToolSetup->isVisible());
    Shot(s, "setup");
    EXPECT_EQ(canvas->PanelBackToolSetup->size(), QSize(350 * s.factor, 401 * s.factor));
    canvas->CloseAllPopups();

    // The menu column with the tool-box column beside it.
    canvas->ShowMenuColumn();
    canvas->ShowToolboxColumn();
    Shot(s, "menu");
    canvas->CloseAllPopups();

    // The compare grid as the press leaves it, its strip holding five photos.
    TPhotoStrip& strip = static_cast<TPhotoAdapter&>(form->Links().Photos()).Strip();
    QImage picture(1280, 720, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    const std::string file = exe.file("photo.jpg");
    picture.save(QString::fromStdString(file), "JPG");
    for (int i = 0; i < 5; ++i) strip.AddPhotoItem(file);
    strip.LayoutPhotoItems();
    canvas->ImgCompareMouseDown();
    Shot(s, "compare");
    // Four photos fill the grid; the fifth gets the limit hint.
    for (int i = 0; i < 5; ++i) strip.ImgPhotoItemClick(i);
    ASSERT_TRUE(canvas->PanelBackCompareSubMax->isVisible());
    canvas->TimerShowHint->stop();  // kept for the shot
    Shot(s, "compare_hint");
    canvas->TimerShowHintTimer();
    canvas->ImgCompareSelMouseDown();

    // The menu column over the focus button after a dialog has closed.
    QDialog dialog(form.get());
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    dialog.exec();
    canvas->ShowMenuColumn();
    Shot(s, "menu_after_dialog");
    canvas->CloseAllPopups();
  }
};

TEST_F(PaletteScreenshots, OverTheLiveCameraOnTheDesignScreen) { Run(kShotSizes[0]); }
TEST_F(PaletteScreenshots, OverTheLiveCameraOnADoubleSizeScreen) { Run(kShotSizes[1]); }

}  // namespace
