// The palette's commands: countdown photo, scan bar and its hand-over,
// spotlight and freeze, save as, the second camera, blackboard mode and the
// disabled tool bar.
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <memory>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Photoadapter.h"
#include "liveview/Mfocus.h"
#include "platform/newfile/NewFile.h"
#include "support/DialogScript.h"
#include "tests/app/CanvasFixture.h"
#include "ui/Drawresult.h"
#include "ui/Languages.h"

namespace {

// Runs the palette's commands by calling the canvas's handlers directly and checks the widgets,
// the frame thread's requests and the form's freeze state. Countdown and scan timers are stepped
// by hand, so those tests do not wait for real time; saving a drawing is the exception, as it
// finishes on another thread and the event loop has to run until the report comes. Each test first
// builds its palette, and the countdown tests also link the photo adapter, which needs the form to
// exist.
class CanvasCommands : public CanvasFixture {
 protected:
  void BuildWithPhotos(int w = 1920, int h = 1080, bool board = false) {
    Build(w, h, board);
    form->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*form));
  }
};

TEST_F(CanvasCommands, CountdownTicksEverySecondThenRequestsOnePhoto) {
  BuildWithPhotos();
  TFrameThread* t = form->ActiveFrameThread;
  ASSERT_NE(t, nullptr);
  canvas->StartCountdown(5);
  EXPECT_TRUE(canvas->TimerPhotoDelay->isActive());
  EXPECT_EQ(canvas->TimerPhotoDelay->interval(), 1000);
  EXPECT_TRUE(canvas->ImagePhotoDelayBack->isVisibleTo(canvas));
  // The text is checked before each tick, so a countdown of 5 takes six ticks: five lead down to
  // 0, and the one made while 0 is showing requests the photo.
  for (const char* shown : {"5", "4", "3", "2", "1", "0"}) {
    EXPECT_EQ(canvas->LabelPhotoDelaySec->text(), shown);
    EXPECT_EQ(t->GetPhotoRequest(), 0) << "before the tick after " << shown;
    canvas->TimerPhotoDelayTimer();
  }
  EXPECT_EQ(t->GetPhotoRequest(), 1);
  EXPECT_FALSE(canvas->TimerPhotoDelay->isActive());
  EXPECT_FALSE(canvas->ImagePhotoDelayBack->isVisibleTo(canvas));
  EXPECT_NE(form->PhotoPath.find(".jpg"), std::string::npos);
}

TEST_F(CanvasCommands, CountdownExitRequestsNothing) {
  BuildWithPhotos();
  canvas->StartCountdown(5);
  canvas->TimerPhotoDelayTimer();
  canvas->BitBtnPhotoDelayExitClick();
  EXPECT_FALSE(canvas->TimerPhotoDelay->isActive());
  EXPECT_FALSE(canvas->BitBtnPhotoDelayExit->isVisibleTo(canvas));
  // Leaving stops the countdown where it stands and does not reset the number.
  EXPECT_EQ(canvas->LabelPhotoDelaySec->text(), "4");
  EXPECT_EQ(form->ActiveFrameThread->GetPhotoRequest(), 0);
}

TEST_F(CanvasCommands, CountdownKeepsTheCaptionsOfTheLanguageAtStartUp) {
  BuildWithPhotos();
  SetLanguage(ulSimplifiedChinese);  // a later language re-captions no palette control
  canvas->StartCountdown(10);
  // Both captions are copied before the language is set back, so the comparison sees them as they
  // were under the other language. The switch back matters because the language is global and
  // would carry over into other tests.
  const std::string message = canvas->LabelPhotoDelayMsg->text().toStdString();
  const std::string exit = canvas->BitBtnPhotoDelayExit->text().toStdString();
  SetLanguage(ulEnglish);
  EXPECT_EQ(message, "Shoot countdown");
  EXPECT_EQ(exit, "Exit");
  EXPECT_EQ(canvas->LabelPhotoDelaySec->text(), "10");
}

TEST_F(CanvasCommands, ScanBarRunsDownTheBoxAndWrapsToTheTop) {
  Build(1920, 1080);
  canvas->ImgScanMouseDown();
  EXPECT_TRUE(canvas->Scanning());
  EXPECT_TRUE(canvas->TimerScanBar->isActive());
  EXPECT_EQ(canvas->TimerScanBar->interval(), 20);
  EXPECT_EQ(canvas->ImageScanBar->pos(), QPoint(680, 138));
  // The bar moves 5 pixels a tick, from y 138 down to 728 at offset 590. One more step would be
  // 595, beyond the box's 594 rows, so the next tick returns it to 0.
  for (int offset = 5; offset <= 590; offset += 5) {
    canvas->TimerScanBarTimer();
    ASSERT_EQ(canvas->ScanBarOffset, offset);
    ASSERT_EQ(canvas->ImageScanBar->y(), 138 + offset);
  }
  canvas->TimerScanBarTimer();
  EXPECT_EQ(canvas->ScanBarOffset, 0);
  EXPECT_EQ(canvas->ImageScanBar->y(), 138);
  canvas->ImgScanSelMouseDown();
  EXPECT_FALSE(canvas->Scanning());
  EXPECT_FALSE(canvas->TimerScanBar->isActive());
  EXPECT_FALSE(canvas->ImageScanBar->isVisibleTo(canvas));
  EXPECT_FALSE(canvas->Scan.Pressed());
}

TEST_F(CanvasCommands, ScanImageIsTheBoxClippedToThePicture) {
  Build(1920, 1080);
  struct Case {
    QSize shown;
    QRect box;
    std::size_t bytes;
  };
  // The box starts at (680, 138). On a 1000 by 500 picture 1000 - 680 = 320 columns and 500 - 138
  // = 362 rows remain; a picture 600 wide ends left of the box and gives no bytes. The widths used
  // are multiples of four, so the sizes need no row padding.
  const Case cases[] = {
      {{1920, 1080}, {680, 138, 592, 594}, 54 + 592 * 594 * 3},  // 1,054,998
      {{1000, 500}, {680, 138, 320, 362}, 54 + 320 * 362 * 3},   // a smaller screen now
      {{600, 100}, {}, 0},                                       // nothing of the box on it
  };
  for (const Case& c : cases) {
    QImage shown(c.shown, QImage::Format_RGB32);
    shown.fill(Qt::gray);
    QRect box;
    const auto bmp = canvas->MakeScanImage(shown, &box);
    EXPECT_EQ(bmp.size(), c.bytes) << c.shown.width();
    // The box is compared only where an image came back; for an empty result the test makes no
    // demand on it.
    if (c.bytes) EXPECT_EQ(box, c.box);
  }
}

TEST_F(CanvasCommands, ScanAndSpotlightExcludeEachOther) {
  Build(1920, 1080);
  TFrameThread* t = form->ActiveFrameThread;
  ASSERT_NE(t, nullptr);
  canvas->ImgScanMouseDown();
  canvas->ImgSpotLightMouseDown();
  EXPECT_FALSE(canvas->Scanning());
  EXPECT_TRUE(t->IsSpotlight());
  // The spotlight holds one freeze level of its own. Starting a scan must end the spotlight and
  // give that level back, otherwise the picture would stay frozen during the scan.
  EXPECT_EQ(form->FreezeDepth, 1);
  canvas->ImgScanMouseDown();
  EXPECT_TRUE(canvas->Scanning());
  EXPECT_FALSE(t->IsSpotlight());
  EXPECT_FALSE(canvas->SpotLight.Pressed());
  EXPECT_EQ(form->FreezeDepth, 0);
}

TEST_F(CanvasCommands, FreezeUnderTheSpotlightOnlyChangesTheLook) {
  Build(1920, 1080);
  canvas->ImgSpotLightMouseDown();
  canvas->ImgFrozenMouseDown();
  EXPECT_TRUE(canvas->Frozen.Pressed());
  // No hint appears here, since pressing Freeze froze nothing that was not already held by the
  // spotlight.
  EXPECT_FALSE(canvas->PanelVideoFrozen->isVisibleTo(canvas));
  EXPECT_EQ(form->FreezeDepth, 1);  // the spotlight's own level, nothing more
  // Ending the spotlight ends the only freeze there was.
  canvas->ImgSpotLightSelMouseDown();
  EXPECT_FALSE(form->IsUserFrozen());
  // Releases the pressed look left over from the first half, so the next press starts from a plain
  // button.
  canvas->ImgFrozenSelMouseDown();
  // Without the spotlight Freeze freezes and shows its hint.
  canvas->ImgFrozenMouseDown();
  EXPECT_TRUE(form->IsUserFrozen());
  EXPECT_EQ(canvas->Frozen.Label->text(), "Unfreeze");
  EXPECT_TRUE(canvas->PanelVideoFrozen->isVisibleTo(canvas));
}

TEST_F(CanvasCommands, SaveAsReportsTheFileOnceItIsWhole) {
  Build(1920, 1080);
  TFormDrawResult dialog;
  FormDrawResult = &dialog;
  std::string memo;
  QImage atReport;
  DialogScript script;
  script.formAction = [&](QDialog& d) {
    memo = static_cast<TFormDrawResult&>(d).Memo1->toPlainText().toStdString();
    const std::string prefix = "Draw has been saved to:\n";
    // The file is loaded inside the dialog's callback, at the very moment of the report. Loading
    // it after the wait could succeed even if the report had come too early.
    if (memo.rfind(prefix, 0) == 0) atReport = QImage(QString::fromStdString(memo.substr(prefix.size())));
    static_cast<TFormDrawResult&>(d).ButtonExit->click();
  };
  form->StorageDraw = exeDir.path();
  form->PictureFormat = fmtPng;
  // Which thread writes the drawing's bytes.
  const std::thread::id gui = std::this_thread::get_id();
  // Atomic because the write hook runs on whichever thread does the writing, while the test reads
  // the counts on the GUI thread.
  std::atomic<int> writes{0}, writesOnGui{0};
  platform::SetNewFileWriteHook([&](std::size_t) {
    ++writes;
    if (std::this_thread::get_id() == gui) ++writesOnGui;
    return true;
  });
  canvas->ImgSaveAsClick();
  const bool reported = LoopUntil([&] { return !memo.empty(); });
  // The hook refers to local variables and the global points at a local dialog. Both are cleared
  // before the assertions, because a failed assertion leaves the function at once and would leave
  // them dangling.
  platform::SetNewFileWriteHook(nullptr);
  FormDrawResult = nullptr;
  ASSERT_TRUE(reported);
  const std::string prefix = "Draw has been saved to:\n";
  ASSERT_EQ(memo.rfind(prefix, 0), 0u) << memo;
  const std::string file = memo.substr(prefix.size());
  EXPECT_EQ(std::filesystem::path(file).extension(), ".png");
  // The whole picture was there when the box came.
  EXPECT_FALSE(atReport.isNull()) << file;
  // Without this check, zero writes on the GUI thread would also be true if the hook had never
  // run.
  EXPECT_GT(writes.load(), 0);
  EXPECT_EQ(writesOnGui.load(), 0) << "the GUI thread wrote the drawing, holding up the live picture";
}

TEST_F(CanvasCommands, SubCameraWithoutOneShowsTheNotice) {
  Build(1920, 1080);
  // Replaces the camera lookup, so the outcome does not depend on what is plugged into the
  // machine.
  canvas->HasSecondCamera = [] { return false; };
  DialogScript script;
  canvas->ImgSubCamClick();
  const auto boxes = script.Of(platform::DialogRequest::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't find sub camera! ");
  EXPECT_EQ(boxes[0].caption, "Notice");
  EXPECT_TRUE(boxes[0].flags & platform::MB_ICONINFORMATION);
}

TEST_F(CanvasCommands, BlackboardModeSurvivesSomeCommandsAndEndsOnZoom) {
  Build(1920, 1080, /*board=*/true);
  TFormDrawResult dialog;
  FormDrawResult = &dialog;
  DialogScript script;
  // Closes the save report by itself, so an open dialog cannot hold up the test.
  script.formAction = [](QDialog& d) { static_cast<TFormDrawResult&>(d).ButtonExit->click(); };
  form->StorageDraw = exeDir.path();
  canvas->ImgBlackBoardClick();
  canvas->ImgSaveAsClick();
  canvas->ImgExpandClick();
  canvas->ImgHideClick();
  canvas->ImgScanMouseDown();
  canvas->ImgSpotLightMouseDown();
  FormDrawResult = nullptr;
  // Saving, opening and hiding the photo strip, scanning and the spotlight all leave the mode on.
  // Zooming ends it, and the form's flag and the button's look must change together.
  EXPECT_TRUE(form->BlackboardRegionMode);
  EXPECT_TRUE(canvas->BlackBoard.Pressed());
  canvas->ImgZoomInClick();
  EXPECT_FALSE(form->BlackboardRegionMode);
  EXPECT_FALSE(canvas->BlackBoard.Pressed());
}

TEST_F(CanvasCommands, DisabledToolBarLeavesMenuAndExit) {
  Build(1920, 1080);
  FormMFocus = new TFormMFocus(form.get());
  FormMFocus->show();
  canvas->ShowPenTool();
  canvas->DisableToolBar();
  // Disabling the bar also takes down a pop-up that is already open, so its tools cannot be used
  // while the buttons are dead.
  EXPECT_FALSE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
  for (TPaletteButton* b : {&canvas->Minilize, &canvas->Note, &canvas->Photo, &canvas->Compare,
                            &canvas->SaveAs, &canvas->Setup, &canvas->ToolBox, &canvas->Record})
    EXPECT_FALSE(b->PanelBack->isEnabled()) << b->PanelBack->objectName().toStdString();
  EXPECT_TRUE(canvas->Menu.PanelBack->isEnabled());
  EXPECT_TRUE(canvas->Exit.PanelBack->isEnabled());
  // The focus button takes no press while the camera is gone.
  const auto press = [] {
    const QPoint centre(FormMFocus->width() / 2, FormMFocus->height() / 2);
    QMouseEvent e(QEvent::MouseButtonPress, centre, FormMFocus->mapToGlobal(centre),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event is delivered at once, so the pressed state can be checked on the next line. Qt's
    // widget code drops mouse presses for a disabled widget even when they are sent directly like
    // this.
    QCoreApplication::sendEvent(FormMFocus, &e);
  };
  EXPECT_FALSE(FormMFocus->isEnabled());
  press();
  EXPECT_FALSE(FormMFocus->IsPressed());
  canvas->EnableToolBar();
  EXPECT_TRUE(canvas->Note.PanelBack->isEnabled());
  EXPECT_TRUE(FormMFocus->isEnabled());
  press();
  EXPECT_TRUE(FormMFocus->IsPressed());
  FormMFocus = nullptr;  // freed with the main window
}

TEST_F(CanvasCommands, MenuCaptionKeepsPopUpsOpenMenuPictureClosesThem) {
  Build(1920, 1080);
  canvas->ShowPenTool();
  // The caption toggles the column: this press opens it with the pen pop-up left alone, and the
  // same press again closes it.
  canvas->Menu.Label->OnMouseDown(Qt::LeftButton, Qt::LeftButton, 3, 3);
  EXPECT_TRUE(canvas->Exit.PanelBack->isVisibleTo(canvas));
  EXPECT_TRUE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
  canvas->Menu.Label->OnMouseDown(Qt::LeftButton, Qt::LeftButton, 3, 3);
  EXPECT_FALSE(canvas->Exit.PanelBack->isVisibleTo(canvas));
  canvas->ShowPenTool();
  // The column is closed again at this point, so the picture opens it just as the caption did; the
  // difference is that the pen pop-up goes away.
  canvas->Menu.Img->OnMouseDown(Qt::LeftButton, Qt::LeftButton, 3, 3);
  EXPECT_TRUE(canvas->Exit.PanelBack->isVisibleTo(canvas));
  EXPECT_FALSE(canvas->PanelBackNoteTool->isVisibleTo(canvas));
  // The Exit entry's picture shows no pressed look; its caption does.
  canvas->Exit.Img->OnMouseDown ? canvas->Exit.Img->OnMouseDown(Qt::LeftButton, Qt::LeftButton, 3, 3)
                                : void();
  EXPECT_FALSE(canvas->Exit.Pressed());
  canvas->Exit.Label->OnMouseDown(Qt::LeftButton, Qt::LeftButton, 3, 3);
  EXPECT_TRUE(canvas->Exit.Pressed());
}

}  // namespace
