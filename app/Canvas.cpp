// TFormCanvas: the palette's controls, their creation and layout, the input
// region, the columns and pop-ups and the operations other units call.
#include "app/Canvas.h"

#include <QBitmap>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>

#include <algorithm>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Mainpointer.h"
#include "liveview/Cpen.h"
#include "liveview/Mfocus.h"
#include "liveview/Paletteplaces.h"
#include "liveview/Photowriterthread.h"
#include "platform/paths/Paths.h"
#include "platform/screen/Screen.h"
#include "ui/Languages.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"

// Set by CreateFormCanvas once the constructor has returned and cleared by the destructor, so code
// running inside the constructor still finds the old value here.
TFormCanvas* FormCanvas = nullptr;

namespace {

constexpr char kFontFamily[] = "WenQuanYi Micro Hei";
// Colours are written 0xRRGGBB, the order QColor::fromRgb expects in TCanvasLabel::Caption.
constexpr unsigned kCaptionGrey = 0x4B4B4B;
constexpr unsigned kCaptionWhite = 0xFFFFFF;
constexpr unsigned kNavy = 0x000080;
// Screen pixels, not scaled: the gap under the tool bar and above a pop-up.
constexpr int kBarGap = 5;
constexpr int kPopupGap = 10;
// Design pixels, unlike the two gaps above: LayoutSpotlight and LayoutScanBar multiply them by the
// screen's scale. kScanBarHeight is the exception; the bar's geometry takes its 8 pixels as they
// stand.
constexpr int kSpotlightSide = 540;
constexpr int kScanBoxLeft = 680, kScanBoxTop = 138, kScanBoxSide = 594, kScanBarHeight = 8;
constexpr int kScanBarMs = 20, kPhotoDelayMs = 1000, kShowHintMs = 1000;
// A disabled picture is drawn faint, with the video showing through.
constexpr qreal kDisabledOpacity = 0.45;
// Pictures replaced from files in this edition.
constexpr char kMinilizePicture[] = "images\\ImgMinilize2.png";
constexpr char kMinilizeSelPicture[] = "images\\ImgMinilize2Sel.png";
constexpr char kSetupPicture[] = "images\\ImgSetup2.png";
constexpr char kSetupSelPicture[] = "images\\ImgSetup2Sel.png";

QString Ui(const std::u16string& text) { return QString::fromStdU16String(text); }

QFont CaptionFont(int pixels, bool bold) {
  QFont font(kFontFamily);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Qt hands the blending of a picture of more than about a hundred rows to
// its thread pool; for the palette's small pictures, painted with every video
// frame, waking the pool costs more than the blend. They are drawn in bands.
void DrawInBands(QPainter& p, QPoint at, const QImage& image, QRect source) {
  constexpr int kBandRows = 64;
  const qreal dpr = image.devicePixelRatio();
  // y counts rows of the image while the painter works in logical pixels, hence the division by
  // dpr: with dpr 2 the band starting at image row 64 is drawn 32 pixels below `at`. A source of
  // 200 rows becomes bands of 64, 64, 64 and 8; the + 1 is needed because QRect::bottom() is the
  // last row inside the rectangle.
  for (int y = source.top(); y <= source.bottom(); y += kBandRows) {
    const QRect band(source.left(), y, source.width(), std::min(kBandRows, source.bottom() + 1 - y));
    p.drawImage(QPointF(at) + QPointF(0, (y - source.top()) / dpr), image, band);
  }
}

// Tells the palette over a control that its look changed; a control the
// palette does not draw repaints itself.
void NoteNewLook(QWidget* control) {
  control->update();
  // For a control the palette draws, the update() above has no effect, since
  // DrawControlsFromPicture switched its updates off; LookChanged is what gets it repainted. The
  // eraser pictures on the overlay have no TFormCanvas among their parents, so for them the loop
  // runs out and update() does the work.
  for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
    if (auto* canvas = qobject_cast<TFormCanvas*>(w)) {
      canvas->LookChanged(control);
      return;
    }
}

// Draws the parts of `image` under `parts` (logical pixels) at their places,
// in a paint event for `painted`. When that is more than one rectangle, each
// part is clipped to its own: under a clip of several rectangles Qt blends
// pixel by pixel through the clip's spans, several times slower.
void DrawRegion(QPainter& p, qreal dpr, const QImage& image, const QRegion& parts,
                const QRegion& painted) {
  // Counted on the paint event's region rather than on `parts`: the painter is clipped to the
  // whole event, so even a single part would be blended the slow way when the event has several
  // rectangles.
  const bool clipEach = painted.rectCount() > 1;
  for (const QRect& r : parts) {
    // Logical pixels to image pixels, rounded outwards so that no edge pixel is missed: at dpr
    // 1.25 a part from x 10 with width 5 spans 12.5 to 18.75 and is taken as 12 to 19.
    const QRect source = QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect();
    if (clipEach) p.setClipRect(r);
    DrawInBands(p, r.topLeft(), image, source & image.rect());
  }
}

// Passes the event on in the control's own coordinates, rounded to whole pixels. An unset handler
// is skipped. On a release, buttons() no longer contains the button that went up; button() names
// it.
void SendMouse(const TMouseEvent& handler, QMouseEvent* e) {
  if (handler) handler(e->button(), e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
}

}  // namespace

// --- controls ----------------------------------------------------------------------

TCanvasImage::TCanvasImage(QWidget* parent, const QString& name, const QString& picture, int x,
                           int y, int w, int h)
    : QWidget(parent), picture_(picture) {
  setObjectName(name);
  setGeometry(x, y, w, h);
  // The picture has see-through parts, so Qt must not fill the box with a background first.
  setAttribute(Qt::WA_NoSystemBackground);
}

// A picture loaded from a file wins over the named one in Rendered(), so it has to be dropped
// here. The size of the control has not changed, and resetting renderedFor_ to an invalid size is
// what forces the new drawing.
void TCanvasImage::SetPicture(const QString& picture) {
  picture_ = picture;
  file_ = QImage();
  renderedFor_ = QSize();
  NoteNewLook(this);
}

// The loaded picture takes the place of the SVG until SetPicture is called. When the file cannot
// be read, nothing is touched and the present picture stays in use, so callers may ignore the
// result.
bool TCanvasImage::LoadFromFile(const std::string& path) {
  QImage image(QString::fromStdString(platform::NativePath(path)));
  if (image.isNull()) return false;
  file_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  renderedFor_ = QSize();
  NoteNewLook(this);
  return true;
}

const QImage& TCanvasImage::Rendered() {
  const qreal dpr = devicePixelRatioF();
  const QSize want = (QSizeF(size()) * dpr).toSize();
  // The cache is keyed by the size in device pixels: a 70 x 65 control at dpr 2 wants 140 x 130. A
  // new picture at the same size is not noticed here, which is why SetPicture and LoadFromFile
  // reset the key.
  if (renderedFor_ == want) return rendered_;
  renderedFor_ = want;
  // A painter cannot work on an empty image, so a control of no size still gets one pixel. The key
  // keeps the true size, and the next call therefore finds the cache valid.
  rendered_ = QImage(want.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  rendered_.fill(Qt::transparent);
  QPainter p(&rendered_);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  if (!file_.isNull()) {
    p.drawImage(QRect(QPoint(0, 0), want), file_);
  } else {
    QSvgRenderer svg(QStringLiteral(":/palette/%1.svg").arg(picture_));
    // An SVG that is missing or broken leaves the image wholly transparent. At dpr 1 the control
    // then has no opaque region and takes no presses either.
    if (svg.isValid()) svg.render(&p, QRectF(QPointF(0, 0), QSizeF(want)));
  }
  p.end();
  // Set only after the drawing: `want` is already in device pixels, and a painter opened on an
  // image with this ratio would scale them a second time.
  rendered_.setDevicePixelRatio(dpr);
  // The two flags turn alpha into a plain yes or no for each pixel; dithering would scatter holes
  // through half-transparent edges and break the region into many small rectangles.
  const QImage alpha = rendered_.createAlphaMask(Qt::ThresholdAlphaDither | Qt::AvoidDither);
  QBitmap bits = QBitmap::fromImage(alpha);
  // Widget masks are in logical pixels, while the bitmap is in device pixels. The two agree only
  // at dpr 1, so at other ratios the whole box counts as opaque.
  opaque_ = dpr == 1.0 ? QRegion(bits) : QRegion(rect());
  return rendered_;
}

QRegion TCanvasImage::OpaqueRegion() {
  // Called for its side effect: opaque_ is filled in together with the picture and would otherwise
  // belong to an earlier size.
  Rendered();
  return opaque_;
}

// Reached for pictures Qt paints itself: the erasers on the overlay and those in panels the
// palette cannot draw, such as the setup panel. The others are drawn by DrawControl, which repeats
// this fading.
void TCanvasImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!isEnabled()) p.setOpacity(kDisabledOpacity);
  const QImage& image = Rendered();
  DrawInBands(p, QPoint(0, 0), image, image.rect());
}

void TCanvasImage::changeEvent(QEvent* event) {
  // Being disabled changes the opacity but not Rendered(), so the cached picture stays valid and a
  // repaint is enough.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void TCanvasImage::mousePressEvent(QMouseEvent* e) { SendMouse(OnMouseDown, e); e->accept(); }
void TCanvasImage::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(Qt::NoButton, e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
  e->accept();
}
void TCanvasImage::mouseReleaseEvent(QMouseEvent* e) {
  // A handler may delete this control, so its members are touched afterwards only while the guard
  // still holds. OnClick follows OnMouseUp, and only for a left release inside the box: sliding
  // off a button before letting go cancels the click.
  QPointer<TCanvasImage> self(this);
  SendMouse(OnMouseUp, e);
  if (self && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
    OnClick();
  e->accept();
}

TCanvasLabel::TCanvasLabel(QWidget* parent, const QString& name, int x, int y, int w, int h,
                           int fontPixels, bool bold, Qt::Alignment align)
    : QLabel(parent) {
  setObjectName(name);
  setGeometry(x, y, w, h);
  setFont(CaptionFont(fontPixels, bold));
  setAlignment(align);
  setAttribute(Qt::WA_TranslucentBackground);
  color_ = kCaptionGrey;
}

void TCanvasLabel::SetColor(unsigned rgb) {
  // The captions of whole columns are set grey again and again; an unchanged colour must not cost
  // a new drawing of the palette's picture.
  if (rgb == color_) return;
  color_ = rgb;
  NoteNewLook(this);
}

void TCanvasLabel::setText(const QString& text) {
  // QLabel::setText is not virtual, so this version runs only when called on a TCanvasLabel.
  // Through a QLabel pointer the text would change without the palette hearing of it.
  if (text == this->text()) return;
  QLabel::setText(text);
  NoteNewLook(this);
}

const QImage& TCanvasLabel::Caption() {
  const qreal dpr = devicePixelRatioF();
  // The key holds everything the drawing below reads. Font, size or alignment can therefore be
  // changed through the plain Qt setters, as scaling does, and the next call still notices.
  const Drawn want{text(), color_, font(), size(), alignment(), wordWrap(), isEnabled(), dpr};
  if (!(want == drawnFor_) || drawn_.isNull()) {
    drawnFor_ = want;
    drawn_ = QImage((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)),
                    QImage::Format_ARGB32_Premultiplied);
    drawn_.setDevicePixelRatio(dpr);
    drawn_.fill(Qt::transparent);
    QPainter p(&drawn_);
    // A caption longer than its label is drawn smaller rather than cut off.
    QFont f = font();
    if (!wordWrap() && f.pixelSize() > 0) {
      // A 29-pixel caption that needs 180 pixels in a label of 144 is drawn at 29 * 144 / 180 = 23
      // pixels, with 6 as the floor. Wrapped labels are left alone, since they may use more lines,
      // and so are fonts sized in points, whose pixelSize() is -1.
      const int advance = QFontMetrics(f).horizontalAdvance(text());
      if (advance > width() && advance > 0)
        f.setPixelSize(std::max(6, f.pixelSize() * width() / advance));
    }
    p.setFont(f);
    // Greyed as a disabled picture is: faint over whatever lies below.
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    p.setPen(QColor::fromRgb(color_));
    p.drawText(QRect(QPoint(0, 0), size()),
               static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
  }
  return drawn_;
}

void TCanvasLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Caption());
}

void TCanvasLabel::mousePressEvent(QMouseEvent* e) { SendMouse(OnMouseDown, e); e->accept(); }
void TCanvasLabel::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(Qt::NoButton, e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
  e->accept();
}
void TCanvasLabel::mouseReleaseEvent(QMouseEvent* e) {
  QPointer<TCanvasLabel> self(this);
  SendMouse(OnMouseUp, e);
  if (self && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
    OnClick();
  e->accept();
}

TCanvasPanel::TCanvasPanel(QWidget* parent, const QString& name, int x, int y, int w, int h)
    : QWidget(parent) {
  setObjectName(name);
  setGeometry(x, y, w, h);
}

// Accepted here so that a press between a panel's controls ends at the panel. Travelling on, it
// would reach the palette, which hands its presses to the video panel.
void TCanvasPanel::mousePressEvent(QMouseEvent* e) { SendMouse(OnMouseDown, e); e->accept(); }
void TCanvasPanel::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(Qt::NoButton, e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
  e->accept();
}
void TCanvasPanel::mouseReleaseEvent(QMouseEvent* e) {
  QPointer<TCanvasPanel> self(this);
  SendMouse(OnMouseUp, e);
  if (self && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
    OnClick();
  e->accept();
}

void TCanvasPaintBox::paintEvent(QPaintEvent*) {
  // Without a handler no painter is opened and the box stays see-through, though it still takes
  // the mouse.
  if (!OnPaint) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  OnPaint(p);
}

// --- the live layer -------------------------------------------------------------------

TCanvasOverlay::TCanvasOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName("CanvasOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

// The strokes do not survive a change of size: the next drawing makes an image of the new one. The
// records of what was drawn must go with them, since Clear() would otherwise paint on an image
// that no longer exists.
void TCanvasOverlay::resizeEvent(QResizeEvent*) {
  strokes_ = QImage();
  box_ = QRect();
  tiles_ = QRegion();
}

void TCanvasOverlay::AddDrawn(const QRect& r) {
  const QRect in = r & rect();
  if (in.isEmpty()) return;
  // Whole tiles, so that a stroke's many small boxes merge into few rectangles.
  constexpr int kTile = 16;
  // Rounds the box outwards to multiples of 16: columns 18 to 37 become 16 to 47. QRect takes its
  // last column inclusively, hence the right - 1, and the cut with rect() trims tiles that hang
  // over the edge.
  const int left = in.left() / kTile * kTile, top = in.top() / kTile * kTile;
  const int right = (in.right() / kTile + 1) * kTile, bottom = (in.bottom() / kTile + 1) * kTile;
  const QRect tiles = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & rect();
  // tiles_ is what paintEvent draws and Clear() wipes, so a pixel drawn outside it would neither
  // appear nor be erased. The repaint asks for the exact box, which is smaller.
  box_ |= in;
  tiles_ |= tiles;
  update(in);
}

void TCanvasOverlay::DrawSegment(const std::vector<QPoint>& points, int colourIndex, int width) {
  if (points.empty()) return;
  // The image is made at the first stroke and again after a resize, which left it empty. A fresh
  // QImage holds undefined pixels, so it has to be filled.
  if (strokes_.size() != size()) {
    strokes_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    strokes_.fill(Qt::transparent);
  }
  QPainter p(&strokes_);
  p.setRenderHint(QPainter::Antialiasing);
  CPen::DrawStroke(p, points, colourIndex, width);
  p.end();
  // The Bezier segments stay within their control points' box.
  const int grow = width / 2 + 2;
  // Neighbouring Bezier segments share an end point: four points make the first segment and three
  // more each further one. Seven points give the boxes 0 to 3 and 3 to 6, then one for point 6
  // alone, which also covers a stroke of a single point. `grow` adds half the pen's width and two
  // pixels for the soft edge, so 4 for a width of 5.
  for (std::size_t i = 0; i < points.size(); i += 3) {
    QRect box;
    // One-pixel rectangles are used because uniting with an empty QRect adds nothing, and a point
    // would then be lost.
    for (std::size_t k = i; k < std::min(points.size(), i + 4); ++k) box |= QRect(points[k], QSize(1, 1));
    AddDrawn(box.adjusted(-grow, -grow, grow, grow));
  }
}

void TCanvasOverlay::DrawRectangle(int x1, int y1, int x2, int y2, QColor pen) {
  const int l = std::min(x1, x2), r = std::max(x1, x2);
  const int t = std::min(y1, y2), b = std::max(y1, y2);
  // A rectangle without width or height draws nothing. Erasing calls pass through the same test,
  // so what was skipped when drawing is skipped when erasing.
  if (r == l || b == t) return;
  if (strokes_.size() != size()) {
    strokes_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    strokes_.fill(Qt::transparent);
  }
  const QRect frame(l, t, r - l, b - t);
  QPainter p(&strokes_);
  // Source mode replaces pixels instead of blending. That is what lets a transparent pen erase an
  // earlier frame; blended, it would change nothing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // The right and bottom coordinates are exclusive: from 10 to 20 the left side is column 10 and
  // the right side column 19.
  p.fillRect(QRect(l, t, r - l, 1), pen);
  p.fillRect(QRect(l, b - 1, r - l, 1), pen);
  p.fillRect(QRect(l, t, 1, b - t), pen);
  p.fillRect(QRect(r - 1, t, 1, b - t), pen);
  p.end();
  // The sides are recorded one by one. The whole box would mark the inside as drawn too, and a
  // large frame would then cost a blend of its entire area at each repaint.
  AddDrawn(QRect(l, t, r - l, 1));
  AddDrawn(QRect(l, b - 1, r - l, 1));
  AddDrawn(QRect(l, t, 1, b - t));
  AddDrawn(QRect(r - 1, t, 1, b - t));
}

void TCanvasOverlay::Clear() {
  // Empty means nothing was drawn since the last clearing or resize; the image may not even exist
  // then, and a painter could not be opened on it.
  if (box_.isEmpty()) return;
  QPainter p(&strokes_);
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const QRect& r : tiles_) p.fillRect(r, Qt::transparent);
  p.end();
  // Must come before tiles_ is emptied. The repaint itself runs later, finds no tiles and draws
  // nothing, which lets the video below show again.
  update(tiles_);
  box_ = QRect();
  tiles_ = QRegion();
}

QRgb TCanvasOverlay::PixelAt(int x, int y) const {
  // Also false while no stroke has been drawn, since an image without size has no valid pixels; 0
  // reads as fully transparent.
  if (!strokes_.valid(x, y)) return 0;
  return strokes_.pixel(x, y);
}

void TCanvasOverlay::paintEvent(QPaintEvent* event) {
  // The layer covers the whole window but is repainted only where tiles are recorded; with none,
  // no painter is opened at all.
  const QRegion region = event->region() & tiles_;
  if (region.isEmpty()) return;
  QPainter p(this);
  DrawRegion(p, strokes_.devicePixelRatio(), strokes_, region, event->region());
}

// --- creation ---------------------------------------------------------------------------

TFormCanvas::TFormCanvas(TMainForm* main) : QWidget(main), main_(main) {
  setObjectName("FormCanvas");
  setWindowTitle("FormCanvas");
  setAttribute(Qt::WA_NoSystemBackground);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  overlay_ = new TCanvasOverlay(main);
  // The layer belongs to the main window, not to the palette, and may be deleted by it first. The
  // guard turns null then, and the destructor asks it before deleting.
  overlayGuard_ = overlay_;
  overlay_->setGeometry(0, 0, main->width(), main->height());
  pointer_ = std::make_unique<TMainPointer>(*main, *this);
  // The order counts: FormCreate scales, places and watches the controls made here. Until
  // DrawControlsFromPicture has filled drawnAt_, LookChanged finds no entry and returns, so the
  // changes made during set-up cost no drawing.
  BuildControls();
  WireHandlers();
  TimerScanBar = new QTimer(this);
  TimerScanBar->setInterval(kScanBarMs);
  connect(TimerScanBar, &QTimer::timeout, this, &TFormCanvas::TimerScanBarTimer);
  TimerPhotoDelay = new QTimer(this);
  TimerPhotoDelay->setInterval(kPhotoDelayMs);
  connect(TimerPhotoDelay, &QTimer::timeout, this, &TFormCanvas::TimerPhotoDelayTimer);
  TimerShowHint = new QTimer(this);
  TimerShowHint->setInterval(kShowHintMs);
  connect(TimerShowHint, &QTimer::timeout, this, &TFormCanvas::TimerShowHintTimer);
  FormCreate();
  DrawControlsFromPicture();
  // Over the video panel, the search overlay and the photo strip.
  overlay_->show();
  // Raising the layer first and the palette after it puts the palette on top with the layer right
  // beneath. The other way round, strokes would cover the buttons.
  overlay_->raise();
  show();
  raise();
}

TFormCanvas::~TFormCanvas() {
  // A drawing still being written is finished while the palette it reports to is whole.
  drawingWriter_.reset();
  // A newer palette may already have taken the global pointer and the places; those must then be
  // left alone.
  if (FormCanvas == this) {
    FormCanvas = nullptr;
    SetPalettePlaces(nullptr);
  }
  // It was given references to the palette and the main window, so it goes before the palette's
  // own parts do.
  pointer_.reset();
  // The layer is the main window's child: it may have gone before the palette.
  if (overlayGuard_) delete overlayGuard_.data();
}

// A button is a panel holding the normal picture, the pressed picture on top of it and a caption.
// Without `picture` the name gives both, "ImgMenu" and "ImgMenuSel" for "Menu"; passing one lets
// several buttons share a drawing. A selW of 0 means the pressed picture is as wide as the normal
// one. Buttons placed straight on the palette start hidden, those in a panel appear with it.
TPaletteButton TFormCanvas::MakeButton(const QString& name, int w, int h, int labelX, int labelY,
                                       int labelW, int labelH, int fontPixels,
                                       const QString& caption, Qt::Alignment align,
                                       const QString& picture, QWidget* parent, int x, int y,
                                       int selW) {
  TPaletteButton b;
  const QString pic = picture.isEmpty() ? "Img" + name : picture;
  b.PanelBack = new TCanvasPanel(parent ? parent : this, "PanelBack" + name, x, y, w, h);
  b.Img = new TCanvasImage(b.PanelBack, "Img" + name, pic, 0, 0, w, h);
  b.ImgSel = new TCanvasImage(b.PanelBack, "Img" + name + "Sel", pic + "Sel", 0, 0, selW ? selW : w, h);
  b.ImgSel->hide();
  // A label width of 0 makes a button without a caption.
  if (labelW > 0) {
    b.Label = new TCanvasLabel(b.PanelBack, "Label" + name, labelX, labelY, labelW, labelH, fontPixels,
                               false, align);
    b.Label->setText(caption);
  }
  if (!parent) b.PanelBack->hide();
  return b;
}

void TFormCanvas::BuildControls() {
  // Bottom tool bar: caption at (0, 40) of the picture's width, 22 high.
  struct BarDef {
    TPaletteButton* button;
    const char* name;
    int w;
    int labelW;
  };
  const BarDef bar[] = {{&Menu, "Menu", 70, 70},         {&Minilize, "Minilize", 70, 70},
                        {&BlackBoard, "BlackBoard", 90, 90}, {&Move, "Move", 70, 70},
                        {&Note, "Note", 70, 70},         {&Eraser, "Eraser", 70, 70},
                        {&Rotation, "Rotation", 70, 70}, {&Frozen, "Frozen", 70, 70},
                        {&Photo, "Photo", 70, 70},       {&ZoomIn, "ZoomIn", 70, 73},
                        {&ZoomOut, "ZoomOut", 70, 73},   {&AutoFit, "AutoFit", 70, 70},
                        {&Hide, "Hide", 70, 70},         {&Expand, "Expand", 70, 70},
                        {&Compare, "Compare", 105, 105}, {&SaveAs, "SaveAs", 104, 104}};
  // The captions stay empty here; LayoutToolBar fills them in the current language. SaveAs is the
  // one entry whose pressed picture is wider, 105 pixels against 104.
  for (const BarDef& d : bar)
    *d.button = MakeButton(d.name, d.w, 65, 0, 40, d.labelW, 22, 16, {}, Qt::AlignCenter, {},
                           nullptr, 0, 0, d.button == &SaveAs ? 105 : 0);

  // Menu, tool-box, help and language columns: 225 x 85 entries, captions
  // 29 px at (65, 22) of 144 x 38, left-aligned.
  auto entry = [this](const char* name, int labelX) {
    return MakeButton(name, 225, 85, labelX, 22, 144, 38, 29, {}, Qt::AlignLeft | Qt::AlignVCenter);
  };
  Help = entry("Help", 65);
  Setup = entry("Setup", 65);
  ToolBox = entry("ToolBox", 65);
  Record = entry("Record", 65);
  Exit = entry("Exit", 65);
  Scan = entry("Scan", 65);
  SpotLight = entry("SpotLight", 65);
  PhotoDelay = entry("PhotoDelay", 66);
  SubCam = entry("SubCam", 66);
  Ocr = entry("Ocr", 66);
  FeedBack = entry("FeedBack", 65);
  About = entry("About", 65);
  Manual = entry("Manual", 65);
  CN = entry("CN", 65);
  TC = entry("TC", 65);
  EN = entry("EN", 65);
  // An arrow gets neither a pressed picture nor a caption. The loops that hide ImgSel when a
  // column opens therefore leave the arrows out, and must go on doing so.
  auto arrow = [this](const char* name, int w, int h) {
    TPaletteButton b;
    b.PanelBack = new TCanvasPanel(this, QString("PanelBack") + name, 0, 0, w, h);
    b.Img = new TCanvasImage(b.PanelBack, QString("Img") + name, QString("Img") + name, 0, 0, w, h);
    b.PanelBack->hide();
    return b;
  };
  MenuArrow = arrow("MenuArrow", 225, 29);
  ToolBoxArrow = arrow("ToolBoxArrow", 31, 85);
  HelpArrow = arrow("HelpArrow", 31, 85);
  LanguageArrow = arrow("LanguageArrow", 31, 85);
  // These four captions are fixed and do not follow the chosen language, so no layout step sets
  // them again.
  CN.Label->setText(QString::fromUtf8("简体中文"));
  TC.Label->setText(QString::fromUtf8("繁体中文"));
  EN.Label->setText("English");
  Ocr.Label->setText(QString::fromUtf8("OCR识别"));

  // Pen tool.
  PanelBackNoteTool = new TCanvasPanel(this, "PanelBackNoteTool", 0, 0, 240, 160);
  ImgNoteTool = new TCanvasImage(PanelBackNoteTool, "ImgNoteTool", "ImgNoteTool", 0, 0, 240, 160);
  ImgPenColorMark = new TCanvasImage(PanelBackNoteTool, "ImgPenColorMark", "ImgPenColorMark", 0, 0, 18, 18);
  ImgPenWidthMark = new TCanvasImage(PanelBackNoteTool, "ImgPenWidthMark", "ImgPenWidthMark", 0, 0, 10, 9);
  // The marks show the choice; presses on them choose as on the picture.
  ImgPenColorMark->setAttribute(Qt::WA_TransparentForMouseEvents);
  ImgPenWidthMark->setAttribute(Qt::WA_TransparentForMouseEvents);
  PanelBackNoteTool->hide();

  // Eraser tool.
  PanelBackEraserTool = new TCanvasPanel(this, "PanelBackEraserTool", 0, 0, 291, 66);
  ImgEraserTool = new TCanvasImage(PanelBackEraserTool, "ImgEraserTool", "ImgEraserTool", 0, 0, 291, 66);
  ImgEraserBtnFrame = new TCanvasImage(PanelBackEraserTool, "ImgEraserBtnFrame", "ImgEraserBtnFrame", 8, 6, 54, 54);
  ImgEraserBtnFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
  ImgEraserSlider = new TCanvasImage(PanelBackEraserTool, "ImgEraserSlider", "ImgEraserSlider", 125, 6, 36, 54);
  ImgEraserSlider->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The track lies over the knob's path and takes the drag.
  PaintBoxClear = new TCanvasPaintBox(PanelBackEraserTool, "PaintBoxClear", 125, 7, 154, 54);
  PanelBackEraserTool->hide();

  BuildSetupPanel();

  // Quality panel.
  PanelBackQuality = new TCanvasPanel(this, "PanelBackQuality", 0, 0, 250, 66);
  ImgBackQuality = new TCanvasImage(PanelBackQuality, "ImgBackQuality", "ImgBackQuality", 0, 0, 250, 66);
  Dynamic = MakeButton("Dynamic", 116, 54, 41, 14, 73, 27, 16, {}, Qt::AlignCenter, "ImgDynamic",
                       PanelBackQuality, 7, 8);
  Static = MakeButton("Static", 116, 54, 40, 14, 73, 27, 16, {}, Qt::AlignCenter, "ImgStatic",
                      PanelBackQuality, 128, 8);
  Dynamic.Label->SetColor(0x3C4455);
  Static.Label->SetColor(0x3C4455);
  PanelBackQuality->hide();

  // Region-size label of blackboard writing.
  PanelBMWidth = new TCanvasPanel(this, "PanelBMWidth", 0, 0, 62, 25);
  PanelBMWidth->setAttribute(Qt::WA_StyledBackground);
  PanelBMWidth->setStyleSheet("#PanelBMWidth { background: yellow; }");
  LabelBMWidth = new TCanvasLabel(PanelBMWidth, "LabelBMWidth", 0, 0, 62, 25, 12, true);
  LabelBMWidth->SetColor(kNavy);
  LabelBMWidth->setAttribute(Qt::WA_TransparentForMouseEvents);
  PanelBMWidth->hide();

  // Countdown overlay.
  ImagePhotoDelayBack = new TCanvasImage(this, "ImagePhotoDelayBack", "ImagePhotoDelayBack", 0, 0, 1920, 260);
  // Disabling does two things: the band is drawn faint with the video showing through, and its
  // presses go on to the palette, where PassesToVideo accepts them.
  ImagePhotoDelayBack->setEnabled(false);
  LabelPhotoDelayMsg = new TCanvasLabel(this, "LabelPhotoDelayMsg", 0, 0, 300, 39, 29, true);
  LabelPhotoDelayMsg->SetColor(kCaptionWhite);
  LabelPhotoDelaySec = new TCanvasLabel(this, "LabelPhotoDelaySec", 0, 0, 156, 172, 133);
  LabelPhotoDelaySec->SetColor(kCaptionWhite);
  // The countdown texts pass presses on to the band under them, and stay
  // enabled: a disabled caption is drawn faint, grey on the band.
  LabelPhotoDelayMsg->setAttribute(Qt::WA_TransparentForMouseEvents);
  LabelPhotoDelaySec->setAttribute(Qt::WA_TransparentForMouseEvents);
  BitBtnPhotoDelayExit = new QPushButton(this);
  BitBtnPhotoDelayExit->setObjectName("BitBtnPhotoDelayExit");
  BitBtnPhotoDelayExit->setGeometry(0, 0, 162, 65);
  BitBtnPhotoDelayExit->setFont(CaptionFont(29, false));
  for (QWidget* w : std::initializer_list<QWidget*>{ImagePhotoDelayBack, LabelPhotoDelayMsg,
                                                     LabelPhotoDelaySec, BitBtnPhotoDelayExit})
    w->hide();

  ImageScanBar = new TCanvasImage(this, "ImageScanBar", "ImageScanBar", 0, 0, 594, kScanBarHeight);
  ImageScanBar->setEnabled(false);
  ImageScanBar->hide();

  PanelVideoFrozen = new TCanvasPanel(this, "PanelVideoFrozen", 0, 0, 150, 35);
  PanelVideoFrozen->setAttribute(Qt::WA_StyledBackground);
  PanelVideoFrozen->setStyleSheet(
      "#PanelVideoFrozen { background: #f5f6f8; border: 1px solid #c3c9d3; border-radius: 6px; }");
  LabelVideoFrozen = new TCanvasLabel(PanelVideoFrozen, "LabelVideoFrozen", 0, 0, 150, 35, 19);
  LabelVideoFrozen->SetColor(kNavy);
  LabelVideoFrozen->setAttribute(Qt::WA_TransparentForMouseEvents);
  PanelVideoFrozen->hide();

  PanelBackCompareSubMax = new TCanvasPanel(this, "PanelBackCompareSubMax", 0, 0, 95, 54);
  ImgCompareSubMax = new TCanvasImage(PanelBackCompareSubMax, "ImgCompareSubMax", "ImgCompareSubMax", 0, 0, 95, 54);
  LabelCompareSubMax = new TCanvasLabel(PanelBackCompareSubMax, "LabelCompareSubMax", 2, 8, 80, 41, 12);
  LabelCompareSubMax->setWordWrap(true);
  LabelCompareSubMax->SetColor(kCaptionWhite);
  PanelBackCompareSubMax->hide();

  PanelBackLogo = new TCanvasPanel(this, "PanelBackLogo", 0, 0, 128, 61);
  ImageLogo = new TCanvasImage(PanelBackLogo, "ImageLogo", "ImageLogo", 0, 12, 128, 37);
  PanelBackLogo->hide();

  // The eraser pictures follow the pointer: they live on the layer that
  // takes no input, so moving them never changes the palette's input region.
  ImageSmallEraser = new TCanvasImage(overlay_, "ImageSmallEraser", "ImageSmallEraser", 0, 0, 55, 55);
  ImageBigEraser = new TCanvasImage(overlay_, "ImageBigEraser", "ImageBigEraser", 0, 0, 73, 134);
  ImageSmallEraser->hide();
  ImageBigEraser->hide();
}

void TFormCanvas::BuildSetupPanel() {
  PanelBackToolSetup = new TCanvasPanel(this, "PanelBackToolSetup", 0, 0, 350, 401);
  QWidget* panel = PanelBackToolSetup;
  ImgToolSetupBack = new TCanvasImage(panel, "ImgToolSetupBack", "ImgToolSetupBack", 0, 0, 350, 401);
  const char* names[4] = {"Brightness", "Contrast", "Saturation", "AutoExposure"};
  const char* captions[4] = {"LabelBrightness", "LabelContrast", "LabelSaturation", "LabelAutoExposure"};
  const int rows[4] = {23, 60, 96, 130};
  for (int i = 0; i < 4; ++i) {
    TSliderRow& s = Sliders[i];
    s.Caption = new TCanvasLabel(panel, captions[i], 17, rows[i], 72, 27, 16, false,
                                 Qt::AlignLeft | Qt::AlignVCenter);
    s.Knob = new TCanvasImage(panel, QString("Img%1Slider").arg(names[i]), "ImgSlider", 145,
                              rows[i] + 2, 19, 19);
    // The track is stacked above its knob and takes the presses on it.
    s.Track = new TCanvasPaintBox(panel, QString("PB%1").arg(names[i]), 105, rows[i], 182, 24);
    TCanvasPaintBox* track = s.Track;
    TCanvasImage* knob = s.Knob;
    // The knob's place is read each time the track is painted, so the coloured part follows the
    // knob whenever the track is repainted. The captured pointers stay good because track and knob
    // are children of the same panel and die with it.
    track->OnPaint = [track, knob](QPainter& p) {
      const int cy = track->height() / 2;
      // A sixth of the track's height, at least 2: a track 24 high gets a bar of 4.
      const qreal thick = std::max(2.0, track->height() / 6.0);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(track->isEnabled() ? "#d5dae2" : "#e6e8ec"));
      p.drawRoundedRect(QRectF(0, cy - thick / 2, track->width(), thick), thick / 2, thick / 2);
      // Both are placed in the panel, so the track's x is taken off to get a length on the track.
      // With the design places the knob's middle gives 145 + 9 - 105 = 49 filled pixels. The width
      // is limited to the track's when drawn.
      const int filled = knob->x() + knob->width() / 2 - track->x();
      if (track->isEnabled() && filled > 0) {
        p.setBrush(QColor("#2f7de1"));
        p.drawRoundedRect(QRectF(0, cy - thick / 2, std::min(filled, track->width()), thick),
                          thick / 2, thick / 2);
      }
    };
    s.Resume = new TCanvasImage(panel, QString("Img%1Resume").arg(names[i]), "ImgResume", 309, rows[i], 24, 24);
    s.ResumeSel = new TCanvasImage(panel, QString("Img%1ResumeSel").arg(names[i]), "ImgResumeSel", 309, rows[i], 24, 24);
    s.ResumeSel->hide();
  }
  Sliders[0].Caption->setText(Ui(LanguageTexts::Brightnes));
  LabelEffect = new TCanvasLabel(panel, "LabelEffect", 17, 179, 72, 27, 16, false, Qt::AlignLeft | Qt::AlignVCenter);
  LabelMode = new TCanvasLabel(panel, "LabelMode", 17, 225, 72, 27, 16, false, Qt::AlignLeft | Qt::AlignVCenter);
  LabelQulity = new TCanvasLabel(panel, "LabelQulity", 17, 236, 72, 27, 16, false, Qt::AlignLeft | Qt::AlignVCenter);
  LabelResolution = new TCanvasLabel(panel, "LabelResolution", 17, 292, 72, 27, 16, false, Qt::AlignLeft | Qt::AlignVCenter);
  Nagative = MakeButton("Nagative", 66, 30, 0, 0, 66, 30, 14, {}, Qt::AlignCenter, "ImgToggle", panel, 110, 176);
  MonoFx = MakeButton("Mono", 66, 30, 0, 0, 66, 30, 14, {}, Qt::AlignCenter, "ImgToggle", panel, 190, 176);
  MirrorFx = MakeButton("Mirror", 66, 30, 0, 0, 66, 30, 14, {}, Qt::AlignCenter, "ImgToggle", panel, 268, 176);
  ImgModeImage = new TCanvasImage(panel, "ImgModeImage", "ImgModeImage", 110, 222, 66, 30);
  ImgModeText = new TCanvasImage(panel, "ImgModeText", "ImgModeText", 190, 222, 66, 30);
  ImgModeDynamic = new TCanvasImage(panel, "ImgModeDynamic", "ImgModeDynamic", 268, 222, 66, 30);
  ImgModeImageSel = new TCanvasImage(panel, "ImgModeImageSel", "ImgModeImageSel", 110, 223, 66, 30);
  ImgModeTextSel = new TCanvasImage(panel, "ImgModeTextSel", "ImgModeTextSel", 190, 223, 66, 30);
  ImgModeDynamicSel = new TCanvasImage(panel, "ImgModeDynamicSel", "ImgModeDynamicSel", 268, 223, 66, 30);
  for (TCanvasImage* m : {ImgModeImageSel, ImgModeTextSel, ImgModeDynamicSel}) m->hide();
  HD = MakeButton("HD", 100, 30, 14, 4, 80, 22, 14, {}, Qt::AlignCenter, "ImgWide", panel, 110, 233);
  FHD = MakeButton("FHD", 100, 30, 14, 4, 80, 22, 14, {}, Qt::AlignCenter, "ImgWide", panel, 233, 233);
  // The stream-mode row is laid out hidden; nothing shows it.
  LabelQulity->hide();
  HD.PanelBack->hide();
  FHD.PanelBack->hide();
  CBoxResolution = new QComboBox(panel);
  CBoxResolution->setObjectName("CBoxResolution");
  CBoxResolution->setGeometry(110, 292, 223, 30);
  CBoxResolution->setFont(CaptionFont(16, true));
  CBoxResolution->setEditable(false);
  CustomDir = MakeButton("CustomDir", 110, 35, 0, 0, 110, 35, 16, {}, Qt::AlignCenter, "ImgButton", panel, 46, 345);
  PictureFormat = MakeButton("PictureFormat", 110, 35, 0, 0, 110, 35, 16, {}, Qt::AlignCenter, "ImgButton", panel, 190, 345);
  panel->hide();
}

void TFormCanvas::FormCreate() {
  // Scaling comes before the layout because the layout derives its places from the scaled sizes of
  // pictures and panels.
  ScaleForm(this);
  // The eraser pictures live on the live layer, a control of the main window
  // made after the window was scaled.
  ScaleWinControl(overlay_);
  const TSize screen = platform::CurrentScreenSize();
  // The palette lies over the window from its top-left corner. Its mouse events are handed to the
  // video panel's handlers without converting the coordinates, which relies on this origin.
  setGeometry(0, 0, screen.cx, screen.cy);
  overlay_->setGeometry(0, 0, screen.cx, screen.cy);
  LayoutPalette();
  // Blackboard writing sizes its region on the video panel's events.
  PanelBMWidth->OnMouseDown = [this](Qt::MouseButton b, Qt::MouseButtons s, int x, int y) {
    // The label moves along with the frame and so gets under the pointer during a drag. Adding its
    // position turns its own coordinates into the palette's: (5, 5) on a label at (169, 100)
    // becomes (174, 105), and the drag goes on undisturbed.
    pointer_->PanelMainMouseDown(b, s, x + PanelBMWidth->x(), y + PanelBMWidth->y());
  };
  PanelBMWidth->OnMouseMove = [this](Qt::MouseButton, Qt::MouseButtons s, int x, int y) {
    pointer_->PanelMainMouseMove(s, x + PanelBMWidth->x(), y + PanelBMWidth->y());
  };
  PanelBMWidth->OnMouseUp = [this](Qt::MouseButton b, Qt::MouseButtons s, int x, int y) {
    pointer_->PanelMainMouseUp(b, s, x + PanelBMWidth->x(), y + PanelBMWidth->y());
  };
  // Touch on the palette and its panels becomes mouse input there; two-finger
  // gestures on them do nothing.
  if (IsWindows10OrLater()) {
    new TouchPointerFilter(this);
    for (QObject* child : children()) {
      auto* panel = qobject_cast<TCanvasPanel*>(child);
      if (panel && panel != PanelBackCompareSubMax && panel != PanelBackQuality)
        new TouchPointerFilter(panel);
    }
  }
  // Watching starts after the layout, so the many moves above queue no mask update; the direct
  // call that follows does the work once.
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child)) Watch(w);
  UpdateInputMask();
}

void TFormCanvas::PlaceAt(TPaletteButton& b, int left, int top) { b.PanelBack->move(left, top); }

// Later steps read places set by earlier ones. The tool bar comes first, since the menu column
// stands on Menu and the exit button of the countdown above Photo. The help and tool-box columns
// start from entries of the menu column, the pen and eraser tools from their buttons in the bar.
void TFormCanvas::LayoutPalette() {
  LayoutToolBar();
  // Never shown; the photo strip starts below its bottom edge.
  PanelBackLogo->hide();
  PlaceLogo();
  LayoutSpotlight();
  LayoutCountdown();
  LayoutScanBar();
  LayoutMenuColumn();
  LayoutHelpColumn();
  LayoutToolboxColumn();
  LayoutPenTool();
  LayoutQualityPanel();
  LayoutEraserTool();
  LayoutSetupPanel();
  if (LayoutPhotoPanel) LayoutPhotoPanel();
  // Negative, as it counts from the palette's bottom edge: with a height of 1080 and the bar's top
  // at 1010 it is -70.
  GridIconBottomOffset = Menu.PanelBack->y() - height();
}

void TFormCanvas::LayoutToolBar() {
  const std::u16string* captions[] = {&LanguageTexts::Menu,     &LanguageTexts::Minimize,
                                      &LanguageTexts::Board,    &LanguageTexts::Select34,
                                      &LanguageTexts::Pen36,    &LanguageTexts::Eraser,
                                      &LanguageTexts::Rotate,   &LanguageTexts::Freeze,
                                      &LanguageTexts::Capture,  &LanguageTexts::ZoomIn,
                                      &LanguageTexts::ZoomOut,  &LanguageTexts::Auto,
                                      &LanguageTexts::Hide,     &LanguageTexts::Expand,
                                      &LanguageTexts::Compare,  &LanguageTexts::SaveAs};
  // Matched with `captions` by position, so a new button needs an entry at the same place in both
  // lists and a higher count in the loop.
  TPaletteButton* bar[] = {&Menu,   &Minilize, &BlackBoard, &Move,    &Note,    &Eraser,
                           &Rotation, &Frozen, &Photo,      &ZoomIn,  &ZoomOut, &AutoFit,
                           &Hide,   &Expand,   &Compare,    &SaveAs};
  for (int i = 0; i < 16; ++i) {
    bar[i]->Label->setText(Ui(*captions[i]));
    SetCaptionGrey(*bar[i]);
  }
  // Without the Board button Minilize wears other pictures, loaded from files in the program
  // folder. If they are missing, the built-in ones remain.
  if (!main_->BlackboardButtonEnabled) {
    Minilize.Img->LoadFromFile(main_->GetExeDir() + "\\" + kMinilizePicture);
    Minilize.ImgSel->LoadFromFile(main_->GetExeDir() + "\\" + kMinilizeSelPicture);
  }
  PlaceToolBar();
  // Hide is left out of this list on purpose of its place: PlaceToolBar puts it exactly where
  // Expand is, so only one of the two should be visible.
  for (TPaletteButton* b : {&Menu, &Minilize, &Rotation, &Frozen, &Photo, &ZoomIn, &ZoomOut,
                            &AutoFit, &Expand, &Compare, &SaveAs, &BlackBoard, &Move, &Note, &Eraser})
    b->PanelBack->show();
  // Comes after the loop, which has just shown the button together with the others.
  if (!main_->BlackboardButtonEnabled) BlackBoard.PanelBack->hide();
}

// Three groups share one row: the left one starts at the edge, the middle one is centred and the
// right one ends at the other edge. Panels take the size of their pictures first, because the
// widths summed up below are the panels'.
void TFormCanvas::PlaceToolBar() {
  TPaletteButton* bar[] = {&Menu,   &Minilize, &BlackBoard, &Move,    &Note,    &Eraser,
                           &Rotation, &Frozen, &Photo,      &ZoomIn,  &ZoomOut, &AutoFit,
                           &Hide,   &Expand,   &Compare,    &SaveAs};
  const int top = height() - Menu.Img->height() - kBarGap;
  for (TPaletteButton* b : bar) {
    b->PanelBack->resize(b->Img->size());
    b->PanelBack->move(b->PanelBack->x(), top);
  }
  PlaceAt(Menu, kBarGap, top);
  // QRect::right() is the last column inside, so + 1 puts the next button edge to edge with this
  // one. The Board button keeps its slot even when it is hidden.
  PlaceAt(Minilize, Menu.PanelBack->geometry().right() + 1, top);
  PlaceAt(BlackBoard, Minilize.PanelBack->geometry().right() + 1, top);
  TPaletteButton* centre[] = {&Move, &Note, &Eraser, &Rotation, &Frozen, &Photo, &ZoomIn, &ZoomOut, &AutoFit};
  int sum = 0;
  for (TPaletteButton* b : centre) sum += b->PanelBack->width();
  // With a width of 1920 and nine buttons of 70 the group starts at (1920 - 630 - 5) / 2 = 642.
  // The 5 is the extra gap before ZoomIn, which belongs to the group's width.
  const int m = (width() - sum - kBarGap) / 2;
  int x = m;
  for (TPaletteButton* b : centre) {
    if (b == &ZoomIn) x += kBarGap;
    PlaceAt(*b, x, top);
    x += b->PanelBack->width();
  }
  // Laid out from the right: 1920 - 70 - 105 - 104 = 1641 for Expand, after which Compare and
  // SaveAs follow and end exactly at the edge.
  const int o = width() - Expand.PanelBack->width() - Compare.PanelBack->width() - SaveAs.PanelBack->width();
  PlaceAt(Expand, o, top);
  PlaceAt(Hide, o, top);
  PlaceAt(Compare, o + Expand.PanelBack->width(), top);
  PlaceAt(SaveAs, Compare.PanelBack->x() + Compare.PanelBack->width(), top);
}

void TFormCanvas::PlaceLogo() { PanelBackLogo->move(width() - ImageLogo->width(), 0); }

void TFormCanvas::LayoutSpotlight() {
  const int s = ScaleValue(kSpotlightSide);
  // A centred square: on 1920 x 1080 with a side of 540 it runs from 690 to 1230 across and from
  // 270 to 810 down.
  const TRect r{(width() - s) / 2, (height() - s) / 2, (width() - s) / 2 + s, (height() - s) / 2 + s};
  // The pointer is loaded once into a local, so the test and the call use the same value even if
  // another thread changes it in between. Both kinds of frame thread are told, and a missing one
  // is skipped.
  if (UsbMainCamFrameThread* t = usbMainCamFrameThread.load()) t->SetSpotlightRect(r);
  if (auto* t = dynamic_cast<TFrameThread*>(main_->Thread(trWifiFrame))) t->SetSpotlightRect(r);
}

void TFormCanvas::LayoutCountdown() {
  BitBtnPhotoDelayExit->setText(Ui(LanguageTexts::Exit82));
  LabelPhotoDelayMsg->setText(Ui(LanguageTexts::ShootCountdown));
  PlaceCountdown();
}

// Measured on the video panel, since the band lies across the video. PlaceToolBar must have run,
// as the exit button stands above the Photo button.
void TFormCanvas::PlaceCountdown() {
  const int pw = main_->PanelMain->width(), ph = main_->PanelMain->height();
  const int bandH = ImagePhotoDelayBack->height();
  const int t = (ph - bandH) / 2;
  ImagePhotoDelayBack->setGeometry(0, t, pw, bandH);
  // The two texts are centred as one block: in a band of 260 the heights 39 and 172 leave 49, so
  // the message starts 24 below the band's top and the seconds follow directly under it.
  LabelPhotoDelayMsg->move((pw - LabelPhotoDelayMsg->width()) / 2,
                           t + (bandH - LabelPhotoDelayMsg->height() - LabelPhotoDelaySec->height()) / 2);
  LabelPhotoDelaySec->move((pw - LabelPhotoDelaySec->width()) / 2,
                           LabelPhotoDelayMsg->y() + LabelPhotoDelayMsg->height());
  BitBtnPhotoDelayExit->move((pw - BitBtnPhotoDelayExit->width()) / 2,
                             Photo.PanelBack->y() - BitBtnPhotoDelayExit->height() - kPopupGap);
}

void TFormCanvas::LayoutScanBar() {
  const double fx = GetScaleX(), fy = GetScaleY();
  // Each axis has its own factor, so the box need not stay square on a screen of another shape.
  ScanBoxLeft = static_cast<int>(fx * kScanBoxLeft);
  ScanBoxTop = static_cast<int>(fy * kScanBoxTop);
  ScanBoxWidth = static_cast<int>(fx * kScanBoxSide);
  ScanBoxHeight = static_cast<int>(fy * kScanBoxSide);
  // Rounds the width down to a multiple of 4: 594 becomes 592. The bar below takes the rounded
  // width, so it ends where the box ends.
  ScanBoxWidth -= ScanBoxWidth % 4;
  // Only the column and the size are set here. The bar's height on the screen depends on how far
  // the scan has run, so its present y is kept.
  ImageScanBar->setGeometry(ScanBoxLeft, ImageScanBar->y(), ScanBoxWidth, kScanBarHeight);
}

void TFormCanvas::LayoutMenuColumn() {
  const std::pair<TPaletteButton*, const std::u16string*> captions[] = {
      {&Help, &LanguageTexts::Help},
      {&Setup, &LanguageTexts::Setup},
      {&ToolBox, &LanguageTexts::Toolbox},
      {&Record, &LanguageTexts::ScreenRec},
      {&Exit, &LanguageTexts::Exit149}};
  for (auto& [b, text] : captions) {
    b->Label->setText(Ui(*text));
    SetCaptionGrey(*b);
  }
  PlaceMenuColumn();
  // Without Help, Setup is the top entry of the column and gets other pictures from the program
  // folder. ShowMenuColumn hides Help under the same condition.
  if (!main_->HelpButtonEnabled) {
    Setup.Img->LoadFromFile(main_->GetExeDir() + "\\" + kSetupPicture);
    Setup.ImgSel->LoadFromFile(main_->GetExeDir() + "\\" + kSetupSelPicture);
  }
}

// The column is built upwards from the Menu button: first the arrow, then each entry on top of the
// one before. With Menu at y 1010 the arrow is at 981, Exit at 896, Record at 811, ToolBox at 726,
// Setup at 641 and Help at 556.
void TFormCanvas::PlaceMenuColumn() {
  const int left = Menu.PanelBack->x();
  MenuArrow.PanelBack->resize(MenuArrow.Img->size());
  MenuArrow.PanelBack->move(left, Menu.PanelBack->y() - MenuArrow.PanelBack->height());
  int below = MenuArrow.PanelBack->y();
  for (TPaletteButton* b : {&Exit, &Record, &ToolBox, &Setup, &Help}) {
    b->PanelBack->resize(b->Img->size());
    b->PanelBack->move(left, below - b->PanelBack->height());
    below = b->PanelBack->y();
  }
}

void TFormCanvas::LayoutHelpColumn() {
  FeedBack.Label->setText(Ui(LanguageTexts::Feedback));
  About.Label->setText(Ui(LanguageTexts::About));
  Manual.Label->setText(Ui(LanguageTexts::Manual));
  for (TPaletteButton* b : {&FeedBack, &About, &Manual}) SetCaptionGrey(*b);
  PlaceHelpColumn();
}

// The arrow stands to the right of Help at half its height, and About beside the arrow. FeedBack
// goes above About and Manual below it, so the column of three is centred on the Help entry.
void TFormCanvas::PlaceHelpColumn() {
  const QRect help = Help.PanelBack->geometry();
  HelpArrow.PanelBack->resize(HelpArrow.Img->size());
  HelpArrow.PanelBack->move(help.x() + help.width(),
                            help.y() + help.height() / 2 - HelpArrow.PanelBack->height() / 2);
  const int left = HelpArrow.PanelBack->x() + HelpArrow.PanelBack->width();
  for (TPaletteButton* b : {&FeedBack, &About, &Manual}) b->PanelBack->resize(b->Img->size());
  About.PanelBack->move(left, HelpArrow.PanelBack->y());
  FeedBack.PanelBack->move(left, About.PanelBack->y() - FeedBack.PanelBack->height());
  Manual.PanelBack->move(left, About.PanelBack->y() + About.PanelBack->height());
}

void TFormCanvas::LayoutToolboxColumn() {
  // Ocr has no place in the column: it is hidden here, and neither PlaceToolboxColumn nor
  // ShowToolboxColumn touches it.
  Ocr.Label->hide();
  Ocr.PanelBack->hide();
  Ocr.Img->hide();
  Scan.Label->setText(Ui(LanguageTexts::QrScan));
  SpotLight.Label->setText(Ui(LanguageTexts::Spotlight));
  PhotoDelay.Label->setText(Ui(LanguageTexts::DelayCapt));
  SubCam.Label->setText(Ui(LanguageTexts::SubCamera));
  for (TPaletteButton* b : {&Scan, &SpotLight, &PhotoDelay, &SubCam}) SetCaptionGrey(*b);
  PlaceToolboxColumn();
}

// Four entries have no middle one, so they are split at the arrow's centre line. With ToolBox at y
// 726 and 85 high that line is 768: SpotLight goes to 683 and Scan to 598, PhotoDelay to 768 and
// SubCam to 853.
void TFormCanvas::PlaceToolboxColumn() {
  const QRect tb = ToolBox.PanelBack->geometry();
  ToolBoxArrow.PanelBack->resize(ToolBoxArrow.Img->size());
  ToolBoxArrow.PanelBack->move(tb.x() + tb.width(),
                               tb.y() + tb.height() / 2 - ToolBoxArrow.PanelBack->height() / 2);
  const int left = ToolBoxArrow.PanelBack->x() + ToolBoxArrow.PanelBack->width();
  for (TPaletteButton* b : {&Scan, &SpotLight, &PhotoDelay, &SubCam}) b->PanelBack->resize(b->Img->size());
  const int mid = ToolBoxArrow.PanelBack->y() + ToolBoxArrow.PanelBack->height() / 2;
  SpotLight.PanelBack->move(left, mid - SpotLight.PanelBack->height());
  Scan.PanelBack->move(left, SpotLight.PanelBack->y() - Scan.PanelBack->height());
  PhotoDelay.PanelBack->move(left, mid);
  SubCam.PanelBack->move(left, PhotoDelay.PanelBack->y() + PhotoDelay.PanelBack->height());
}

void TFormCanvas::LayoutPenTool() {
  PlacePenTool();
  ImgPenColorMark->hide();
  ImgPenWidthMark->hide();
}

void TFormCanvas::PlacePenTool() {
  // Runs again at every change of screen, so the old cells are dropped first; otherwise the new
  // ones would only be added behind them.
  PenColorCells.clear();
  PenWidthCells.clear();
  PenWidthCentres.clear();
  // The loop variable is a copy. ScaleRect changes its argument in place, and the design
  // rectangles must keep their values for the next screen.
  for (TRect r : PenColorCellRects) {
    ScaleRect(&r);
    PenColorCells.push_back(r);
  }
  for (TRect r : PenWidthCellRects) {
    ScaleRect(&r);
    PenWidthCells.push_back(r);
  }
  for (TPoint p : PenWidthCellCentres) {
    ScalePoint(&p);
    PenWidthCentres.push_back(p);
  }
  // Centred over the Note button and kPopupGap above it. The half widths are taken from the scaled
  // sizes, so this has to follow both scaling and the tool bar's placing.
  const QRect note = Note.PanelBack->geometry();
  PanelBackNoteTool->move(note.x() + note.width() / 2 - PanelBackNoteTool->width() / 2,
                          note.y() - PanelBackNoteTool->height() - kPopupGap);
}

void TFormCanvas::LayoutQualityPanel() {
  PlaceQualityPanel();
  Dynamic.Label->setText(Ui(LanguageTexts::Dynamic));
  Static.Label->setText(Ui(LanguageTexts::Static));
}

void TFormCanvas::PlaceQualityPanel() { PanelBackQuality->resize(ImgBackQuality->size()); }

void TFormCanvas::LayoutEraserTool() { PlaceEraserTool(); }

void TFormCanvas::PlaceEraserTool() {
  EraserCells.clear();
  for (TRect r : EraserCellRects) {
    ScaleRect(&r);
    EraserCells.push_back(r);
  }
  // Copied before scaling for the same reason as the cells: scaling an already scaled rectangle
  // would multiply the factors.
  ClearSliderHome = ClearSliderHomeRect;
  ClearSliderEnd = ClearSliderEndRect;
  ScaleRect(&ClearSliderHome);
  ScaleRect(&ClearSliderEnd);
  const QRect er = Eraser.PanelBack->geometry();
  PanelBackEraserTool->move(er.x() + er.width() / 2 - PanelBackEraserTool->width() / 2,
                            er.y() - PanelBackEraserTool->height() - kPopupGap);
}

void TFormCanvas::LayoutSetupPanel() {
  Sliders[0].Caption->setText(Ui(LanguageTexts::Brightnes));
  Sliders[1].Caption->setText(Ui(LanguageTexts::Contrast));
  Sliders[2].Caption->setText(Ui(LanguageTexts::Saturation));
  Sliders[3].Caption->setText(Ui(LanguageTexts::AE));
  LabelEffect->setText(Ui(LanguageTexts::Effect));
  LabelMode->setText(Ui(LanguageTexts::Mode));
  LabelQulity->setText(Ui(LanguageTexts::Quality));
  LabelResolution->setText(Ui(LanguageTexts::Pixel));
  Nagative.Label->setText(Ui(LanguageTexts::Nagative));
  MonoFx.Label->setText(Ui(LanguageTexts::Mono));
  MirrorFx.Label->setText(Ui(LanguageTexts::Mirror));
  HD.Label->setText(Ui(LanguageTexts::Clear64));
  FHD.Label->setText(Ui(LanguageTexts::SuperClear));
  CustomDir.Label->setText(Ui(LanguageTexts::Directory));
  PictureFormat.Label->setText(Ui(LanguageTexts::Format));
  ZoomIn.Label->setText(Ui(LanguageTexts::ZoomIn));
  ZoomOut.Label->setText(Ui(LanguageTexts::ZoomOut));
  AutoFit.Label->setText(Ui(LanguageTexts::Auto));
  PlaceSetupPanel();
  BitBtnPhotoDelayExit->setStyleSheet(
      "QPushButton { color: #000001; background: #f5f6f8; border: 1px solid #c3c9d3; border-radius: 8px; }"
      "QPushButton:pressed { background: #dfe3ea; }");
}

// A style sheet holds its lengths as text, which scaling the control does not reach, so it is
// built anew for each screen. %5 stands in it twice and sets both the width and the height of the
// arrow.
void TFormCanvas::PlaceSetupPanel() {
  // Its own face: the main window's dark background would otherwise reach
  // the list and leave its dark text unreadable.
  CBoxResolution->setStyleSheet(
      QStringLiteral("QComboBox { background: #ffffff; color: #3c4455; border: %1px solid #c3c9d3;"
                     " border-radius: %2px; padding-left: %3px; }"
                     "QComboBox::drop-down { background: transparent; border: none; width: %4px; }"
                     "QComboBox::down-arrow { image: url(:/palette/ComboArrow.svg);"
                     " width: %5px; height: %5px; }"
                     "QComboBox QAbstractItemView { background: #ffffff; color: #3c4455;"
                     " selection-background-color: #2f7de1; selection-color: #ffffff; }")
          .arg(ScaleValue(1))
          .arg(ScaleValue(6))
          .arg(ScaleValue(8))
          .arg(ScaleValue(28))
          .arg(ScaleValue(16)));
  // The panel is cut to the height of its background picture before it is centred, since the
  // centring uses that height.
  PanelBackToolSetup->resize(PanelBackToolSetup->width(), ImgToolSetupBack->height());
  PanelBackToolSetup->move(width() / 2 - PanelBackToolSetup->width() / 2,
                           height() / 2 - PanelBackToolSetup->height() / 2);
}

void TFormCanvas::ScreenChanged() {
  // The main window has put every control back to its design geometry and
  // scaled it for the new screen; the places follow from the sizes, in the
  // order of the first layout. Captions, choices and what is shown stay.
  const TSize screen = platform::CurrentScreenSize();
  // The geometry comes first: the placing steps below read width() and height() of the palette.
  setGeometry(0, 0, screen.cx, screen.cy);
  overlay_->setGeometry(0, 0, screen.cx, screen.cy);
  PlaceToolBar();
  PlaceLogo();
  LayoutSpotlight();
  PlaceCountdown();
  LayoutScanBar();
  // On a smaller screen the bar may already be past the new box's lower end; it then starts again
  // at the top.
  if (ScanBarOffset >= ScanBoxHeight) ScanBarOffset = 0;
  ImageScanBar->move(ScanBoxLeft, ScanBoxTop + ScanBarOffset);
  PlaceMenuColumn();
  PlaceHelpColumn();
  PlaceToolboxColumn();
  PlacePenTool();
  PlaceQualityPanel();
  PlaceEraserTool();
  PlaceSetupPanel();
  if (LayoutPhotoPanel) LayoutPhotoPanel();
  GridIconBottomOffset = Menu.PanelBack->y() - height();
  // What is open keeps its marks, knobs and place.
  if (PanelBackNoteTool->isVisibleTo(this)) {
    MarkPenColor();
    MarkPenWidth();
  }
  // isVisibleTo(this) tells whether the panel would be seen if the palette were, so an open panel
  // is brought up to date even while the whole window is hidden.
  if (PanelBackEraserTool->isVisibleTo(this)) {
    MarkEraser();
    ImgEraserSlider->move(ClearSliderHome.Left, ClearSliderHome.Top);
  }
  if (PanelBackToolSetup->isVisibleTo(this)) RefreshSetupPanel();
  if (PanelBackQuality->isVisibleTo(this)) ShowQualityPanel();
  if (PanelVideoFrozen->isVisibleTo(this)) {
    const QWidget* panel = main_->PanelMain;
    PanelVideoFrozen->move(panel->width() / 2 - PanelVideoFrozen->width() / 2,
                           panel->height() / 2 - PanelVideoFrozen->height() / 2);
  }
  // Its place followed a photo of the strip, which has moved.
  PanelBackCompareSubMax->hide();
  UpdateInputMask();
}

// --- input region -------------------------------------------------------------------------

void TFormCanvas::Watch(QWidget* w) {
  w->installEventFilter(this);
  watched_.push_back(w);
  // A control's parts too: the palette draws them and masks to them.
  std::function<void(QWidget*)> watchParts = [&](QWidget* parent) {
    for (QObject* child : parent->children())
      if (auto* c = qobject_cast<QWidget*>(child)) {
        // Separate windows, such as a list that drops down, and Qt's own inner widgets are no part
        // of what the palette draws or masks.
        if (c->isWindow() || c->objectName().startsWith("qt_")) continue;
        c->installEventFilter(this);
        watchParts(c);
      }
  };
  watchParts(w);
}

// Listens only: the event goes on to its receiver through the base class. Showing, hiding, moving
// and resizing can change both mask and look; enabling, fonts and stacking change the look alone.
// The casts hold because Watch installs the filter on widgets and nothing else.
bool TFormCanvas::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
      if (watched != this) {
        ScheduleMask();
        LookChanged(static_cast<QWidget*>(watched));
      }
      break;
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::ZOrderChange:
      if (watched != this) LookChanged(static_cast<QWidget*>(watched));
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// --- the controls' picture --------------------------------------------------------------------

namespace {

// Controls the palette can draw from its picture: pictures, captions and
// plain panels, all the way down.
bool DrawnByPalette(QWidget* w) {
  const bool plainPanel = qobject_cast<TCanvasPanel*>(w) && !qobject_cast<TCanvasPaintBox*>(w) &&
                          !w->testAttribute(Qt::WA_StyledBackground);
  if (!plainPanel && !qobject_cast<TCanvasImage*>(w) && !qobject_cast<TCanvasLabel*>(w)) return false;
  for (QObject* child : w->children()) {
    auto* c = qobject_cast<QWidget*>(child);
    if (c && !c->isWindow() && !DrawnByPalette(c)) return false;
  }
  return true;
}

// Draws a control and its visible parts at `at` (palette pixels), clipped
// as Qt clips them: to their boxes and masks, inside `clip`.
void DrawControl(QPainter& p, QWidget* w, QPoint at, const QRegion& clip) {
  // An empty mask() means that none is set, so the whole box counts.
  const QRegion own = w->mask().isEmpty() ? QRegion(w->rect()) : w->mask();
  // Handed on to the children as their clip, which keeps a part from showing outside its parent
  // even when it is placed beyond the edge.
  const QRegion region = clip & own.translated(at);
  if (region.isEmpty()) return;
  p.setClipRegion(region);
  if (auto* image = qobject_cast<TCanvasImage*>(w)) {
    // Rendered() does not know about the disabled state, so the fading is added here. A label's
    // Caption() is drawn faint already and must not be faded twice.
    p.setOpacity(w->isEnabled() ? 1.0 : kDisabledOpacity);
    p.drawImage(at, image->Rendered());
    p.setOpacity(1.0);
  } else if (auto* label = qobject_cast<TCanvasLabel*>(w)) {
    p.drawImage(at, label->Caption());
  }
  for (QObject* child : w->children()) {
    auto* c = qobject_cast<QWidget*>(child);
    // isHidden() asks for the part's own setting. Its parents are known to be shown, since the
    // drawing came down through them.
    if (c && !c->isWindow() && !c->isHidden()) DrawControl(p, c, at + c->pos(), region);
  }
}

}  // namespace

// From here on the chosen controls exist for Qt only as geometry and mouse targets; their looks
// come from look_. Controls that are not chosen keep their own paint events.
void TFormCanvas::DrawControlsFromPicture() {
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || !DrawnByPalette(w)) continue;
    // An empty rectangle means not yet in the picture; RefreshLook records the real place when it
    // draws the control.
    drawnAt_[w] = QRect();
    // Qt paints none of it; the palette's own painting shows it.
    w->setUpdatesEnabled(false);
  }
  lookStale_ = rect();
  update();
}

// The change may come from a caption deep inside a panel, but places are recorded for the
// palette's direct children, so the search climbs to that level first. A control that is not below
// the palette ends with null and is ignored.
void TFormCanvas::LookChanged(QWidget* control) {
  QWidget* top = control;
  while (top && top->parentWidget() != this) top = top->parentWidget();
  if (!top) return;
  const auto drawn = drawnAt_.find(top);
  if (drawn == drawnAt_.end()) return;  // it paints itself
  // Both the place last drawn and the present one are stale: a moved control has to vanish from
  // the first and appear at the second. The recorded place changes only in RefreshLook, so several
  // moves between two paints still wipe the right spot. A control hidden then and now leaves
  // nothing to do.
  const QRect now = top->isVisibleTo(this) ? top->geometry() : QRect();
  const QRegion stale = QRegion(drawn->second) | now;
  if (stale.isEmpty()) return;
  lookStale_ |= stale;
  update(stale);
}

// Brings look_ up to date, but only within the stale area, so a repaint caused by a new video
// frame alone costs no drawing of controls.
void TFormCanvas::RefreshLook() {
  const qreal dpr = devicePixelRatioF();
  const QSize want = (QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1));
  // A new size or pixel ratio gives an empty image, and then everything has to be drawn.
  if (look_.size() != want) {
    look_ = QImage(want, QImage::Format_ARGB32_Premultiplied);
    look_.setDevicePixelRatio(dpr);
    lookStale_ = rect();
  }
  if (lookStale_.isEmpty()) return;
  const QRegion stale = lookStale_;
  lookStale_ = QRegion();
  QPainter p(&look_);
  // Source mode is needed to empty the area; blending transparent colour over the old look would
  // leave it standing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : stale) p.fillRect(r, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // In stacking order, as Qt would paint them.
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    const auto drawn = w ? drawnAt_.find(w) : drawnAt_.end();
    if (drawn == drawnAt_.end()) continue;
    // The place is recorded for each control, drawn or not, as it is what the next LookChanged
    // compares with. The clip to the stale area lets overlapping neighbours be redrawn where they
    // were wiped and nowhere else.
    drawn->second = w->isVisibleTo(this) ? w->geometry() : QRect();
    if (!drawn->second.isEmpty()) DrawControl(p, w, w->pos(), stale);
  }
}

void TFormCanvas::paintEvent(QPaintEvent* event) {
  RefreshLook();
  QPainter p(this);
  DrawRegion(p, look_.devicePixelRatio(), look_, event->region(), event->region());
}

// Opening the menu shows six panels and sends a run of events; the flag makes one queued update
// out of them. It runs when control is back in the event loop, with all the changes made, and is
// dropped if the palette is deleted before.
void TFormCanvas::ScheduleMask() {
  if (maskPending_) return;
  maskPending_ = true;
  QMetaObject::invokeMethod(this, [this] { UpdateInputMask(); }, Qt::QueuedConnection);
}

namespace {

// Gives the pixels of w that should take the mouse, in w's own coordinates. A hidden control has
// none. A picture answers with its opaque pixels, a plain panel with what its parts add up to.
QRegion RegionOf(QWidget* w, QWidget* top) {
  if (!w->isVisibleTo(top)) return {};
  if (auto* image = qobject_cast<TCanvasImage*>(w)) return image->OpaqueRegion();
  QRegion region;
  // These kinds fill their whole box or want presses anywhere in it. A caption counts only when it
  // lies directly on the palette, as the countdown texts do; inside a button the picture below it
  // already gives the shape.
  const bool face = w->testAttribute(Qt::WA_StyledBackground) || qobject_cast<QComboBox*>(w) ||
                    qobject_cast<QPushButton*>(w) || qobject_cast<TCanvasPaintBox*>(w) ||
                    (qobject_cast<TCanvasLabel*>(w) && w->parentWidget() == top);
  if (face) region = QRegion(w->rect());
  // The box covers everything inside it, so the inner parts have nothing to add.
  if (qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w)) return region;
  for (QObject* child : w->children()) {
    auto* c = qobject_cast<QWidget*>(child);
    if (!c || c->isWindow() || c->objectName().startsWith("qt_")) continue;
    // A part's region starts at its own corner and is shifted to its place in the parent; repeated
    // at each level, this ends in the coordinates of the first control asked.
    region |= RegionOf(c, top).translated(c->pos());
  }
  return region;
}

}  // namespace

void TFormCanvas::UpdateInputMask() {
  maskPending_ = false;
  // Each control is masked to its own opaque pixels and the palette to the
  // boxes of its controls: Qt clips every child's painting to its parent's
  // mask, and the palette repaints with every video frame, so one detailed
  // mask over the whole palette would be intersected again for each child.
  // A press on a control's see-through pixel inside its box reaches the
  // palette itself, whose mouse events are the video panel's.
  QRegion input, boxes;
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || !w->isVisibleTo(this)) continue;
    const QRegion own = RegionOf(w, this);
    // No opaque pixel, no contribution. Setting an empty region as a mask would also mean the
    // opposite, namely no mask.
    if (own.isEmpty()) continue;
    // The palette's picture is drawn to the same masks.
    if (own == QRegion(w->rect())) {
      if (!w->mask().isEmpty()) {
        w->clearMask();
        LookChanged(w);
      }
    } else if (own != w->mask()) {
      w->setMask(own);
      LookChanged(w);
    }
    input |= own.translated(w->pos());
    boxes |= own.boundingRect().translated(w->pos());
  }
  input_ = input;
  // An empty region would mean no mask at all; one corner pixel passes its
  // presses on to the video like any other see-through pixel.
  if (boxes.isEmpty()) boxes = QRegion(0, 0, 1, 1);
  // Most calls end here unchanged in outline, without another setMask and the repaint it brings.
  if (boxes == mask()) return;
  // Before the first mask the palette covered its whole rectangle, and mask() is empty then, so
  // the rectangle stands in for it.
  const QRegion givenUp = (mask().isEmpty() ? QRegion(rect()) : mask()) - boxes;
  setMask(boxes);
  // Qt repaints what a shrinking mask gives up only as the main window's own
  // background, which the opaque video panel takes out of that repaint: what
  // lies under the palette is asked itself. Else a closed column stays on the
  // screen in the margins, where the frame thread repaints nothing while only
  // the picture changes.
  RepaintUnder(givenUp);
}

void TFormCanvas::RepaintUnder(const QRegion& region) {
  QWidget* parent = parentWidget();
  if (region.isEmpty() || !parent) return;
  // From the palette's coordinates to the parent's, then in the loop to those of each sibling, cut
  // to its box.
  const QRegion area = region.translated(pos());
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == this) break;  // the rest lie above the palette
    if (!w || w->isWindow() || !w->isVisible()) continue;
    const QRegion part = area.translated(-w->pos()) & w->rect();
    if (!part.isEmpty()) w->update(part);
  }
}

// --- the palette's own mouse events go to the video panel's handlers --------------------------

bool TFormCanvas::PassesToVideo(QWidget* child) const {
  return !child || child == ImagePhotoDelayBack || child == ImageScanBar ||
         child == LabelPhotoDelayMsg || child == LabelPhotoDelaySec;
}

void TFormCanvas::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // A press on a disabled control inside a panel is lost, as on its panel;
  // the disabled countdown band and scan bar count as the palette itself.
  if (!PassesToVideo(childAt(p))) {
    mouseTarget_ = nullptr;
    return;
  }
  // Remembers that the press was taken here. Moves and the release are handed on only with this
  // set, so the video panel's handlers get complete sequences and never a release without its
  // press.
  mouseTarget_ = this;
  pointer_->PanelMainMouseDown(e->button(), e->buttons(), p.x(), p.y());
}

void TFormCanvas::mouseMoveEvent(QMouseEvent* e) {
  // Also drops moves with no button down and drags that began on a disabled control.
  if (mouseTarget_ != this) return;
  const QPoint p = e->position().toPoint();
  pointer_->PanelMainMouseMove(e->buttons(), p.x(), p.y());
}

void TFormCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (mouseTarget_ != this) return;
  // Kept while another button is still held, so that its release is handed on as well.
  if (e->buttons() == Qt::NoButton) mouseTarget_ = nullptr;
  const QPoint p = e->position().toPoint();
  pointer_->PanelMainMouseUp(e->button(), e->buttons(), p.x(), p.y());
}

// --- shared looks -------------------------------------------------------------------------------

void TFormCanvas::SetCaptionGrey(TPaletteButton& b) {
  if (b.Label) b.Label->SetColor(kCaptionGrey);
}

void TFormCanvas::SetCaptionWhite(TPaletteButton& b) {
  if (b.Label) b.Label->SetColor(kCaptionWhite);
}

// Used for more than the moment of a press: an open column or a chosen tool keeps this look until
// it is switched off. The pressed picture lies over the normal one, which is never hidden.
void TFormCanvas::ShowPressed(TPaletteButton& b, bool pressed) {
  if (b.ImgSel) b.ImgSel->setVisible(pressed);
  if (pressed) SetCaptionWhite(b);
  else SetCaptionGrey(b);
}

// Gives a button the look of being held and one click handler. With pictureLook false the
// picture's own press handlers are left as they are, and only the caption gets the look. The
// button is captured by address, so it must be a lasting member and not a local copy.
void TFormCanvas::WireSharedPressLook(TPaletteButton& b, TNotifyEvent click, bool pictureLook) {
  TPaletteButton* button = &b;
  if (pictureLook) {
    b.Img->OnMouseDown = [this, button](Qt::MouseButton, Qt::MouseButtons shift, int, int) {
      if (shift & Qt::LeftButton) ShowPressed(*button, true);
    };
    b.Img->OnMouseUp = [this, button](Qt::MouseButton, Qt::MouseButtons, int, int) {
      ShowPressed(*button, false);
    };
  }
  b.Label->OnMouseDown = [this, button](Qt::MouseButton, Qt::MouseButtons shift, int, int) {
    if (shift & Qt::LeftButton) ShowPressed(*button, true);
  };
  // The release runs before OnClick, so the look is back to normal when the click handler starts
  // and the handler can set the look it wants to stay.
  b.Label->OnMouseUp = [this, button](Qt::MouseButton, Qt::MouseButtons, int, int) {
    ShowPressed(*button, false);
  };
  // All three parts take the click: while a column is open its button shows the pressed picture,
  // and a second press lands on that.
  b.Img->OnClick = click;
  b.ImgSel->OnClick = click;
  b.Label->OnClick = click;
}

// --- columns and pop-ups ---------------------------------------------------------------------------

void TFormCanvas::ShowMenuColumn() {
  // Entries may still wear the pressed look from the last time; the column opens with none marked.
  for (TPaletteButton* b : {&Help, &Setup, &ToolBox, &Record, &Exit}) b->ImgSel->hide();
  for (TPaletteButton* b : {&Help, &Setup, &ToolBox, &Record, &Exit, &MenuArrow}) b->PanelBack->show();
  // Has to follow the loop, which shows Help with the rest.
  if (!main_->HelpButtonEnabled) Help.PanelBack->hide();
  ShowPressed(Menu, true);
}

// Leaves the help and tool-box columns as they are; CloseAllPopups hides those through
// HideSubMenus first.
void TFormCanvas::HideMenuColumn() {
  for (TPaletteButton* b : {&Help, &Setup, &ToolBox, &Record, &Exit, &MenuArrow}) b->PanelBack->hide();
  ShowPressed(Menu, false);
}

void TFormCanvas::HideSubMenus() {
  HideHelpColumn();
  HideToolboxColumn();
}

void TFormCanvas::ShowHelpColumn() {
  for (TPaletteButton* b : {&FeedBack, &About, &Manual}) b->ImgSel->hide();
  for (TPaletteButton* b : {&FeedBack, &About, &Manual, &HelpArrow}) b->PanelBack->show();
  ShowPressed(Help, true);
}

void TFormCanvas::HideHelpColumn() {
  for (TPaletteButton* b : {&FeedBack, &About, &Manual, &HelpArrow}) b->PanelBack->hide();
  ShowPressed(Help, false);
}

void TFormCanvas::ShowToolboxColumn() {
  for (TPaletteButton* b : {&Scan, &SpotLight, &PhotoDelay, &SubCam}) b->ImgSel->hide();
  // Marks the tool that is running. Scanning is asked first, and the spotlight only when no scan
  // runs and there is a frame thread to ask.
  if (scanning_) Scan.ImgSel->show();
  else if (main_->ActiveFrameThread && main_->ActiveFrameThread->IsSpotlight()) SpotLight.ImgSel->show();
  for (TPaletteButton* b : {&Scan, &SpotLight, &PhotoDelay, &ToolBoxArrow, &SubCam}) b->PanelBack->show();
  ShowPressed(ToolBox, true);
}

void TFormCanvas::HideToolboxColumn() {
  for (TPaletteButton* b : {&Scan, &SpotLight, &PhotoDelay, &ToolBoxArrow, &SubCam}) b->PanelBack->hide();
  ShowPressed(ToolBox, false);
}

void TFormCanvas::OpenSubMenu(int index) {
  if (index == 0) ShowHelpColumn();
  else if (index == 1) ShowToolboxColumn();
}

void TFormCanvas::RequestRepaint() {
  if (main_->ActiveFrameThread) main_->ActiveFrameThread->RequestRepaint();
}

// One repaint is requested at the end, when everything is closed, rather than one for each pop-up.
void TFormCanvas::CloseAllPopups() {
  HideSubMenus();
  HideMenuColumn();
  HidePenTool();
  HideEraserTool();
  HideSetupPanel();
  HideQualityPanel();
  RequestRepaint();
}

bool TFormCanvas::AnyPopupVisible() const {
  return Help.PanelBack->isVisibleTo(this) || PanelBackNoteTool->isVisibleTo(this) ||
         PanelBackEraserTool->isVisibleTo(this) || PanelBackToolSetup->isVisibleTo(this) ||
         PanelBackQuality->isVisibleTo(this);
}

void TFormCanvas::ClearToolMarks() {
  for (TPaletteButton* b : {&Move, &Note, &Eraser}) ShowPressed(*b, false);
  CloseAllPopups();
}

void TFormCanvas::LeaveBlackboardMode() {
  // The pressed picture of the Board button serves as the sign that the mode is on. When it is off
  // nothing happens, so callers such as DisableToolBar need not ask first.
  if (!BlackBoard.ImgSel->isVisibleTo(this)) return;
  ShowPressed(BlackBoard, false);
  // Switched off before the cursor is chosen again, so the cross does not stay.
  main_->BlackboardRegionMode = false;
  pointer_->UpdateViewCursor();
  PanelBMWidth->hide();
  ClearOverlay();
}

void TFormCanvas::ClearOverlay() { overlay_->Clear(); }

namespace {

// Acts on the parts and leaves the panel alone, whereas DisableToolBar switches the panel. In Qt a
// part works only if both it and its panel are enabled, so the two switches are independent.
void SetButtonEnabled(TPaletteButton& b, bool on) {
  b.Img->setEnabled(on);
  b.ImgSel->setEnabled(on);
  b.Label->setEnabled(on);
}

}  // namespace

void TFormCanvas::EnableLiveOnlyButtons() {
  for (TPaletteButton* b : {&Frozen, &Photo, &Setup, &ToolBox}) SetButtonEnabled(*b, true);
  main_->UpdateFocusButton();
}

void TFormCanvas::DisableLiveOnlyButtons() {
  for (TPaletteButton* b : {&Frozen, &Photo, &Setup, &ToolBox}) SetButtonEnabled(*b, false);
  main_->Links().Photos().ShowFocusButton(false);
}

namespace {

// Menu and Exit are not in the list: with the tool bar disabled the menu still opens and the
// program can still be left.
std::vector<TPaletteButton*> ToolBarPanels(TFormCanvas& c) {
  return {&c.Minilize, &c.BlackBoard, &c.Move,    &c.Note,   &c.Eraser,  &c.Rotation, &c.Frozen,
          &c.Photo,    &c.ZoomIn,     &c.ZoomOut, &c.AutoFit, &c.Hide,   &c.Expand,   &c.Compare,
          &c.SaveAs,   &c.Help,       &c.Setup,   &c.ToolBox, &c.Record};
}

}  // namespace

void TFormCanvas::DisableToolBar() {
  // The mode and the pop-ups are ended while their buttons are still enabled; nothing stays open
  // that could not be closed by its own button.
  LeaveBlackboardMode();
  CloseAllPopups();
  for (TPaletteButton* b : ToolBarPanels(*this)) b->PanelBack->setEnabled(false);
  // The focus button is a form of its own beside the palette; without a
  // camera there is nothing to focus.
  if (FormMFocus) FormMFocus->setEnabled(false);
}

void TFormCanvas::EnableToolBar() {
  // A button that DisableLiveOnlyButtons switched off stays off after this, because its parts were
  // disabled on their own.
  for (TPaletteButton* b : ToolBarPanels(*this)) b->PanelBack->setEnabled(true);
  if (FormMFocus) FormMFocus->setEnabled(true);
}

void TFormCanvas::ShowCompareLimitHint(QWidget* item, QWidget* stripPanel) {
  if (!item) return;
  const QPoint strip = stripPanel ? stripPanel->pos() : QPoint();
  // The item's position is relative to the strip's panel, so the panel's position is added; with
  // no panel given the item is taken as lying on the palette. The hint goes to the left of the
  // item, at half its height. The timer that hides it is started by the caller.
  PanelBackCompareSubMax->move(item->x() + strip.x() - PanelBackCompareSubMax->width(),
                               item->y() + strip.y() + item->height() / 2 -
                                   PanelBackCompareSubMax->height() / 2);
  PanelBackCompareSubMax->show();
  PanelBackCompareSubMax->raise();
}

namespace {

void ShowHint(TFormCanvas& c, const std::u16string& text) {
  c.LabelVideoFrozen->setText(QString::fromStdU16String(text));
  // Stopping and starting again gives each hint its full time, even when it replaces one that was
  // about to go.
  c.TimerShowHint->stop();
  const QWidget* panel = c.Main()->PanelMain;
  // The text's panel has a fixed size, so centring needs only half of both sizes. The place is
  // that of the video panel, which the palette overlies from the same corner.
  c.PanelVideoFrozen->move(panel->width() / 2 - c.PanelVideoFrozen->width() / 2,
                           panel->height() / 2 - c.PanelVideoFrozen->height() / 2);
  c.PanelVideoFrozen->show();
  c.TimerShowHint->start();
}

}  // namespace

void TFormCanvas::ShowFreezeHint() { ShowHint(*this, LanguageTexts::FreezeVideo); }
void TFormCanvas::ShowUnfreezeHint() { ShowHint(*this, LanguageTexts::UnfreezeVideo); }

// One timer serves both hints, so whichever started it, both are hidden. It repeats by nature and
// has to be stopped to fire once.
void TFormCanvas::TimerShowHintTimer() {
  PanelVideoFrozen->hide();
  PanelBackCompareSubMax->hide();
  TimerShowHint->stop();
}

void TFormCanvas::ShowFrozen(bool frozen) {
  Frozen.ImgSel->setVisible(frozen);
  Frozen.Label->SetColor(frozen ? kCaptionWhite : kCaptionGrey);
  // The caption names what the next press will do, so a frozen picture shows Unfreeze.
  Frozen.Label->setText(Ui(frozen ? LanguageTexts::Unfreeze : LanguageTexts::Freeze));
}

// --- creation and the link --------------------------------------------------------------------------

TFormCanvas* CreateFormCanvas(TMainForm* main) {
  auto* canvas = new TFormCanvas(main);
  // Set only after the constructor is done, so nobody reaches a half-built palette through it.
  FormCanvas = canvas;
  // The live-stroke layer lies right under the palette.
  SetPaletteLayer(canvas->Overlay());
  // The forms placed beside the palette's controls ask it where they are.
  QPointer<TFormCanvas> guard(canvas);
  // The function is kept and called later, possibly after the palette is gone; the guard then
  // leads it to the design places. The values are read afresh at each call, so a change of screen
  // needs no new function. The logo's lower edge counts although the logo is not shown.
  SetPalettePlaces([guard] {
    if (!guard) return DesignPalettePlaces();
    const QRect logo = guard->PanelBackLogo->geometry();
    const QRect saveAs = guard->SaveAs.PanelBack->geometry();
    return TPalettePlaces{guard->Expand.PanelBack->x(), logo.y() + logo.height(),
                          saveAs.x() + saveAs.width(), guard->Minilize.PanelBack->y(),
                          guard->Minilize.PanelBack->height()};
  });
  main->Links().SetPalette(std::make_unique<TCanvasLink>(*main, canvas));
  return canvas;
}

// canvas_ becomes null when the palette is deleted, and the link stays usable. Calls then either
// do nothing or fall back to the TNoPalette version where the main window still needs an effect.
TCanvasLink::TCanvasLink(TMainForm& form, TFormCanvas* canvas) : TNoPalette(form), canvas_(canvas) {}

void TCanvasLink::ClearOverlay() { if (canvas_) canvas_->ClearOverlay(); }
void TCanvasLink::EnableToolBar() { if (canvas_) canvas_->EnableToolBar(); }
void TCanvasLink::DisableToolBar() { if (canvas_) canvas_->DisableToolBar(); }
void TCanvasLink::LeaveBlackboardMode() {
  // The fallback matters here: region mode can be on without a palette, and simply returning would
  // skip whatever the base does about it.
  if (canvas_) canvas_->LeaveBlackboardMode();
  else TNoPalette::LeaveBlackboardMode();
}
void TCanvasLink::CloseAllPopups() { if (canvas_) canvas_->CloseAllPopups(); }
void TCanvasLink::ShowUnfreezeHint() { if (canvas_) canvas_->ShowUnfreezeHint(); }
void TCanvasLink::UpdateSceneMode(int index) { if (canvas_) canvas_->UpdateSceneMode(index); }
void TCanvasLink::Minimize() {
  if (canvas_) canvas_->ImgMinilizeClick();
  else TNoPalette::Minimize();
}
void TCanvasLink::Rotate() {
  if (canvas_) canvas_->ImgRotationClick();
  else TNoPalette::Rotate();
}
void TCanvasLink::BringToFront() {
  if (!canvas_) return;
  // The same order as in the constructor, layer first, so the palette ends above its strokes.
  canvas_->Overlay()->raise();
  canvas_->raise();
}
void TCanvasLink::ShowFrozen(bool frozen) { if (canvas_) canvas_->ShowFrozen(frozen); }
void TCanvasLink::StopScan() { if (canvas_) canvas_->StopScan(); }
void TCanvasLink::StopSpotlight() { if (canvas_) canvas_->StopSpotlight(); }
// Stops the timers before the palette is taken down. Afterwards canvas_ is null, so a second call
// returns at once.
void TCanvasLink::FreeAtClose() {
  if (!canvas_) return;
  canvas_->TimerScanBar->stop();
  canvas_->TimerPhotoDelay->stop();
  canvas_->TimerShowHint->stop();
  delete canvas_.data();
}

void TCanvasLink::ScreenChanged() { if (canvas_) canvas_->ScreenChanged(); }

// --- what the photo strip asks ---

void TCanvasLink::Expand() { if (canvas_) canvas_->ImgExpandClick(); }

void TCanvasLink::EnableLiveOnlyButtons() {
  if (canvas_) canvas_->EnableLiveOnlyButtons();
  else TNoPalette::EnableLiveOnlyButtons();
}

void TCanvasLink::DisableLiveOnlyButtons() {
  if (canvas_) canvas_->DisableLiveOnlyButtons();
  else TNoPalette::DisableLiveOnlyButtons();
}

void TCanvasLink::ShowCompareLimitHint(QWidget* item, QWidget* stripPanel) {
  if (!canvas_) return;
  // The hint shares its timer with the freeze hint; restarting it gives this one a full interval.
  canvas_->TimerShowHint->stop();
  canvas_->ShowCompareLimitHint(item, stripPanel);
  canvas_->TimerShowHint->start();
}

void TCanvasLink::SetCompareLimitCaption(const std::u16string& text) {
  if (canvas_) canvas_->LabelCompareSubMax->setText(QString::fromStdU16String(text));
}

void TCanvasLink::SetMoveCaption(bool oneCell) {
  if (!canvas_) return;
  // Changes the caption in the same label that LayoutToolBar fills with Select34 at the start.
  canvas_->Move.Label->setText(
      QString::fromStdU16String(oneCell ? LanguageTexts::Select34 : LanguageTexts::Select35));
}
