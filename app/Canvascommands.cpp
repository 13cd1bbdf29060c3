// TFormCanvas: the commands of the tool bar and the columns, the compare
// grid's palette side, the countdown photo, the scan bar with its hand-over
// to the scan thread, the spotlight and the gated entries.
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <new>

#include "app/Canvas.h"
#include "app/Drawingsave.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainpointer.h"
#include "camera/Usb_camera_api.h"
#include "documents/Scanthread.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/messages/Messages.h"
#include "platform/paths/Paths.h"
#include "platform/shell/Shell.h"
#include "documents/Ocr.h"
#include "ui/About.h"
#include "ui/Drawresult.h"
#include "ui/Feedback.h"
#include "ui/Languages.h"
#include "ui/Modalform.h"
#include "ui/Photodelay.h"
#include "ui/Temp.h"

namespace {

// Turns presses on the palette into calls on the main form, the active frame thread and the photo
// unit. Scan, spotlight and compare grid are modes with a start and a stop side: starting a scan
// ends the spotlight, starting the spotlight ends a scan, and opening or closing the grid ends
// both. Spotlight and grid each push a freeze when they start and pop it when they end, so every
// push needs its pop. The frame thread pointer can be null and is tested before use. Files are
// named by putting the path in the main form first and asking for the picture afterwards.
constexpr int kScanBarStep = 5;
constexpr char kUserManual[] = "User manual.pdf";

QString Ui(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

bool TFormCanvas::CompareExists() const { return main_->Links().Photos().CompareGridExists(); }

// A still counts as shown only when a frame thread exists and holds a picture; with no thread the
// answer is false.
bool TFormCanvas::StillShown() const {
  return main_->ActiveFrameThread && main_->ActiveFrameThread->HasPicture();
}

void TFormCanvas::ImgMinilizeClick() {
  LeaveBlackboardMode();
  main_->showMinimized();
}

void TFormCanvas::ImgRotationClick() {
  if (!StillShown() && !main_->IsCameraOpen()) return;
  LeaveBlackboardMode();
  // In the compare grid the turn goes to the grid's own hook, and the rotation of the main view
  // stays as it was.
  if (main_->Links().Photos().IsCompareGrid()) {
    if (RotateCompareCell) RotateCompareCell();
    return;
  }
  // Rotation runs from 0 to 3 and wraps: from 3, (3 + 1) % 4 gives 0 again.
  const int r = (main_->CurrentView.Rotation + 1) % 4;
  if (StillShown()) main_->RotateStillView(r);
  else main_->RotateLiveView(r);
}

void TFormCanvas::ImgFrozenMouseDown() {
  LeaveBlackboardMode();
  TFrameThread* t = main_->ActiveFrameThread;
  // The spotlight holds a freeze of its own, so Freeze is not called on top of it; the button
  // takes its pressed look in either case.
  if (!(t && t->IsSpotlight())) {
    main_->Freeze();
    ShowFreezeHint();
  }
  ShowPressed(Frozen, true);
}

void TFormCanvas::ImgFrozenSelMouseDown() {
  LeaveBlackboardMode();
  TFrameThread* t = main_->ActiveFrameThread;
  if (!(t && t->IsSpotlight())) {
    main_->Unfreeze();
    ShowUnfreezeHint();
  }
  ShowPressed(Frozen, false);
}

void TFormCanvas::ImgPhotoClick() {
  if (CompareExists() || StillShown()) return;
  LeaveBlackboardMode();
  // This has to come before PhotoPath is written: a second click during a pending photo would
  // otherwise replace the path set for the first.
  if (main_->Links().Photos().IsPhotoPending()) return;
  // RequestPhoto is given no file name, so the path must be in place before the request goes out.
  main_->PhotoPath = main_->GetPhotoDir() + "\\" + MakeTimestampName() + ".jpg";
  main_->Links().Photos().RequestPhoto(1);
}

void TFormCanvas::ImgZoomInClick() {
  LeaveBlackboardMode();
  TFrameThread* t = main_->ActiveFrameThread;
  if (t && t->HasSizeMismatch()) return;
  if (main_->Links().Photos().IsCompareGrid()) {
    if (main_->Links().Photos().CompareZoomSelected(true)) RequestRepaint();
    return;
  }
  // ApplyZoom runs only when the step reports a change; a refused step leaves the view untouched.
  if (main_->ZoomInStep()) main_->ApplyZoom();
}

void TFormCanvas::ImgZoomOutClick() {
  LeaveBlackboardMode();
  TFrameThread* t = main_->ActiveFrameThread;
  if (t && t->HasSizeMismatch()) return;
  if (main_->Links().Photos().IsCompareGrid()) {
    if (main_->Links().Photos().CompareZoomSelected(false)) RequestRepaint();
    return;
  }
  if (main_->ZoomOutStep()) main_->ApplyZoom();
}

void TFormCanvas::ImgAutoFitClick() {
  LeaveBlackboardMode();
  TFrameThread* t = main_->ActiveFrameThread;
  if (t && t->HasSizeMismatch()) return;
  if (main_->Links().Photos().IsCompareGrid()) {
    if (RefitCompareCell) RefitCompareCell();
    return;
  }
  main_->DispType = 1;
  // The view is refitted between HoldFrames and ReleaseFrames; the two belong together, so an
  // early return must not be put between them.
  main_->HoldFrames();
  main_->FitView();
  main_->ReleaseFrames();
}

void TFormCanvas::ImgHideClick() {
  // Hide and Expand take turns: one panel goes as the other comes, and ImgExpandClick is the exact
  // reverse.
  Hide.PanelBack->hide();
  Expand.PanelBack->show();
  if (HidePhotoPanel) HidePhotoPanel();
  RequestRepaint();
}

void TFormCanvas::ImgExpandClick() {
  Hide.PanelBack->show();
  Expand.PanelBack->hide();
  if (ShowPhotoPanel) ShowPhotoPanel();
}

// --- compare grid -----------------------------------------------------------------------------

void TFormCanvas::ImgCompareMouseDown() {
  LeaveBlackboardMode();
  // Without the compare grid's unit there is nothing to open.
  if (!OpenCompareGrid) return;
  // The spotlight is ended before the grid pushes its freeze below, so its own freeze is popped
  // first and the two pairs do not overlap.
  StopScan();
  StopSpotlight();
  CloseAllPopups();
  ShowPressed(Compare, true);
  Compare.Label->setText(Ui(LanguageTexts::Exit47));
  Move.Label->setText(Ui(LanguageTexts::Select35));
  TFrameThread* t = main_->ActiveFrameThread;
  // The grid is created under the frame thread's lock, and the lock is given back before Present
  // is called. With no frame thread the grid is opened without locking.
  if (t) t->Lock();
  OpenCompareGrid();
  if (t) t->Unlock();
  // Drawn now: the cameras are held from here on, so the frame thread may
  // compose no frame until something else asks it to, and a repaint asked for
  // before the grid existed may already have drawn the live picture.
  if (t) t->Present();
  ImgExpandClick();
  DisableLiveOnlyButtons();
  // Saving a drawing is blocked while the grid is open; ImgCompareSelMouseDown enables the same
  // three controls again.
  SaveAs.Img->setEnabled(false);
  SaveAs.ImgSel->setEnabled(false);
  SaveAs.Label->setEnabled(false);
  main_->PushFreeze();
}

void TFormCanvas::ImgCompareSelMouseDown() {
  LeaveBlackboardMode();
  StopScan();
  StopSpotlight();
  CloseAllPopups();
  ShowPressed(Compare, false);
  Compare.Label->setText(Ui(LanguageTexts::Compare));
  Move.Label->setText(Ui(LanguageTexts::Select34));
  TFrameThread* t = main_->ActiveFrameThread;
  if (t) t->Lock();
  // The hook is optional here: even when it is unset, the captions, buttons and freeze are still
  // put back.
  if (CloseCompareGrid) CloseCompareGrid();
  if (t) t->Unlock();
  main_->ApplyZoom();
  RequestRepaint();
  EnableLiveOnlyButtons();
  SaveAs.Img->setEnabled(true);
  SaveAs.ImgSel->setEnabled(true);
  SaveAs.Label->setEnabled(true);
  main_->PopFreeze();
}

// --- save as, recorder, exit --------------------------------------------------------------------

void TFormCanvas::ImgSaveAsClick() {
  CloseAllPopups();
  main_->DrawPath = main_->GetDrawDir() + "\\" + MakeTimestampName() + ".jpg";
  // The writer thread is made at the first save and kept for later ones. Its callback writes the
  // file and passes the outcome to the GUI thread.
  if (!drawingWriter_) {
    drawingWriter_ = std::make_unique<TPhotoWriterThread>([this](const TPhotoRequest& request, QImage drawing) {
      TDrawSaveResult result;
      // Running out of memory while writing becomes an ordinary failed result carrying the
      // requested path, so ReportDrawing can name the file to the user.
      try {
        result = WriteDrawing(drawing, request.Path, request.Format);
      } catch (const std::bad_alloc&) {
        result = TDrawSaveResult{false, {}, request.Path};
      }
      // The image is let go before the callback turns to the GUI thread, so its pixels are not
      // held during that wait.
      drawing = QImage();
      // Told once the file is whole, when the GUI thread is back in its loop;
      // queued by the GUI thread itself, which may be waiting for this writer.
      Synchronize([this, &result] {
        // The inner lambda copies the result: it runs later from the event queue, when the
        // writer's local variable may be gone.
        QMetaObject::invokeMethod(this, [this, result] { ReportDrawing(result); }, Qt::QueuedConnection);
      });
    });
  }
  SaveAnnotatedView(*main_, *drawingWriter_);
}

void TFormCanvas::ReportDrawing(const TDrawSaveResult& result) {
  if (!result.Saved) {
    // A failed save is reported as such, with the file it was meant for.
    platform::MessageBox(main_, "The drawing could not be saved to:\r\n" + result.FailedFile,
                         ToStd(LanguageTexts::Notice22), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  if (!FormDrawResult) return;
  FormDrawResult->SetMessage(Ui(LanguageTexts::DrawHasBeenSavedTo) + QString::fromStdString(result.File));
  // Closing the dialog with anything but OK opens nothing. With OK, choice 0 opens the drawing
  // itself and any other choice opens its folder.
  if (platform::ShowModal(FormDrawResult) != mrOk) return;
  if (FormDrawResult->GetChoice() == 0)
    platform::ShellOpen(result.File);
  else
    platform::ShellOpen(std::filesystem::path(result.File).parent_path().string());
}

void TFormCanvas::ImgRecordClick() {
  LeaveBlackboardMode();
  CloseAllPopups();
  main_->StartRecorder();
}

void TFormCanvas::ImgExitClick() {
  LeaveBlackboardMode();
  CloseAllPopups();
  // The close is queued, so this handler and the mouse event that called it finish before the main
  // form starts to close.
  QMetaObject::invokeMethod(main_, [m = main_] { m->close(); }, Qt::QueuedConnection);
}

// --- scan -----------------------------------------------------------------------------------------

void TFormCanvas::ImgScanMouseDown() {
  ShowPressed(Scan, true);
  StopSpotlight();
  TFrameThread* t = main_->ActiveFrameThread;
  if (t)
    t->SetScanRect(TRect{ScanBoxLeft, ScanBoxTop, ScanBoxLeft + ScanBoxWidth, ScanBoxTop + ScanBoxHeight});
  // TimerScanBarTimer moves the bar from here on. The flag is what StopScan and the caption's
  // handler go by, so it must change together with the timer.
  scanning_ = true;
  ScanBarOffset = 0;
  ImageScanBar->move(ImageScanBar->x(), ScanBoxTop);
  ImageScanBar->show();
  TimerScanBar->start();
  if (t) {
    t->SetScanOverlay(true);
    t->Present();
  }
}

void TFormCanvas::ImgScanSelMouseDown() { StopScan(); }

// Returns at once when no scan runs, so other handlers may call it without asking first. The
// overlay is switched off and cleared before Present, so that the picture drawn then no longer
// carries it.
void TFormCanvas::StopScan() {
  if (!scanning_) return;
  Scan.ImgSel->hide();
  ImageScanBar->hide();
  SetCaptionGrey(Scan);
  TimerScanBar->stop();
  scanning_ = false;
  TFrameThread* t = main_->ActiveFrameThread;
  if (t) t->SetScanOverlay(false);
  ClearOverlay();
  if (t) t->Present();
}

void TFormCanvas::TimerScanBarTimer() {
  ScanBarOffset += kScanBarStep;
  // The bar jumps back to the top once it has passed the box. With a box height of 12 the offsets
  // run 5, 10, then 15, which becomes 0.
  if (ScanBarOffset >= ScanBoxHeight) ScanBarOffset = 0;
  ImageScanBar->move(ImageScanBar->x(), ScanBoxTop + ScanBarOffset);
  // A new picture only once the previous scan is over: suspension is the hand-over.
  if (!scanThread || !scanThread->Suspended()) return;
  QRect box;
  std::vector<std::uint8_t> bmp = MakeScanImage(main_->PanelMain->GrabBacking(), &box);
  if (bmp.empty()) return;
  // The thread is resumed only after it has accepted the image and the box, and only from
  // suspension, so the picture is not replaced while a scan is working on it.
  if (scanThread->SetImage(bmp.data(), static_cast<int>(bmp.size()), box)) scanThread->Resume();
}

// Cuts the scan box out of the shown picture as a BMP. A box at left 600, 400 wide, on a picture
// 800 wide is cut to a width of 200.
std::vector<std::uint8_t> TFormCanvas::MakeScanImage(const QImage& shown, QRect* box) const {
  // The layout is not redone after a screen change: the box is clipped to
  // the picture on screen, and an empty box hands nothing over.
  const QRect clipped = QRect(ScanBoxLeft, ScanBoxTop, ScanBoxWidth, ScanBoxHeight) & shown.rect();
  // The caller gets the clipped box, since the bytes cover only that part. It is written even when
  // it is empty.
  if (box) *box = clipped;
  if (clipped.isEmpty()) return {};
  int pixelBytes = 0;
  return MakeBmpFromBitmapRect(shown, clipped, &pixelBytes);
}

// --- spotlight ------------------------------------------------------------------------------------

void TFormCanvas::ImgSpotLightMouseDown() {
  ShowPressed(SpotLight, true);
  StopScan();
  TFrameThread* t = main_->ActiveFrameThread;
  if (!t) return;
  t->SetSpotlight(true);
  // Balanced by the PopFreeze in ImgSpotLightSelMouseDown or StopSpotlight, whichever ends the
  // mode.
  main_->PushFreeze();
  t->RequestRepaint();
}

void TFormCanvas::ImgSpotLightSelMouseDown() {
  ShowPressed(SpotLight, false);
  StopScan();
  TFrameThread* t = main_->ActiveFrameThread;
  if (!t) return;
  t->SetSpotlight(false);
  main_->PopFreeze();
  t->RequestRepaint();
}

void TFormCanvas::StopSpotlight() {
  TFrameThread* t = main_->ActiveFrameThread;
  // Without this test a call with the spotlight off would pop a freeze that belongs to someone
  // else, such as the compare grid.
  if (!t || !t->IsSpotlight()) return;
  SpotLight.ImgSel->hide();
  SetCaptionGrey(SpotLight);
  t->SetSpotlight(false);
  main_->PopFreeze();
  t->Present();
}

// --- countdown photo ------------------------------------------------------------------------------

void TFormCanvas::ImgPhotoDelayClick() {
  if (CompareExists() || StillShown()) return;
  // A missing dialog or any answer but OK ends here, before blackboard mode is left or a countdown
  // starts.
  if (!FormPhotoDelay || platform::ShowModal(FormPhotoDelay) != mrOk) return;
  LeaveBlackboardMode();
  StartCountdown(FormPhotoDelay->GetDelay());
}

void TFormCanvas::StartCountdown(int seconds) {
  // Only the seconds: the message and Exit keep the captions of the layout.
  LabelPhotoDelaySec->setText(QString::number(seconds));
  for (QWidget* w : std::initializer_list<QWidget*>{ImagePhotoDelayBack, LabelPhotoDelayMsg,
                                                     LabelPhotoDelaySec, BitBtnPhotoDelayExit})
    w->show();
  TimerPhotoDelay->start();
}

void TFormCanvas::TimerPhotoDelayTimer() {
  // The label's text is the counter itself. Starting from 3, the ticks show 2, 1 and 0, and the
  // fourth tick takes the photo. Text that is not a number reads as 0 and would take it at once.
  const int n = LabelPhotoDelaySec->text().toInt();
  if (n != 0) {
    LabelPhotoDelaySec->setText(QString::number(n - 1));
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ImagePhotoDelayBack, LabelPhotoDelayMsg,
                                                     LabelPhotoDelaySec, BitBtnPhotoDelayExit})
    w->hide();
  // Stopped before the request, so one countdown asks for one photo.
  TimerPhotoDelay->stop();
  main_->PhotoPath = main_->GetPhotoDir() + "\\" + MakeTimestampName() + ".jpg";
  main_->Links().Photos().RequestPhoto(1);
}

void TFormCanvas::BitBtnPhotoDelayExitClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{ImagePhotoDelayBack, LabelPhotoDelayMsg,
                                                     LabelPhotoDelaySec, BitBtnPhotoDelayExit})
    w->hide();
  // With the timer stopped no further tick comes, and so no photo is requested.
  TimerPhotoDelay->stop();
}

// --- second camera, board, help column, languages, OCR -----------------------------------------------

void TFormCanvas::ImgSubCamClick() {
  LeaveBlackboardMode();
  CloseAllPopups();
  StopScan();
  StopSpotlight();
  // The button toggles: a second camera already on show is closed without looking for the device
  // again.
  if (SubCamShowing && SubCamShowing()) {
    if (ShowSubCam) ShowSubCam(false);
    return;
  }
  // A hook, when set, answers in place of the camera library.
  const bool second = HasSecondCamera ? HasSecondCamera() : UsbCam_HasSecondCamera();
  if (second) {
    if (ShowSubCam) ShowSubCam(true);
    return;
  }
  platform::MessageBox(main_, ToStd(LanguageTexts::CantFindSubCamera), ToStd(LanguageTexts::Notice22),
                       platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TFormCanvas::ImgBlackBoardClick() {
  CloseAllPopups();
  ShowPressed(BlackBoard, true);
  main_->BlackboardRegionMode = true;
  pointer_->UpdateViewCursor();
  // The last position is moved outside the picture, so none from before the mode carries over.
  pointer_->LastMousePos = TPoint{-1, -1};
}

void TFormCanvas::ImgBlackBoardSelClick() { LeaveBlackboardMode(); }

void TFormCanvas::ImgFeedBackClick() {
  if (FormFeedBack) platform::ShowModal(FormFeedBack);
}

void TFormCanvas::ImgAboutClick() {
  LeaveBlackboardMode();
  CloseAllPopups();
  const int result = OnAbout ? OnAbout() : (FormAbout ? platform::ShowModal(FormAbout) : mrNone);
  // Here cancel is a request to leave the program: the main form is closed, queued as in
  // ImgExitClick.
  if (result == mrCancel)
    QMetaObject::invokeMethod(main_, [m = main_] { m->close(); }, Qt::QueuedConnection);
}

void TFormCanvas::ImgManualClick() {
  platform::ShellOpen(platform::NativePath(main_->GetExeDir() + "\\" + kUserManual));
}

void TFormCanvas::ImgLanguageClick(int language) {
  CloseAllPopups();
  // The language is switched before the layout runs, so the window is laid out with the new texts.
  SetLanguage(language);
  main_->LayoutMainWindow();
}

void TFormCanvas::ImgOcrClick() {
  LeaveBlackboardMode();
  CloseAllPopups();
  StopScan();
  StopSpotlight();
  main_->ResetLiveView();
  // The canvas is hidden for as long as the OCR dialog or its hook runs, and shown again
  // afterwards.
  hide();
  if (OnOcr) OnOcr();
  else if (FormOcr) platform::ShowModal(FormOcr);
  show();
  main_->ResetLiveView();
  // The render target, rotation and fit are set up again after the canvas returns. FitView comes
  // last, once the target's size and the rotation are known.
  main_->SetRenderTarget(main_->PanelMain, main_->PanelMain->width(), main_->PanelMain->height());
  main_->ApplyRotationToThread(main_->CurrentView.Rotation);
  main_->FitView();
}
