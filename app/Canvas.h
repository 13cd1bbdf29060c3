#pragma once
// TFormCanvas: the tool palette laid over the main window's whole client area.
// It is a child widget of the main window above the video panel: it paints no
// background, so the video shows through wherever it has no control, and its
// input region (setMask) is the opaque pixels of its visible controls, so a
// press anywhere else reaches the video panel at the same coordinates. Live
// pen strokes and the eraser pictures go on TCanvasOverlay, a layer between
// the video panel and the palette that takes no input. GUI thread only.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Palettelink.h"
#include "platform/types/Types.h"

class QComboBox;
class QPushButton;
class QTimer;
class TMainForm;
class TMainPointer;
class TPhotoWriterThread;
class CPen;
struct TDrawSaveResult;

// The class library's mouse events: the button that changed (NoButton for a
// move), the buttons held after it, and the point in the control.
using TMouseEvent = std::function<void(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y)>;
using TNotifyEvent = std::function<void()>;

// What every palette control offers: mouse down, move, up and click events
// (a click is a left release inside the control after a press on it).
struct TControlEvents {
  TMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;
  TNotifyEvent OnClick;
};

// A picture of the palette: one of our drawings, rendered at the control's
// size whenever that changes, so it is sharp at every screen size.
class TCanvasImage : public QWidget, public TControlEvents {
  Q_OBJECT
 public:
  // picture: the drawing's name; a path ending in ".png" loads that file
  // instead (a missing file keeps the drawing named in fallback).
  TCanvasImage(QWidget* parent, const QString& name, const QString& picture, int x, int y, int w,
               int h);
  void SetPicture(const QString& picture);
  // Loads a picture file by path; false (the picture unchanged) when it
  // cannot be read.
  bool LoadFromFile(const std::string& path);
  // The picture's opaque pixels at the control's current size.
  QRegion OpaqueRegion();
  const QImage& Rendered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString picture_;
  QImage file_;       // a picture loaded from a file, drawn stretched
  QImage rendered_;   // at rendered_.size() / devicePixelRatio
  QRegion opaque_;
  QSize renderedFor_;
};

// A caption of the palette (transparent, keeps its size). The palette is
// painted again with every video frame, so the caption is drawn once into a
// picture and only that picture is painted until its text, colour, font or
// size changes.
class TCanvasLabel : public QLabel, public TControlEvents {
  Q_OBJECT
 public:
  TCanvasLabel(QWidget* parent, const QString& name, int x, int y, int w, int h, int fontPixels,
               bool bold = false, Qt::Alignment align = Qt::AlignCenter);
  // The text colour, 0xRRGGBB.
  void SetColor(unsigned rgb);
  unsigned Color() const { return color_; }
  // Hides QLabel::setText: the palette draws its captions from its own
  // picture and has to hear of a new text.
  void setText(const QString& text);
  // The caption as drawn at the label's size.
  const QImage& Caption();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  unsigned color_ = 0;
  QImage drawn_;  // the caption as last drawn
  struct Drawn {
    QString text;
    unsigned color = 0;
    QFont font;
    QSize size;
    Qt::Alignment align;
    bool wrap = false;
    bool enabled = true;
    qreal dpr = 1;
    bool operator==(const Drawn&) const = default;
  } drawnFor_;
};

// A panel of the palette: no face of its own unless given a colour; takes
// the presses that land on it so they never fall through to the video.
class TCanvasPanel : public QWidget, public TControlEvents {
  Q_OBJECT
 public:
  TCanvasPanel(QWidget* parent, const QString& name, int x, int y, int w, int h);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A paint box of the palette (the slide-to-clear track, the slider tracks).
class TCanvasPaintBox : public TCanvasPanel {
  Q_OBJECT
 public:
  using TCanvasPanel::TCanvasPanel;
  std::function<void(QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One palette button: the panel PanelBack<Name> holding the rest picture
// Img<Name>, the pressed picture Img<Name>Sel stacked over it (hidden at rest)
// and the caption Label<Name> over both. Arrows have a rest picture only.
struct TPaletteButton {
  TCanvasPanel* PanelBack = nullptr;
  TCanvasImage* Img = nullptr;
  TCanvasImage* ImgSel = nullptr;
  TCanvasLabel* Label = nullptr;
  bool Pressed() const { return ImgSel && !ImgSel->isHidden(); }
};

// The layer of live stroke segments and eraser pictures: between the video
// panel and the palette, transparent, no input. It paints only the box its
// strokes cover.
class TCanvasOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit TCanvasOverlay(QWidget* parent);
  // Draws connected Bezier segments (3k + 1 points) with their end dots.
  void DrawSegment(const std::vector<QPoint>& points, int colourIndex, int width);
  // The canvas's rectangle operation (the blackboard region's frame): a
  // one-pixel outline from (x1, y1) to (x2, y2), the far edges excluded, in
  // pen; a transparent pen erases an earlier frame.
  void DrawRectangle(int x1, int y1, int x2, int y2, QColor pen);
  // Empties the layer.
  void Clear();
  bool IsEmpty() const { return box_.isEmpty(); }
  QRect StrokeBox() const { return box_; }
  // The tiles that hold drawn pixels: all that is painted of the layer.
  QRegion DrawnTiles() const { return tiles_; }
  // The layer's pixel at a point (transparent where nothing is drawn).
  QRgb PixelAt(int x, int y) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Marks the tiles under r as drawn and repaints them.
  void AddDrawn(const QRect& r);

  QImage strokes_;  // the client size; only tiles_ hold anything
  QRect box_;       // bounding box of what was drawn
  QRegion tiles_;   // the tiles with drawn pixels: a live stroke covers few of its box's
};

class TFormCanvas : public QWidget {
  Q_OBJECT
 public:
  // Builds the palette over `main` (its child), lays it out and shows it.
  explicit TFormCanvas(TMainForm* main);
  ~TFormCanvas() override;

  // --- structure and layout -------------------------------------------------
  void FormCreate();
  void LayoutPalette();
  void LayoutToolBar();
  void LayoutSpotlight();
  void LayoutCountdown();
  void LayoutScanBar();
  void LayoutMenuColumn();
  void LayoutHelpColumn();
  void LayoutToolboxColumn();
  void LayoutPenTool();
  void LayoutQualityPanel();
  void LayoutEraserTool();
  void LayoutSetupPanel();
  // Lays the palette out again for a new screen size, after the main window
  // has scaled its controls for it.
  void ScreenChanged();

  // The palette paints the controls that only show pictures and captions from
  // one picture of them, and Qt paints none of them itself: the palette is
  // painted again with every video frame, and one picture costs far less than
  // a paint event per control. A control whose look changes says so here
  // (showing, hiding, moving, enabling and stacking are seen by the palette
  // itself). Sliders, lists and push buttons paint themselves as before.
  void LookChanged(QWidget* control);

  // The input region: the opaque pixels of the visible controls. Recomputed
  // (once per event loop pass) when a control is shown, hidden, moved or
  // resized; tests may call it directly.
  void UpdateInputMask();
  QRegion InputRegion() const { return input_; }

  // --- operations other units call --------------------------------------------
  void CloseAllPopups();
  bool AnyPopupVisible() const;
  void ClearOverlay();
  void EnableLiveOnlyButtons();
  void DisableLiveOnlyButtons();
  void DisableToolBar();
  void EnableToolBar();
  void ShowCompareLimitHint(QWidget* item, QWidget* stripPanel);
  void ShowFreezeHint();
  void ShowUnfreezeHint();
  void TimerShowHintTimer();
  void UpdateSceneMode(int index);
  void LeaveBlackboardMode();
  void ShowFrozen(bool frozen);

  // --- columns and pop-ups -------------------------------------------------------
  void ShowMenuColumn();
  void HideMenuColumn();
  void HideSubMenus();
  void ShowHelpColumn();
  void HideHelpColumn();
  void ShowToolboxColumn();
  void HideToolboxColumn();
  void OpenSubMenu(int index);
  void ClearToolMarks();
  void ShowPenTool();
  void HidePenTool();
  void ShowEraserTool();
  void HideEraserTool();
  void ShowSetupPanel();
  void HideSetupPanel();
  void ShowQualityPanel();
  void HideQualityPanel();
  void MarkStreamMode();
  void MarkPenColor();
  void MarkPenWidth();
  void MarkEraser();
  void RefreshSetupPanel();
  void SetSlidersEnabled(bool enabled);
  // Places a slider's knob for v in min..max; the knob's centre lies on the
  // track's left end when the range is empty.
  static int SliderKnobLeft(int v, int min, int max, int trackLeft, int trackWidth, int knobWidth);
  // The value a dragged knob stands for.
  static int SliderValueAt(int knobLeft, int min, int max, int trackLeft, int trackWidth,
                           int knobWidth);
  void PlaceSliderKnob(int v, int min, int max, QWidget* knob, QWidget* track);

  // --- handlers: drawing tools and setup panel -------------------------------------
  void ImgMoveMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgNoteMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgNoteSelMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgEraserMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgEraserSelMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgNoteToolMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgEraserToolMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void PaintBoxClearMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void PaintBoxClearMouseMove(Qt::MouseButtons shift, int x, int y);
  void PaintBoxClearMouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
  void ImgSetupClick();
  // The four slider tracks share these; `slider` is the row (0 brightness,
  // 1 contrast, 2 saturation, 3 exposure).
  void PBBrightnessMouseDown(int slider, Qt::MouseButtons shift, int x, int y);
  void PBBrightnessMouseMove(int slider, Qt::MouseButtons shift, int x, int y);
  void PBBrightnessMouseUp(int slider, int x, int y);
  void ImgBrightnessResumeClick(int slider);
  void ImgModeImageMouseDown();
  void ImgModeTextMouseDown();
  void ImgModeDynamicMouseDown();
  void CBoxResolutionClick();
  void ImgCustomDirClick();
  void ImgPictureFormatClick();
  void ImgAutoFitMouseDown(Qt::MouseButtons shift);
  void ImgAutoFitSelMouseDown(Qt::MouseButtons shift);
  void ImgDynamicMouseDown();
  void ImgStaticMouseDown();
  void ImgHDMouseDown();
  void ImgFHDMouseDown();

  // --- handlers: commands ---------------------------------------------------------
  void ImgMinilizeClick();
  void ImgRotationClick();
  void ImgFrozenMouseDown();
  void ImgFrozenSelMouseDown();
  void ImgPhotoClick();
  void ImgZoomInClick();
  void ImgZoomOutClick();
  void ImgAutoFitClick();
  void ImgHideClick();
  void ImgExpandClick();
  void ImgCompareMouseDown();
  void ImgCompareSelMouseDown();
  void ImgSaveAsClick();
  // Tells the user what became of a drawing, once its file is whole.
  void ReportDrawing(const TDrawSaveResult& result);
  void ImgRecordClick();
  void ImgExitClick();
  void ImgScanMouseDown();
  void ImgScanSelMouseDown();
  void ImgSpotLightMouseDown();
  void ImgSpotLightSelMouseDown();
  void ImgPhotoDelayClick();
  // The countdown after the delay dialog; tests start it directly.
  void StartCountdown(int seconds);
  void BitBtnPhotoDelayExitClick();
  void TimerPhotoDelayTimer();
  void ImgSubCamClick();
  void TimerScanBarTimer();
  // The BMP handed to the scan thread: the scan box of the picture on
  // screen, clipped to it; empty when nothing of the box is on it.
  std::vector<std::uint8_t> MakeScanImage(const QImage& shown, QRect* box) const;
  void ImgBlackBoardClick();
  void ImgBlackBoardSelClick();
  void ImgFeedBackClick();
  void ImgAboutClick();
  void ImgManualClick();
  void ImgLanguageClick(int language);
  void ImgOcrClick();
  // Ends scan mode and the spotlight (the main window's StopScan and
  // StopSpotlight; the palette owns the controls they reset).
  void StopScan();
  void StopSpotlight();

  // --- hooks for units that land beside the palette -----------------------------------
  // The About window (its modal result; 2 closes the program). Unset: the
  // program's About window, when there is one.
  std::function<int()> OnAbout;
  // The OCR window, shown modally. Unset: the program's OCR window, when
  // there is one.
  std::function<void()> OnOcr;
  // The second-camera window: showing now, show, hide. Unset: no window.
  std::function<bool()> SubCamShowing;
  std::function<void(bool)> ShowSubCam;
  // The photo strip's layout from the palette's geometry, and its showing
  // and hiding. Unset: no strip.
  std::function<void()> LayoutPhotoPanel;
  std::function<void()> ShowPhotoPanel;
  std::function<void()> HidePhotoPanel;
  // The compare grid's own part of opening and closing (under the frame
  // lock the palette holds). Unset: no grid.
  std::function<void()> OpenCompareGrid;
  std::function<void()> CloseCompareGrid;
  // Whether the second USB camera is there. Unset: asks the camera API.
  std::function<bool()> HasSecondCamera;
  // The selected compare cell turned a quarter, or fitted again. Unset: no grid.
  std::function<void()> RotateCompareCell;
  std::function<void()> RefitCompareCell;
  // The main window's scan mode (the scan bar runs while it is on).
  bool Scanning() const { return scanning_; }

  TMainPointer& Pointer() const { return *pointer_; }
  TCanvasOverlay* Overlay() const { return overlay_; }
  TMainForm* Main() const { return main_; }

  // --- controls (object names as the design names them) ----------------------------
  TPaletteButton Menu, Minilize, BlackBoard, Move, Note, Eraser, Rotation, Frozen, Photo, ZoomIn,
      ZoomOut, AutoFit, Hide, Expand, Compare, SaveAs;
  TPaletteButton Help, Setup, ToolBox, Record, Exit, MenuArrow;
  TPaletteButton Scan, SpotLight, PhotoDelay, SubCam, Ocr, ToolBoxArrow;
  TPaletteButton FeedBack, About, Manual, HelpArrow;
  TPaletteButton CN, TC, EN, LanguageArrow;

  TCanvasPanel* PanelBackNoteTool = nullptr;
  TCanvasImage *ImgNoteTool = nullptr, *ImgPenColorMark = nullptr, *ImgPenWidthMark = nullptr;
  TCanvasPanel* PanelBackEraserTool = nullptr;
  TCanvasImage *ImgEraserTool = nullptr, *ImgEraserBtnFrame = nullptr, *ImgEraserSlider = nullptr;
  TCanvasPaintBox* PaintBoxClear = nullptr;

  TCanvasPanel* PanelBackToolSetup = nullptr;
  TCanvasImage* ImgToolSetupBack = nullptr;
  struct TSliderRow {
    TCanvasLabel* Caption = nullptr;
    TCanvasPaintBox* Track = nullptr;
    TCanvasImage* Knob = nullptr;
    TCanvasImage* Resume = nullptr;
    TCanvasImage* ResumeSel = nullptr;
  };
  TSliderRow Sliders[4];  // brightness, contrast, saturation, exposure
  TCanvasLabel *LabelEffect = nullptr, *LabelMode = nullptr, *LabelQulity = nullptr,
               *LabelResolution = nullptr;
  TPaletteButton Nagative, MonoFx, MirrorFx;  // effect toggles
  TCanvasImage *ImgModeImage = nullptr, *ImgModeText = nullptr, *ImgModeDynamic = nullptr;
  TCanvasImage *ImgModeImageSel = nullptr, *ImgModeTextSel = nullptr, *ImgModeDynamicSel = nullptr;
  TPaletteButton HD, FHD;
  QComboBox* CBoxResolution = nullptr;
  TPaletteButton CustomDir, PictureFormat;

  TCanvasPanel* PanelBackQuality = nullptr;
  TCanvasImage* ImgBackQuality = nullptr;
  TPaletteButton Dynamic, Static;

  TCanvasPanel* PanelBMWidth = nullptr;
  TCanvasLabel* LabelBMWidth = nullptr;
  TCanvasImage* ImagePhotoDelayBack = nullptr;
  TCanvasLabel *LabelPhotoDelayMsg = nullptr, *LabelPhotoDelaySec = nullptr;
  QPushButton* BitBtnPhotoDelayExit = nullptr;
  TCanvasImage* ImageScanBar = nullptr;
  TCanvasPanel* PanelVideoFrozen = nullptr;
  TCanvasLabel* LabelVideoFrozen = nullptr;
  TCanvasPanel* PanelBackCompareSubMax = nullptr;
  TCanvasImage* ImgCompareSubMax = nullptr;
  TCanvasLabel* LabelCompareSubMax = nullptr;
  TCanvasImage *ImageSmallEraser = nullptr, *ImageBigEraser = nullptr;
  TCanvasPanel* PanelBackLogo = nullptr;
  TCanvasImage* ImageLogo = nullptr;
  QTimer *TimerScanBar = nullptr, *TimerPhotoDelay = nullptr, *TimerShowHint = nullptr;

  // Geometry other units read.
  int GridIconBottomOffset = 0;
  int ScanBoxLeft = 0, ScanBoxTop = 0, ScanBoxWidth = 0, ScanBoxHeight = 0, ScanBarOffset = 0;
  // Hit cells at screen size, relative to their pop-up's picture.
  std::vector<TRect> PenColorCells, PenWidthCells, EraserCells;
  std::vector<TPoint> PenWidthCentres;
  TRect ClearSliderHome{}, ClearSliderEnd{};
  int ClearLastX = 0;
  bool SliderDragging = false;
  int SliderLastX = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TPaletteButton MakeButton(const QString& name, int w, int h, int labelX, int labelY, int labelW,
                            int labelH, int fontPixels, const QString& caption,
                            Qt::Alignment align = Qt::AlignCenter, const QString& picture = {},
                            QWidget* parent = nullptr, int x = 0, int y = 0, int selW = 0);
  void BuildControls();
  void BuildSetupPanel();
  void WireHandlers();
  void WireSharedPressLook(TPaletteButton& b, TNotifyEvent click, bool pictureLook = true);
  void SetCaptionGrey(TPaletteButton& b);
  void SetCaptionWhite(TPaletteButton& b);
  void ShowPressed(TPaletteButton& b, bool pressed);
  void PlaceAt(TPaletteButton& b, int left, int top);
  // The geometry steps of the layout, run again after a screen change.
  void PlaceToolBar();
  void PlaceLogo();
  void PlaceCountdown();
  void PlaceMenuColumn();
  void PlaceHelpColumn();
  void PlaceToolboxColumn();
  void PlacePenTool();
  void PlaceQualityPanel();
  void PlaceEraserTool();
  void PlaceSetupPanel();
  void Watch(QWidget* w);
  void ScheduleMask();
  // Repaints what lies under the palette in region (palette pixels).
  void RepaintUnder(const QRegion& region);
  // Takes the controls that only show pictures and captions into the picture.
  void DrawControlsFromPicture();
  // Draws the stale part of the controls' picture again.
  void RefreshLook();
  bool PassesToVideo(QWidget* child) const;
  void RequestRepaint();
  bool CompareExists() const;
  bool StillShown() const;
  void SliderMove(int slider, int x, bool always);

  TMainForm* main_;  // borrowed: the main window this palette lies over
  TCanvasOverlay* overlay_ = nullptr;  // child of the main window, under the palette
  QPointer<TCanvasOverlay> overlayGuard_;
  std::unique_ptr<TMainPointer> pointer_;
  // Writes the drawings Save As makes; made at the first.
  std::unique_ptr<TPhotoWriterThread> drawingWriter_;
  std::vector<QWidget*> watched_;  // controls whose showing changes the mask
  bool maskPending_ = false;
  QRegion input_;  // the opaque pixels of the visible controls
  bool scanning_ = false;
  bool compareOpen_ = false;
  QWidget* mouseTarget_ = nullptr;  // the video takes this press (no control)
  // The picture of the controls the palette paints itself, at the palette's
  // size, transparent where none of them is.
  QImage look_;
  QRegion lookStale_;  // what of it is to be drawn again
  // Those controls (direct children), and where each was last drawn.
  std::map<QWidget*, QRect> drawnAt_;
};

// The one palette; null before it is created and after the main window freed it.
extern TFormCanvas* FormCanvas;

// Creates the palette over the main window and installs it as the window's
// palette link. GUI thread, right after the main window is created.
TFormCanvas* CreateFormCanvas(TMainForm* main);

// TPaletteLink over the palette, installed by CreateFormCanvas.
class TCanvasLink : public TNoPalette {
 public:
  TCanvasLink(TMainForm& form, TFormCanvas* canvas);
  void ClearOverlay() override;
  void EnableToolBar() override;
  void DisableToolBar() override;
  void LeaveBlackboardMode() override;
  void CloseAllPopups() override;
  void ShowUnfreezeHint() override;
  void UpdateSceneMode(int index) override;
  void Minimize() override;
  void Rotate() override;
  void BringToFront() override;
  void ShowFrozen(bool frozen) override;
  void StopScan() override;
  void StopSpotlight() override;
  void FreeAtClose() override;
  void ScreenChanged() override;
  void Expand() override;
  void EnableLiveOnlyButtons() override;
  void DisableLiveOnlyButtons() override;
  void ShowCompareLimitHint(QWidget* item, QWidget* stripPanel) override;
  void SetCompareLimitCaption(const std::u16string& text) override;
  void SetMoveCaption(bool oneCell) override;

 private:
  QPointer<TFormCanvas> canvas_;
};
