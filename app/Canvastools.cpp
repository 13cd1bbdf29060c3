// TFormCanvas: the handlers wired to the controls, the drawing tools (move,
// pen, eraser with slide-to-clear) and the camera setup panel.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdint>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainpointer.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Cpen.h"
#include "platform/dialogs/Dialogs.h"
#include "ui/Pictureformat.h"
#include "ui/Storagedir.h"
#include "ui/Temp.h"

namespace {

using MB = Qt::MouseButton;
using MBs = Qt::MouseButtons;

// Binds the palette's controls to their handlers in WireHandlers and carries out the tool, pen,
// eraser, slider, scene and stream choices. The choices are written straight into the main form,
// and the panels read them back when they are shown, so the main form holds the state and the
// widgets mirror it. Popup buttons toggle in a fixed order: note whether the panel is open, close
// all popups, then open it if it was closed. Sliders are known by an index from 0 to 3 throughout.
// Hit tests leave out the right and bottom edge, so cells that touch do not share a pixel.
bool Inside(const TRect& r, int x, int y) { return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom; }

// Maps a slider index to its camera parameter; 3, like any other value, means exposure. The order
// must match CallSetter and the rows of Sliders, or a knob would change one property and store
// another.
CameraParam* ParamOf(TMainForm& m, int slider) {
  switch (slider) {
    case 0: return &m.BrightnessParam;
    case 1: return &m.ContrastParam;
    case 2: return &m.SaturationParam;
    default: return &m.ExposureParam;
  }
}

// Sends a value to the camera with the same index order as ParamOf. Exposure set here is a manual
// value; automatic exposure has its own call in ImgBrightnessResumeClick.
void CallSetter(int slider, int value) {
  switch (slider) {
    case 0: MainCam_SetBrightness(value); break;
    case 1: MainCam_SetContrast(value); break;
    case 2: MainCam_SetSaturation(value); break;
    default: MainCam_SetExposure(value); break;
  }
}

}  // namespace

// A toggling button has two pictures, Img to switch on and ImgSel to switch off, so each can have
// a fixed handler. Its caption is one control for both states and has to ask for the state before
// choosing.
void TFormCanvas::WireHandlers() {
  // Drawing tools.
  Move.Img->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgMoveMouseDown(b, s, x, y); };
  // One tool stays chosen, so pressing the caption of Move while it is active does nothing.
  Move.Label->OnMouseDown = [this](MB b, MBs s, int x, int y) {
    if (!Move.Pressed()) ImgMoveMouseDown(b, s, x, y);
  };
  Note.Img->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgNoteMouseDown(b, s, x, y); };
  Note.ImgSel->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgNoteSelMouseDown(b, s, x, y); };
  Note.Label->OnMouseDown = [this](MB b, MBs s, int x, int y) {
    if (Note.Pressed()) ImgNoteSelMouseDown(b, s, x, y);
    else ImgNoteMouseDown(b, s, x, y);
  };
  Eraser.Img->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgEraserMouseDown(b, s, x, y); };
  Eraser.ImgSel->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgEraserSelMouseDown(b, s, x, y); };
  Eraser.Label->OnMouseDown = [this](MB b, MBs s, int x, int y) {
    if (Eraser.Pressed()) ImgEraserSelMouseDown(b, s, x, y);
    else ImgEraserMouseDown(b, s, x, y);
  };
  ImgNoteTool->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgNoteToolMouseDown(b, s, x, y); };
  ImgEraserTool->OnMouseDown = [this](MB b, MBs s, int x, int y) { ImgEraserToolMouseDown(b, s, x, y); };
  PaintBoxClear->OnMouseDown = [this](MB b, MBs s, int x, int y) { PaintBoxClearMouseDown(b, s, x, y); };
  PaintBoxClear->OnMouseMove = [this](MB, MBs s, int x, int y) { PaintBoxClearMouseMove(s, x, y); };
  PaintBoxClear->OnMouseUp = [this](MB b, MBs s, int x, int y) { PaintBoxClearMouseUp(b, s, x, y); };

  // Setup panel.
  for (int i = 0; i < 4; ++i) {
    TSliderRow& row = Sliders[i];
    row.Track->OnMouseDown = [this, i](MB, MBs s, int x, int y) { PBBrightnessMouseDown(i, s, x, y); };
    row.Track->OnMouseMove = [this, i](MB, MBs s, int x, int y) { PBBrightnessMouseMove(i, s, x, y); };
    row.Track->OnMouseUp = [this, i](MB, MBs, int x, int y) { PBBrightnessMouseUp(i, x, y); };
    // Capturing row by reference binds the lambda to the element of Sliders, not to the loop's
    // local name, so it stays valid after the loop as long as the rows are not relocated.
    row.Resume->OnMouseDown = [&row](MB, MBs s, int, int) {
      if (s & Qt::LeftButton) row.ResumeSel->show();
    };
    // Both pictures get the same release handler: whichever of them receives the mouse-up, the
    // pressed look goes.
    auto release = [&row](MB, MBs, int, int) { row.ResumeSel->hide(); };
    row.Resume->OnMouseUp = release;
    row.ResumeSel->OnMouseUp = release;
    row.Resume->OnClick = [this, i] { ImgBrightnessResumeClick(i); };
    row.ResumeSel->OnClick = [this, i] { ImgBrightnessResumeClick(i); };
  }
  // Pairs a button with the flag it drives, so that one loop can wire the three picture effects.
  // The lambdas copy the pair, because the loop variable is gone when they run.
  struct Effect {
    TPaletteButton* b;
    std::atomic<bool>* flag;
  };
  for (Effect e : {Effect{&Nagative, &main_->Negative}, Effect{&MonoFx, &main_->Mono},
                   Effect{&MirrorFx, &main_->Mirror}}) {
    auto on = [this, e] {
      ShowPressed(*e.b, true);
      e.flag->store(true);
    };
    auto off = [this, e] {
      ShowPressed(*e.b, false);
      e.flag->store(false);
    };
    e.b->Img->OnMouseDown = [on](MB, MBs, int, int) { on(); };
    e.b->ImgSel->OnMouseDown = [off](MB, MBs, int, int) { off(); };
    e.b->Label->OnMouseDown = [e, on, off](MB, MBs, int, int) {
      if (e.b->Pressed()) off();
      else on();
    };
  }
  ImgModeImage->OnMouseDown = [this](MB, MBs, int, int) { ImgModeImageMouseDown(); };
  ImgModeText->OnMouseDown = [this](MB, MBs, int, int) { ImgModeTextMouseDown(); };
  ImgModeDynamic->OnMouseDown = [this](MB, MBs, int, int) { ImgModeDynamicMouseDown(); };
  // The activated signal comes only from a choice by the user. RefreshSetupPanel and the scene
  // modes can therefore set the index in code without starting another resolution change.
  connect(CBoxResolution, QOverload<int>::of(&QComboBox::activated), this,
          [this](int) { CBoxResolutionClick(); });
  WireSharedPressLook(CustomDir, [this] { ImgCustomDirClick(); });
  WireSharedPressLook(PictureFormat, [this] { ImgPictureFormatClick(); });
  Dynamic.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgDynamicMouseDown(); };
  Static.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgStaticMouseDown(); };
  // Dynamic and Static exclude each other; a press on the caption of the active one must not set
  // the stream mode again.
  Dynamic.Label->OnMouseDown = [this](MB, MBs, int, int) { if (!Dynamic.Pressed()) ImgDynamicMouseDown(); };
  Static.Label->OnMouseDown = [this](MB, MBs, int, int) { if (!Static.Pressed()) ImgStaticMouseDown(); };
  HD.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgHDMouseDown(); };
  FHD.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgFHDMouseDown(); };
  HD.Label->OnMouseDown = [this](MB, MBs, int, int) { if (!HD.Pressed()) ImgHDMouseDown(); };
  FHD.Label->OnMouseDown = [this](MB, MBs, int, int) { if (!FHD.Pressed()) ImgFHDMouseDown(); };

  // Menu button and column.
  Menu.Img->OnMouseDown = [this](MB, MBs, int, int) {
    LeaveBlackboardMode();
    CloseAllPopups();
    ShowMenuColumn();
  };
  Menu.ImgSel->OnMouseDown = [this](MB, MBs, int, int) {
    HideSubMenus();
    HideMenuColumn();
  };
  Menu.Label->OnMouseDown = [this](MB, MBs, int, int) {
    // The Exit panel stands for the whole column. isVisibleTo tells whether it would show within
    // the canvas, so the answer does not depend on the canvas itself being on screen.
    if (!Exit.PanelBack->isVisibleTo(this)) {
      ShowMenuColumn();
    } else {
      HideSubMenus();
      HideMenuColumn();
    }
  };
  // The number is what OpenSubMenu receives, so it belongs to the entry and must not be renumbered
  // when the list is reordered.
  const std::pair<TPaletteButton*, int> entries[] = {{&Help, 0}, {&ToolBox, 1}, {&Record, 2}, {&Setup, 3}};
  for (auto [button, index] : entries) {
    // Copied into plain variables because a lambda cannot capture structured bindings in C++17.
    TPaletteButton* b = button;
    const int idx = index;
    auto press = [this, b, idx] {
      // The marks of all four entries are cleared before the new one is set, so that only one
      // entry looks selected.
      for (TPaletteButton* e : {&Help, &Setup, &ToolBox, &Record}) e->ImgSel->hide();
      HideSubMenus();
      b->ImgSel->show();
      OpenSubMenu(idx);
    };
    b->Img->OnMouseDown = [press](MB, MBs, int, int) { press(); };
    b->Label->OnMouseDown = [b, press](MB, MBs, int, int) {
      if (!b->Pressed()) press();
    };
  }
  // Setup and Record act on the click and drop their pressed look on release. Help and ToolBox are
  // not wired this way and keep theirs while the submenu is open.
  for (TPaletteButton* b : {&Setup, &Record}) {
    auto release = [this, b](MB, MBs, int, int) { ShowPressed(*b, false); };
    b->Img->OnMouseUp = release;
    b->ImgSel->OnMouseUp = release;
    b->Label->OnMouseUp = release;
  }
  // The list mixes pictures and a caption, whose OnClick belongs to two different classes, so each
  // widget is cast to find its own.
  for (QWidget* w : std::initializer_list<QWidget*>{Setup.Img, Setup.ImgSel, Setup.Label}) {
    if (auto* image = qobject_cast<TCanvasImage*>(w)) image->OnClick = [this] { ImgSetupClick(); };
    if (auto* label = qobject_cast<TCanvasLabel*>(w)) label->OnClick = [this] { ImgSetupClick(); };
  }
  Record.Img->OnClick = Record.ImgSel->OnClick = Record.Label->OnClick = [this] { ImgRecordClick(); };
  // Exit shows the pressed look on its caption only.
  WireSharedPressLook(Exit, [this] { ImgExitClick(); }, false);

  // Commands with the shared pressed look.
  WireSharedPressLook(Minilize, [this] { ImgMinilizeClick(); });
  WireSharedPressLook(Rotation, [this] { ImgRotationClick(); });
  WireSharedPressLook(Photo, [this] { ImgPhotoClick(); });
  WireSharedPressLook(Hide, [this] { ImgHideClick(); });
  WireSharedPressLook(Expand, [this] { ImgExpandClick(); });
  WireSharedPressLook(SaveAs, [this] { ImgSaveAsClick(); });
  WireSharedPressLook(PhotoDelay, [this] { ImgPhotoDelayClick(); });
  WireSharedPressLook(SubCam, [this] { ImgSubCamClick(); });
  WireSharedPressLook(ZoomIn, [this] { ImgZoomInClick(); });
  WireSharedPressLook(ZoomOut, [this] { ImgZoomOutClick(); });
  WireSharedPressLook(AutoFit, [this] { ImgAutoFitClick(); });
  WireSharedPressLook(FeedBack, [this] { ImgFeedBackClick(); });
  WireSharedPressLook(About, [this] { ImgAboutClick(); });
  WireSharedPressLook(Manual, [this] { ImgManualClick(); });
  // The numbers are the language indexes handed to SetLanguage: 0 for EN, 1 for CN and 2 for TC.
  WireSharedPressLook(CN, [this] { ImgLanguageClick(1); });
  WireSharedPressLook(TC, [this] { ImgLanguageClick(2); });
  WireSharedPressLook(EN, [this] { ImgLanguageClick(0); });
  WireSharedPressLook(Ocr, [this] { ImgOcrClick(); });

  // Toggling commands.
  Frozen.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgFrozenMouseDown(); };
  Frozen.ImgSel->OnMouseDown = [this](MB, MBs, int, int) { ImgFrozenSelMouseDown(); };
  Frozen.Label->OnMouseDown = [this](MB, MBs, int, int) {
    if (Frozen.Pressed()) ImgFrozenSelMouseDown();
    else ImgFrozenMouseDown();
  };
  Compare.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgCompareMouseDown(); };
  Compare.ImgSel->OnMouseDown = [this](MB, MBs, int, int) { ImgCompareSelMouseDown(); };
  Compare.Label->OnMouseDown = [this](MB, MBs, int, int) {
    if (Compare.Pressed()) ImgCompareSelMouseDown();
    else ImgCompareMouseDown();
  };
  Scan.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgScanMouseDown(); };
  Scan.ImgSel->OnMouseDown = [this](MB, MBs, int, int) { ImgScanSelMouseDown(); };
  Scan.Label->OnMouseDown = [this](MB, MBs, int, int) {
    // Goes by the scan flag rather than the button's look, since that flag is what StopScan tests
    // and clears.
    if (scanning_) ImgScanSelMouseDown();
    else ImgScanMouseDown();
  };
  SpotLight.Img->OnMouseDown = [this](MB, MBs, int, int) { ImgSpotLightMouseDown(); };
  SpotLight.ImgSel->OnMouseDown = [this](MB, MBs, int, int) { ImgSpotLightSelMouseDown(); };
  SpotLight.Label->OnMouseDown = [this](MB, MBs, int, int) {
    // The frame thread is asked, as it holds the real state of the spotlight; with no thread the
    // spotlight counts as off.
    if (main_->ActiveFrameThread && main_->ActiveFrameThread->IsSpotlight()) ImgSpotLightSelMouseDown();
    else ImgSpotLightMouseDown();
  };
  BlackBoard.Img->OnClick = [this] { ImgBlackBoardClick(); };
  BlackBoard.ImgSel->OnClick = [this] { ImgBlackBoardSelClick(); };
  BlackBoard.Label->OnClick = [this] {
    if (BlackBoard.Pressed()) ImgBlackBoardSelClick();
    else ImgBlackBoardClick();
  };
  connect(BitBtnPhotoDelayExit, &QPushButton::clicked, this, [this] { BitBtnPhotoDelayExitClick(); });
}

// --- tool buttons ---------------------------------------------------------------------------

namespace {

// Common path of the three tool buttons. Blackboard mode is left on a press of any mouse button,
// but only the left one chooses the tool. Old marks are cleared before the new one is set, and the
// tool is stored before the cursor is updated from it.
void ChooseTool(TFormCanvas& c, TPaletteButton& b, TDrawTool tool, Qt::MouseButtons shift) {
  c.LeaveBlackboardMode();
  if (!(shift & Qt::LeftButton)) return;
  c.ClearToolMarks();
  b.ImgSel->show();
  b.Label->SetColor(0xFFFFFF);
  c.Main()->DrawTool = tool;
  c.Pointer().UpdateViewCursor();
}

}  // namespace

void TFormCanvas::ImgMoveMouseDown(Qt::MouseButton, Qt::MouseButtons shift, int, int) {
  ChooseTool(*this, Move, dtMove, shift);
}

void TFormCanvas::ImgNoteMouseDown(Qt::MouseButton, Qt::MouseButtons shift, int, int) {
  ChooseTool(*this, Note, dtPen, shift);
}

void TFormCanvas::ImgEraserMouseDown(Qt::MouseButton, Qt::MouseButtons shift, int, int) {
  ChooseTool(*this, Eraser, dtEraser, shift);
}

void TFormCanvas::ImgNoteSelMouseDown(Qt::MouseButton, Qt::MouseButtons, int, int) {
  // Read before CloseAllPopups, which closes this panel too; read afterwards, it would report
  // closed and the second press would open the panel again.
  const bool open = PanelBackNoteTool->isVisibleTo(this);
  CloseAllPopups();
  if (open) {
    RequestRepaint();
    HidePenTool();
    RequestRepaint();
  } else {
    ShowPenTool();
  }
}

void TFormCanvas::ImgEraserSelMouseDown(Qt::MouseButton, Qt::MouseButtons, int, int) {
  const bool open = PanelBackEraserTool->isVisibleTo(this);
  CloseAllPopups();
  // An open panel has already been closed with the other popups, so only the opening is left to
  // do.
  if (!open) ShowEraserTool();
}

// --- pen tool --------------------------------------------------------------------------------

void TFormCanvas::ShowPenTool() {
  // The marks are placed from the main form's values each time before the panel appears, so
  // changes made elsewhere show up.
  MarkPenWidth();
  MarkPenColor();
  ImgPenColorMark->show();
  ImgPenWidthMark->show();
  PanelBackNoteTool->show();
  PanelBackNoteTool->raise();
}

void TFormCanvas::HidePenTool() {
  ImgPenColorMark->hide();
  ImgPenWidthMark->hide();
  PanelBackNoteTool->hide();
}

void TFormCanvas::ImgNoteToolMouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
  // The index of the cell hit is the value stored. Colours are tried first, then widths; a press
  // between the cells changes nothing.
  for (std::size_t i = 0; i < PenColorCells.size(); ++i)
    if (Inside(PenColorCells[i], x, y)) {
      main_->PenColor = static_cast<int>(i);
      MarkPenColor();
      return;
    }
  for (std::size_t i = 0; i < PenWidthCells.size(); ++i)
    if (Inside(PenWidthCells[i], x, y)) {
      main_->PenWidth = static_cast<int>(i);
      MarkPenWidth();
      return;
    }
}

void TFormCanvas::MarkPenColor() {
  // A colour index from the settings file beyond the table marks the nearest entry.
  const TRect& c = PenColorCells[ClampPenColorIndex(main_->PenColor)];
  // Centres the mark in the cell. With Left 10, cell width 20 and mark width 8 the result is 10 +
  // 10 - 4 = 16.
  ImgPenColorMark->move(c.Left + c.Width() / 2 - ImgPenColorMark->width() / 2,
                        c.Top + c.Height() / 2 - ImgPenColorMark->height() / 2);
}

void TFormCanvas::MarkPenWidth() {
  // Widths have their own table of centre points, so only half the mark's size is taken off. The
  // index is clamped, which keeps a stored value beyond the table from reading past its end.
  const TPoint& p = PenWidthCentres[ClampPenWidthIndex(main_->PenWidth)];
  ImgPenWidthMark->move(p.X - ImgPenWidthMark->width() / 2, p.Y - ImgPenWidthMark->height() / 2);
}

// --- eraser tool -----------------------------------------------------------------------------

void TFormCanvas::ShowEraserTool() {
  MarkEraser();
  // The slider starts from its home position at every opening, wherever it was left before.
  ImgEraserSlider->move(ClearSliderHome.Left, ClearSliderHome.Top);
  PanelBackEraserTool->show();
  PanelBackEraserTool->raise();
}

void TFormCanvas::HideEraserTool() { PanelBackEraserTool->hide(); }

void TFormCanvas::MarkEraser() {
  // Any eraser value other than 0 marks the second cell, so an odd stored value cannot index
  // outside the table.
  const TRect& c = EraserCells[main_->EraserId != 0 ? 1 : 0];
  ImgEraserBtnFrame->move(c.Left, c.Top);
  ImgEraserBtnFrame->show();
}

void TFormCanvas::ImgEraserToolMouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
  for (std::size_t i = 0; i < EraserCells.size(); ++i)
    if (Inside(EraserCells[i], x, y)) {
      main_->EraserId = static_cast<int>(i);
      MarkEraser();
      return;
    }
}

void TFormCanvas::PaintBoxClearMouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int) {
  // Moves are measured from here, so the slider follows the distance dragged and does not jump to
  // the pointer.
  ClearLastX = x;
}

void TFormCanvas::PaintBoxClearMouseMove(Qt::MouseButtons shift, int x, int) {
  if (!(shift & Qt::LeftButton)) return;
  const TRect& s = ClearSliderHome;
  const TRect& e = ClearSliderEnd;
  const int n = ImgEraserSlider->x() + (x - ClearLastX);
  bool clear = false;
  int left = n;
  if (n < s.Left) {
    left = s.Left;
  } else if (n >= e.Left) {
    // Clearing begins one slider width before the end. With e.Left 110 and e.Right 130, positions
    // from 90 to 109 clear the drawing.
    left = e.Left;
  } else if (n >= e.Left - (e.Right - e.Left)) {
    clear = true;
  }
  ImgEraserSlider->move(left, ImgEraserSlider->y());
  // Follows the pointer even while the slider is held at a limit, so it moves back as soon as the
  // drag turns round.
  ClearLastX = x;
  CPen* layer = main_->ActivePen;
  // Once the layer is empty, further moves inside the clearing zone fail this test and ask for no
  // more repaints.
  if (clear && layer && layer->GetStrokeCount() > 0) {
    layer->Clear();
    ClearOverlay();
    RequestRepaint();
  }
}

void TFormCanvas::PaintBoxClearMouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) {
  // Letting go returns the slider home whether or not the drag cleared anything.
  ImgEraserSlider->move(ClearSliderHome.Left, ClearSliderHome.Top);
}

// --- setup panel -------------------------------------------------------------------------------

void TFormCanvas::ImgSetupClick() {
  LeaveBlackboardMode();
  const bool open = PanelBackToolSetup->isVisibleTo(this);
  CloseAllPopups();
  if (!open) ShowSetupPanel();
}

void TFormCanvas::ShowSetupPanel() {
  // The resolution list is filled and its index set first, then the scene buttons are brought in
  // line with the same index.
  RefreshSetupPanel();
  UpdateSceneMode(main_->GetResolutionIndex());
  PanelBackToolSetup->show();
  PanelBackToolSetup->raise();
}

void TFormCanvas::HideSetupPanel() { PanelBackToolSetup->hide(); }

void TFormCanvas::SetSlidersEnabled(bool enabled) {
  for (TSliderRow& row : Sliders) {
    row.Resume->setEnabled(enabled);
    row.ResumeSel->setEnabled(enabled);
    row.Track->setEnabled(enabled);
    row.Caption->setEnabled(enabled);
    row.Track->update();
  }
}

void TFormCanvas::RefreshSetupPanel() {
  // The camera properties are offered for USB cameras only. Effects and resolutions are refreshed
  // below for every camera type.
  if (main_->CameraType.load() != ctUsb) {
    SetSlidersEnabled(false);
  } else {
    SetSlidersEnabled(true);
    for (int i = 0; i < 4; ++i) {
      const CameraParam& p = *ParamOf(*main_, i);
      PlaceSliderKnob(p.Value, p.Min, p.Max, Sliders[i].Knob, Sliders[i].Track);
    }
  }
  ShowPressed(Nagative, main_->Negative.load());
  ShowPressed(MonoFx, main_->Mono.load());
  ShowPressed(MirrorFx, main_->Mirror.load());
  // Filled in the order of the main form's table, so a row number is also a resolution index;
  // CBoxResolutionClick depends on that.
  CBoxResolution->clear();
  for (int i = 0; i < main_->GetResolutionCount(); ++i)
    CBoxResolution->addItem(QString("%1*%2").arg(main_->GetResolutionWidth(i)).arg(main_->GetResolutionHeight(i)));
  CBoxResolution->setCurrentIndex(main_->GetResolutionIndex());
}

// Gives the left edge that puts the knob's centre on the value. For v 50 in 0 to 100, track left
// 10, track width 200 and knob width 20: offset 100, so 10 + 100 - 10 = 100. An empty range, where
// min equals max, gives offset 0 and avoids a division by zero.
int TFormCanvas::SliderKnobLeft(int v, int min, int max, int trackLeft, int trackWidth, int knobWidth) {
  v = std::min(std::max(v, min), max);
  // 64-bit: the range of a camera property may span the whole int range.
  const std::int64_t span = static_cast<std::int64_t>(max) - min;
  const std::int64_t offset =
      span == 0 ? 0 : (static_cast<std::int64_t>(v) - min) * trackWidth / span;
  return static_cast<int>(trackLeft + offset - knobWidth / 2);
}

int TFormCanvas::SliderValueAt(int knobLeft, int min, int max, int trackLeft, int trackWidth,
                               int knobWidth) {
  // The distance the knob's left edge can travel inside the track. A knob as wide as the track or
  // wider leaves none, and min is returned instead of dividing by zero.
  const std::int64_t travel = trackWidth - knobWidth;
  if (travel <= 0) return min;
  // With track left 10, track width 200, knob width 20 and range 0 to 100, a left edge of 100
  // gives 90 * 100 / 180 = 50. The division drops the fraction.
  const std::int64_t value =
      min + (static_cast<std::int64_t>(knobLeft) - trackLeft) * (static_cast<std::int64_t>(max) - min) / travel;
  // std::clamp requires its lower bound not to exceed the upper one, so the two are sorted in case
  // a camera reports them reversed.
  return static_cast<int>(std::clamp<std::int64_t>(value, std::min(min, max), std::max(min, max)));
}

void TFormCanvas::PlaceSliderKnob(int v, int min, int max, QWidget* knob, QWidget* track) {
  knob->move(SliderKnobLeft(v, min, max, track->x(), track->width(), knob->width()), knob->y());
  track->update();
}

void TFormCanvas::PBBrightnessMouseDown(int slider, Qt::MouseButtons shift, int x, int y) {
  if (!(shift & Qt::LeftButton)) return;
  const TSliderRow& row = Sliders[slider];
  // The mouse event is relative to the track, while the knob's geometry is in the coordinates of
  // their panel, so the track's position is added first.
  const int X = x + row.Track->x(), Y = y + row.Track->y();
  const QRect k = row.Knob->geometry();
  // A drag starts only on the knob; a press elsewhere on the track neither moves it nor changes
  // the value.
  if (k.x() < X && X < k.x() + k.width() && k.y() < Y && Y < k.y() + k.height()) {
    SliderDragging = true;
    SliderLastX = X;
  }
}

// Moves the knob, stores the value and sends it to the camera. With track left 10, track width
// 200, knob width 20 and range 0 to 100, a pointer at x 150 gives X 160, left edge 150 and value
// 140 * 100 / 180 = 77. Unless always is set, an unchanged X is skipped, which spares the camera
// repeated calls.
void TFormCanvas::SliderMove(int slider, int x, bool always) {
  const TSliderRow& row = Sliders[slider];
  const int X = x + row.Track->x();
  if (!SliderDragging || (!always && X == SliderLastX)) return;
  SliderLastX = X;
  const int trackLeft = row.Track->x(), trackWidth = row.Track->width(), knobWidth = row.Knob->width();
  // The left edge is kept between the track's start and the last place where the whole knob still
  // fits.
  const int left = std::min(std::max(X - knobWidth / 2, trackLeft), trackLeft + trackWidth - knobWidth);
  row.Knob->move(left, row.Knob->y());
  row.Track->update();
  CameraParam& p = *ParamOf(*main_, slider);
  p.Value = SliderValueAt(left, p.Min, p.Max, trackLeft, trackWidth, knobWidth);
  // Dragging the exposure by hand ends automatic exposure; ImgBrightnessResumeClick turns it on
  // again.
  if (slider == 3) main_->AutoExposure = false;
  CallSetter(slider, p.Value);
}

void TFormCanvas::PBBrightnessMouseMove(int slider, Qt::MouseButtons shift, int x, int) {
  if (!(shift & Qt::LeftButton)) return;
  SliderMove(slider, x, false);
}

void TFormCanvas::PBBrightnessMouseUp(int slider, int x, int) {
  // The release position is applied even if the pointer has not moved since the last event.
  // SliderMove needs the drag flag, so it is cleared only afterwards.
  if (SliderDragging) SliderMove(slider, x, true);
  SliderDragging = false;
}

void TFormCanvas::ImgBrightnessResumeClick(int slider) {
  CameraParam& p = *ParamOf(*main_, slider);
  p.Value = p.Default;
  PlaceSliderKnob(p.Default, p.Min, p.Max, Sliders[slider].Knob, Sliders[slider].Track);
  // For exposure, going back to the default means handing control to the camera: the knob shows
  // the default value, but no fixed value is sent.
  if (slider == 3) {
    main_->AutoExposure = true;
    MainCam_SetAutoExposure();
  } else {
    CallSetter(slider, p.Default);
  }
}

// --- scene modes and resolution ----------------------------------------------------------------

void TFormCanvas::UpdateSceneMode(int index) {
  for (TCanvasImage* m : {ImgModeImageSel, ImgModeTextSel, ImgModeDynamicSel}) m->hide();
  // Text mode is kept at any resolution. Otherwise the mode follows from the index: 0 means image,
  // a height of 1080 means dynamic, and the rest means none. As 0 is tested first, it stays image
  // even when its height is 1080.
  if (main_->SceneMode.load() == smText) {
    ImgModeTextSel->show();
  } else if (index == 0) {
    main_->SceneMode = smImage;
    ImgModeImageSel->show();
  } else if (main_->GetResolutionHeight(index) == 1080) {
    main_->SceneMode = smDynamic;
    ImgModeDynamicSel->show();
  } else {
    main_->SceneMode = smNone;
  }
}

void TFormCanvas::ImgModeImageMouseDown() {
  ImgModeTextSel->hide();
  ImgModeDynamicSel->hide();
  ImgModeImageSel->show();
  main_->SceneMode = smImage;
  // Image mode goes with resolution 0, the same rule UpdateSceneMode applies. The resolution is
  // set only when it differs, so the current one is not selected again.
  if (main_->GetResolutionIndex() != 0) {
    main_->SetResolutionIndex(0);
    CBoxResolution->setCurrentIndex(0);
    setFocus();
  }
}

void TFormCanvas::ImgModeTextMouseDown() {
  ImgModeImageSel->hide();
  ImgModeDynamicSel->hide();
  ImgModeTextSel->show();
  // Text mode is not tied to a resolution, so the current one stays.
  main_->SceneMode = smText;
}

void TFormCanvas::ImgModeDynamicMouseDown() {
  ImgModeImageSel->hide();
  ImgModeTextSel->hide();
  ImgModeDynamicSel->show();
  main_->SceneMode = smDynamic;
  const int n = main_->GetCameraType() == ctUsb ? 30 : 5;
  for (int i = 0; i < n; ++i) {
    // The first entry with height 1080 is taken. If it is already in use nothing is switched, and
    // if none is found the mode changes but the resolution stays.
    if (main_->GetResolutionHeight(i) != 1080) continue;
    if (i == main_->GetResolutionIndex()) return;
    main_->SetResolutionIndex(i);
    CBoxResolution->setCurrentIndex(i);
    setFocus();
    return;
  }
}

void TFormCanvas::CBoxResolutionClick() {
  if (!main_->IsCameraOpen()) return;
  const int i = CBoxResolution->currentIndex();
  // A combo box without a selection reports -1, and neither that nor a row beyond the table may
  // reach SetResolutionIndex.
  if (i < 0 || i >= main_->GetResolutionCount()) return;
  if (main_->GetResolutionWidth(i) == 0 || main_->GetResolutionHeight(i) == 0) return;
  main_->SetResolutionIndex(i);
}

// --- dialogs of the setup panel ----------------------------------------------------------------

void TFormCanvas::ImgCustomDirClick() {
  if (!FormStorageDir) return;
  // The dialog gets the current folders at every opening, so edits from a cancelled earlier visit
  // do not come back.
  FormStorageDir->SetVideoDir(main_->StorageVideo);
  FormStorageDir->SetPhotoDir(main_->StoragePhoto);
  FormStorageDir->SetDrawDir(main_->StorageDraw);
  HideSetupPanel();
  const int result = platform::ShowModal(FormStorageDir);
  // The setup panel was hidden for the dialog and returns whatever the answer was, hence before
  // the result is tested.
  ShowSetupPanel();
  if (result != mrOk) return;
  main_->StoragePhoto = FormStorageDir->GetPhotoDir();
  main_->StorageVideo = FormStorageDir->GetVideoDir();
  main_->StorageDraw = FormStorageDir->GetDrawDir();
  // Kept without a trailing backslash, since a separator is added wherever a file name is joined
  // to a folder.
  StripTrailingBackslash(main_->StoragePhoto);
  StripTrailingBackslash(main_->StorageVideo);
  StripTrailingBackslash(main_->StorageDraw);
  // The folders are used whether or not the file takes them.
  main_->SaveWhileRunning(&TMainForm::SaveStorageSettings);
}

void TFormCanvas::ImgPictureFormatClick() {
  if (!FormPictureFormat) return;
  // The position in this array is cast to and from TPictureFormat, so the order must match the
  // values of that type.
  QRadioButton* radios[] = {FormPictureFormat->RBJpg, FormPictureFormat->RBBmp,
                            FormPictureFormat->RBPng, FormPictureFormat->RBPdf};
  const int current = static_cast<int>(main_->PictureFormat);
  // Any other value leaves the buttons as the dialog last had them.
  if (current >= 0 && current < 4) radios[current]->setChecked(true);
  HideSetupPanel();
  const int result = platform::ShowModal(FormPictureFormat);
  ShowSetupPanel();
  if (result != mrOk) return;
  // Reached only after OK, so a choice made in a cancelled dialog does not change the format.
  for (int i = 0; i < 4; ++i)
    if (radios[i]->isChecked()) main_->PictureFormat = static_cast<TPictureFormat>(i);
}

// --- stream mode --------------------------------------------------------------------------------

void TFormCanvas::MarkStreamMode() {
  // Exactly one of the two marks shows: any mode other than static counts as dynamic.
  Dynamic.ImgSel->setVisible(main_->StreamMode != stmStatic);
  Static.ImgSel->setVisible(main_->StreamMode == stmStatic);
}

void TFormCanvas::ShowQualityPanel() {
  const QRect a = AutoFit.PanelBack->geometry();
  // Centred over the AutoFit button with a gap of 10 pixels. For a button at x 300, y 500, 60
  // wide, and a panel of 100 by 80, this gives 300 + 30 - 50 = 280 and 500 - 80 - 10 = 410.
  PanelBackQuality->move(a.x() + a.width() / 2 - PanelBackQuality->width() / 2,
                         a.y() - PanelBackQuality->height() - 10);
  MarkStreamMode();
  PanelBackQuality->show();
  PanelBackQuality->raise();
}

void TFormCanvas::HideQualityPanel() {
  PanelBackQuality->hide();
  // The pressed look of AutoFit stands for the open panel, so it goes whenever the panel does,
  // also after a stream mode is chosen.
  AutoFit.ImgSel->hide();
}

void TFormCanvas::ImgAutoFitMouseDown(Qt::MouseButtons shift) {
  LeaveBlackboardMode();
  CloseAllPopups();
  // Any mouse button leaves blackboard mode and closes the popups, but only the left one opens the
  // panel.
  if (!(shift & Qt::LeftButton)) return;
  AutoFit.ImgSel->show();
  RequestRepaint();
  ShowQualityPanel();
  RequestRepaint();
}

void TFormCanvas::ImgAutoFitSelMouseDown(Qt::MouseButtons shift) {
  LeaveBlackboardMode();
  CloseAllPopups();
  if (!(shift & Qt::LeftButton)) return;
  AutoFit.ImgSel->hide();
  RequestRepaint();
  HideQualityPanel();
  RequestRepaint();
}

void TFormCanvas::ImgDynamicMouseDown() {
  Dynamic.ImgSel->show();
  Static.ImgSel->hide();
  HideQualityPanel();
  // repaint draws at once, where update would wait for the event loop; the new marks are thus
  // visible before SetStreamMode does its work.
  repaint();
  main_->SetStreamMode(stmDynamic);
}

void TFormCanvas::ImgStaticMouseDown() {
  Dynamic.ImgSel->hide();
  Static.ImgSel->show();
  HideQualityPanel();
  repaint();
  main_->SetStreamMode(stmStatic);
}

void TFormCanvas::ImgHDMouseDown() {
  ShowPressed(HD, true);
  ShowPressed(FHD, false);
  repaint();
  // HD and FHD set the same two stream modes as Dynamic and Static: HD the dynamic one, FHD the
  // static one.
  main_->SetStreamMode(stmDynamic);
}

void TFormCanvas::ImgFHDMouseDown() {
  ShowPressed(HD, false);
  ShowPressed(FHD, true);
  repaint();
  main_->SetStreamMode(stmStatic);
}
