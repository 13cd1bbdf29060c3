/*
 * The window has a picture half and a recognition half: it opens an image, lets the user pan, zoom
 * and turn it, sends the visible part to an OCR thread and shows the reply as placed words or a
 * table. A start click writes the visible crop to a temporary JPEG, hands its path to the parked
 * thread and resumes it; the thread answers with a window message, which deletes the crop and
 * fills the right half. Export reads the shown labels or grid back into files. The crop's origin
 * in the panel is remembered at the start, because word positions in the reply are relative to it.
 * The HTTP client is shared with the thread, so stopping and destruction shorten its timeouts
 * before waiting for the job to end.
 */
#include "documents/Ocr.h"

#include <QByteArray>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>

#include "documents/Cloud_ocr_api.h"
#include "documents/Ocrexport.h"
#include "documents/Ocrexportresult.h"
#include "documents/Ocrsettings.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fonts/FontMap.h"
#include "platform/http/Http.h"
#include "platform/jpeg/JpegEncode.h"
#include "platform/paths/Paths.h"
#include "platform/screen/Screen.h"
#include "platform/shell/Shell.h"
#include "ui/Languages.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"
#include "ui/Temp.h"

// The destructor sets this back to null, but only when it still points at the form being
// destroyed, so a pointer to another form survives.
TFormOcr* FormOcr = nullptr;

namespace {

constexpr char kCaption[] = "OCR识别";
constexpr char kOpenFilter[] =
    "All (*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;"
    "Bitmaps (*.bmp)";
// The class library's refusal to turn a missing camera frame into a JPEG.
constexpr char kNoCameraFrameText[] = "Cannot convert an empty picture to JPEG.";
constexpr char kDesignFamily[] = "微软雅黑";
constexpr char kLabelFamily[] = "宋体";
// TimerOcringTimer compares the label's text with this constant to find the next step, so the
// label must start with exactly this text.
constexpr char kWaitingDots[] = " . . .";

// Designed sizes (before scaling).
constexpr int kBigButton = 100;
constexpr int kSmallButton = 50;
constexpr int kBackPanelWidth = 61;  // export and restart back panels before they take the picture's size
constexpr int kBackPanelHeight = 41;
constexpr int kOpenButtonsGap = 100;
constexpr int kRadioWidth = 96;
constexpr int kRadioHeight = 30;
constexpr int kRadioGap = 50;
constexpr int kZoomPanelWidth = 115;
constexpr int kZoomPanelHeight = 46;
constexpr int kNoHintWidth = 130;
constexpr int kNoHintHeight = 30;
constexpr int kZoomShowMs = 1000;
constexpr int kDotsMs = 1000;
// Caps the percentage that is displayed; the zoom itself is limited by OcrZoomMin and OcrZoomMax
// in the zoom steps.
constexpr int kMaxZoomPercent = 1000;
// Bounds of a table reply's cell indices; a cell outside them is skipped
// rather than growing the grid without limit.
constexpr int kMaxGridRow = 1000;
constexpr int kMaxGridColumn = 256;
// Point sizes for FitLabelFont: it starts here, grows up to kFitMaxSize while the word fits, and
// shrinks down to kFitMinSize while it does not.
constexpr int kFitStartSize = 20;
constexpr int kFitMinSize = 5;
constexpr int kFitMaxSize = 50;

// Indexed by exportFormat, so the order must match the cases in ExportResult: index 1 is ".xls"
// both here and there. ImageExportClick checks for 0..4 before it indexes.
const char* const kExtensions[] = {".doc", ".xls", ".txt", ".rtf", ".pdf"};

QString PicturePath(const char* name) {
  return QString::fromStdString(platform::NativePath(std::string("images\\") + name + ".png"));
}

// A design font: the installed face that draws the family, at a pixel height.
QFont DesignFont(const char* family, int pixels, bool bold) {
  QFont font(platform::InstalledFontFamily(QString::fromUtf8(family)));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN becomes 0 and values
// outside int stop at its limits, since a plain cast of either is undefined behaviour.
int Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A JSON number that is a whole number in the given range.
bool WholeNumber(const QJsonValue& v, long long lo, long long hi, long long* out) {
  // JSON numbers arrive as doubles, so 3 and 3.0 pass while 3.5 and "3" fail; *out is untouched on
  // failure. Keep hi well below LLONG_MAX: as a double that limit rounds up to 2^63, which would
  // pass the test and then overflow the cast. Callers with no real limit pass LLONG_MAX / 2 for
  // this reason.
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  if (d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
    return false;
  *out = static_cast<long long>(d);
  return true;
}

// Whole numbers of a cell's "row" or "column" array, each within 0..max;
// false when the array is missing, empty or holds anything else.
bool CellIndices(const QJsonValue& v, int max, std::vector<int>* out) {
  // On false, *out may hold old values or only the first few indices, so callers must skip the
  // cell and not read it. One bad index rejects the whole cell: [1, 2, -1] fails although 1 and 2
  // are in range.
  if (!v.isArray() || v.toArray().isEmpty()) return false;
  out->clear();
  for (const QJsonValue& item : v.toArray()) {
    long long n = 0;
    if (!WholeNumber(item, 0, max, &n)) return false;
    out->push_back(static_cast<int>(n));
  }
  return true;
}

bool ParseJsonObject(const std::string& text, QJsonObject* out) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  // A valid document whose top level is an array counts as a failure too, and *out then keeps its
  // old value.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  *out = doc.object();
  return true;
}

}  // namespace

// --- picture operations ------------------------------------------------------

QImage RotatePictureLeft24(const QImage& picture) {
  // A quarter turn counter-clockwise: output pixel (x, y) is source pixel (oldW - 1 - y, x). A 3 x
  // 2 picture becomes 2 x 3, and its top right pixel (2, 0) lands at (0, 0). A null picture or a
  // failed allocation gives a null image, which RotatePictureLeft takes as "change nothing".
  if (picture.isNull()) return {};
  const QImage src = picture.format() == QImage::Format_RGB888
                         ? picture
                         : picture.convertToFormat(QImage::Format_RGB888);
  const int oldW = src.width(), oldH = src.height();
  QImage out(oldH, oldW, QImage::Format_RGB888);
  if (out.isNull()) return {};
  const uchar* sbits = src.constBits();
  const qsizetype sstride = src.bytesPerLine();
  uchar* dbits = out.bits();
  const qsizetype dstride = out.bytesPerLine();
  // Square tiles keep both the rows read and the rows written in cache.
  constexpr int kTile = 64;
  for (int ty = 0; ty < oldW; ty += kTile) {
    const int yEnd = std::min(ty + kTile, oldW);
    for (int tx = 0; tx < oldH; tx += kTile) {
      const int xEnd = std::min(tx + kTile, oldH);
      for (int y = ty; y < yEnd; ++y) {
        // One output row reads a single source column, counted from the right edge. The inner loop
        // therefore steps the target by one pixel of 3 bytes and the source by a whole row. The
        // strides come from QImage because its rows are padded to four bytes and may be longer
        // than width x 3.
        const qsizetype column = static_cast<qsizetype>(oldW - 1 - y) * 3;
        uchar* d = dbits + y * dstride + static_cast<qsizetype>(tx) * 3;
        const uchar* s = sbits + tx * sstride + column;
        for (int x = tx; x < xEnd; ++x, d += 3, s += sstride) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
        }
      }
    }
  }
  return out;
}

namespace {

// The rows of a nearest-pixel stretch of a 24-bit picture, made one at a
// time, so the crop can go to the encoder row by row without a whole
// stretched bitmap between them.
class NearestRows {
 public:
  // picture: 24 bits per pixel, source inside it, all sizes positive.
  NearestRows(const QImage& picture, const QRect& source, int width, int height)
      : picture(picture), source(source), width(width), height(height), columns(width) {
    // Each output pixel takes the source pixel under its centre.
    for (int x = 0; x < width; ++x)
      columns[x] = static_cast<qsizetype>(source.left() +
                                          (2LL * x + 1) * source.width() / (2LL * width)) * 3;
  }

  // Must hold before a NearestRows is built: the constructor divides by the width and SourceRow by
  // the height, and neither they nor Row check bounds again. The source has to lie wholly inside
  // the picture, not merely touch it.
  static bool Fits(const QImage& picture, const QRect& source, int width, int height) {
    return !picture.isNull() && width > 0 && height > 0 && source.width() > 0 &&
           source.height() > 0 && picture.rect().contains(source);
  }

  // Row y: a pointer into the picture when the width is kept, else the row
  // written into buffer (width x 3 bytes).
  const uchar* Row(int y, uchar* buffer) const {
    const uchar* s = picture.constScanLine(SourceRow(y));
    // With the width unchanged, (2x + 1) * w / (2w) is x, so the row can be used where it lies
    // without copying. The pointer then leads into the picture itself and must not be written
    // through.
    if (width == source.width()) return s + static_cast<qsizetype>(source.left()) * 3;
    uchar* d = buffer;
    for (int x = 0; x < width; ++x, d += 3) {
      const uchar* p = s + columns[x];
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
    return buffer;
  }

 private:
  int SourceRow(int y) const {
    // Takes the source row under the output row's centre. Shrinking 3 rows to 2 gives 1 * 3 / 4 =
    // 0 and 3 * 3 / 4 = 2, so rows 0 and 2 are used. The 2LL keeps the product from overflowing an
    // int.
    return source.top() + static_cast<int>((2LL * y + 1) * source.height() / (2LL * height));
  }

  // Held by reference, so the picture must outlive this object; both users keep their 24-bit copy
  // in a local variable declared before it.
  const QImage& picture;
  const QRect source;
  const int width, height;
  std::vector<qsizetype> columns;
};

// Row and its column offsets count 3 bytes a pixel, so other formats are converted first; a
// picture already in this format is returned as a cheap shared copy.
QImage Rgb24(const QImage& picture) {
  return picture.format() == QImage::Format_RGB888 ? picture
                                                   : picture.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

QImage StretchNearest24(const QImage& picture, const QRect& source, int width, int height) {
  if (!NearestRows::Fits(picture, source, width, height)) return {};
  const QImage src = Rgb24(picture);
  QImage out(width, height, QImage::Format_RGB888);
  if (out.isNull()) return {};
  const NearestRows rows(src, source, width, height);
  for (int y = 0; y < height; ++y) {
    uchar* d = out.scanLine(y);
    // The output row itself serves as the buffer, so a stretched row is written straight into
    // place. Only when Row returns a pointer into the source picture, because the width is
    // unchanged, is a copy needed.
    const uchar* row = rows.Row(y, d);
    if (row != d) std::memcpy(d, row, static_cast<size_t>(width) * 3);
  }
  return out;
}

std::vector<uint8_t> EncodeCropJpeg(const QImage& picture, const QRect& source, int width,
                                    int height) {
  if (!NearestRows::Fits(picture, source, width, height)) return {};
  const QImage src = Rgb24(picture);
  const NearestRows rows(src, source, width, height);
  // One buffer serves every stretched row, so a pointer given to the encoder is good only until it
  // asks for the next row. This keeps the extra memory to one row, whatever the height of the
  // crop.
  std::vector<uchar> buffer(static_cast<size_t>(width) * 3);
  return platform::EncodeJpegRows(width, height, platform::JpegPixels::kRgb,
                                  platform::JpegSampling::k420, OcrCropQuality,
                                  [&](int y) { return rows.Row(y, buffer.data()); });
}

// --- the picture control -----------------------------------------------------

TOcrImage::TOcrImage(QWidget* parent) : QWidget(parent) {
  // Tells Qt not to erase the background before painting. The picture is stretched over the whole
  // control and has no alpha channel, so erasing would only cost time and flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TOcrImage::paintEvent(QPaintEvent* event) {
  if (bitmap.isNull() || width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Only the exposed part is drawn: a zoomed picture may be far larger than
  // the panel that shows it.
  const QRect target = event->rect() & rect();
  // Picture pixels per control pixel. A picture 4000 wide shown 1000 wide gives 4, so an exposed
  // strip at x 100, 50 wide, reads the source from 400, 200 wide. The source rectangle keeps its
  // fractions so that strips painted at different times line up.
  const double sx = static_cast<double>(bitmap.width()) / width();
  const double sy = static_cast<double>(bitmap.height()) / height();
  const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx,
                      target.height() * sy);
  painter.drawImage(QRectF(target), bitmap, source);
}

// --- creation ------------------------------------------------------------------

TFormOcr::TFormOcr(std::unique_ptr<TOcrHost> ocrHost, platform::THttpClient* httpClient,
                   QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      MessageWindow("TFormOcr", kCaption, false),
      host(ocrHost ? std::move(ocrHost) : std::make_unique<TNoOcrHost>()),
      client(httpClient) {
  // Everything below is built at its designed size and mostly hidden. FormCreate, called last,
  // scales the controls and then lays them out for the screen, so positions set here are
  // provisional.
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(DesignFont(kDesignFamily, 16, false));
  resize(DesignWidth, DesignHeight);

  PanelImage = new QWidget(this);
  PanelImage->setObjectName("PanelImage");
  PanelImage->setGeometry(0, 0, DesignWidth / 2, DesignHeight);
  PanelImage->setAutoFillBackground(true);
  PanelImage->setStyleSheet("#PanelImage { background: #2f343b; }");
  Panel01 = new QWidget(PanelImage);
  Panel01->setGeometry(PanelImage->rect());
  Panel01->hide();
  Image01 = new TOcrImage(Panel01);
  // The mask lies over the picture while a job runs. It is a child of Panel01 like the picture, so
  // the drag handlers can treat mouse positions from either one alike.
  ImageMask = new QWidget(Panel01);
  ImageMask->setObjectName("ImageMask");
  ImageMask->setStyleSheet("#ImageMask { background: rgba(0, 0, 0, 150); }");
  ImageMask->setAttribute(Qt::WA_StyledBackground);
  ImageMask->hide();
  LabelOcring = new QLabel(Panel01);
  LabelOcrWaiting = new QLabel(Panel01);
  for (QLabel* label : {LabelOcring, LabelOcrWaiting}) {
    label->setFont(DesignFont(kDesignFamily, 20, true));
    label->setStyleSheet("color: white; background: transparent;");
    label->setTextFormat(Qt::PlainText);
    label->hide();
  }
  LabelOcrWaiting->setText(kWaitingDots);
  PanelZoomFactor01 = new QLabel(Panel01);
  PanelZoomFactor01->setGeometry(0, 0, kZoomPanelWidth, kZoomPanelHeight);
  PanelZoomFactor01->setFont(DesignFont(kDesignFamily, 40, true));
  PanelZoomFactor01->setStyleSheet("color: lime; background: black;");
  PanelZoomFactor01->setAlignment(Qt::AlignCenter);
  PanelZoomFactor01->hide();

  auto backPanel = [](QWidget* parent, int w, int h) {
    auto* back = new QWidget(parent);
    back->setGeometry(0, 0, w, h);
    return back;
  };
  // Each button is a small panel holding a normal picture and a pressed twin of the same size.
  // Later code shows or hides a button through its panel and leaves the normal picture shown
  // inside it.
  PanelBackOpenPicture = backPanel(PanelImage, kBigButton, kBigButton);
  ImageOpenPicture = MakeButtonPicture(PanelBackOpenPicture, "ocr_open_picture", kBigButton);
  ImageOpenPictureSel = MakeButtonPicture(PanelBackOpenPicture, "ocr_open_picture_sel", kBigButton);
  PanelBackOpenCamera = backPanel(PanelImage, kBigButton, kBigButton);
  ImageOpenCamera = MakeButtonPicture(PanelBackOpenCamera, "ocr_open_camera", kBigButton);
  ImageOpenCameraSel = MakeButtonPicture(PanelBackOpenCamera, "ocr_open_camera_sel", kBigButton);
  PanelBackReturn = backPanel(PanelImage, kSmallButton, kSmallButton);
  ImageReturn = MakeButtonPicture(PanelBackReturn, "ocr_return", kSmallButton);
  ImageReturnSel = MakeButtonPicture(PanelBackReturn, "ocr_return_sel", kSmallButton);
  PanelBackRotateLeft = backPanel(PanelImage, kSmallButton, kSmallButton);
  ImageRotateLeft = MakeButtonPicture(PanelBackRotateLeft, "ocr_rotate_left", kSmallButton);
  ImageRotateLeftSel = MakeButtonPicture(PanelBackRotateLeft, "ocr_rotate_left_sel", kSmallButton);
  PanelBackReturn->hide();
  PanelBackRotateLeft->hide();

  PanelGuide = new QWidget(this);
  PanelGuide->setObjectName("PanelGuide");
  PanelGuide->setGeometry(0, 0, DesignWidth / 2, DesignHeight);
  PanelGuide->setStyleSheet("#PanelGuide { background: #2f343b; }");
  PanelGuide->setAttribute(Qt::WA_StyledBackground);
  ImageGuideOpenPicture = MakeButtonPicture(PanelGuide, "ocr_open_picture", kBigButton);
  ImageGuideOpenCamera = MakeButtonPicture(PanelGuide, "ocr_open_camera", kBigButton);
  ImageGuideOpenPicture->show();
  ImageGuideOpenCamera->show();
  const char* guides[] = {"ocr_guide1", "ocr_guide2", "ocr_guide3"};
  QLabel** guideImages[] = {&ImageGuide1, &ImageGuide2, &ImageGuide3};
  for (int i = 0; i < 3; ++i) {
    *guideImages[i] = MakeButtonPicture(PanelGuide, guides[i], DesignHeight / 2);
    (*guideImages[i])->setVisible(i == 0);
  }
  PanelNoHint = new QWidget(PanelGuide);
  PanelNoHint->setGeometry(0, 0, kNoHintWidth, kNoHintHeight);
  CheckBoxNoHint = new QCheckBox(QString::fromUtf8("不再提示"), PanelNoHint);
  CheckBoxNoHint->setGeometry(0, 0, kNoHintWidth, kNoHintHeight);
  CheckBoxNoHint->setFont(DesignFont(kDesignFamily, 18, false));
  CheckBoxNoHint->setStyleSheet("color: white;");
  PanelGuide->hide();

  PanelOcr = new QWidget(this);
  PanelOcr->setObjectName("PanelOcr");
  PanelOcr->setGeometry(DesignWidth / 2, 0, DesignWidth / 2, DesignHeight);
  PanelOcr->setStyleSheet("#PanelOcr { background: white; }");
  PanelOcr->setAttribute(Qt::WA_StyledBackground);
  RadioButtonGeneral = new QRadioButton(QString::fromUtf8("通用"), PanelOcr);
  RadioButtonForm = new QRadioButton(QString::fromUtf8("表格"), PanelOcr);
  for (QRadioButton* radio : {RadioButtonGeneral, RadioButtonForm}) {
    radio->setGeometry(0, 0, kRadioWidth, kRadioHeight);
    radio->setFont(DesignFont(kDesignFamily, 19, true));
  }
  RadioButtonGeneral->setChecked(true);
  PanelBackOcrStart = backPanel(PanelOcr, kBigButton, kBigButton);
  ImageOcrStart = MakeButtonPicture(PanelBackOcrStart, "ocr_start", kBigButton);
  ImageOcrStartSel = MakeButtonPicture(PanelBackOcrStart, "ocr_start_sel", kBigButton);
  ImageOcrStop = MakeButtonPicture(PanelBackOcrStart, "ocr_stop", kBigButton);
  ImageOcrStopSel = MakeButtonPicture(PanelBackOcrStart, "ocr_stop_sel", kBigButton);
  ImageOcrStart->show();
  PanelBackExport = backPanel(PanelOcr, kBackPanelWidth, kBackPanelHeight);
  ImageExport = MakeButtonPicture(PanelBackExport, "ocr_export", kSmallButton);
  ImageExportSel = MakeButtonPicture(PanelBackExport, "ocr_export_sel", kSmallButton);
  PanelBackRestart = backPanel(PanelOcr, kBackPanelWidth, kBackPanelHeight);
  ImageRestart = MakeButtonPicture(PanelBackRestart, "ocr_restart", kSmallButton);
  ImageRestartSel = MakeButtonPicture(PanelBackRestart, "ocr_restart_sel", kSmallButton);
  PanelBackExport->hide();
  PanelBackRestart->hide();
  StringGrid1 = new QTableWidget(PanelOcr);
  StringGrid1->setFont(DesignFont(kDesignFamily, 16, false));
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->hide();
  // Never shown by this code: WMOcrResult puts the reply through it and parses the text it gives
  // back.
  MemoOcrResult = new QPlainTextEdit(this);
  MemoOcrResult->hide();
  LabelTemplate = new QLabel(PanelOcr);
  LabelTemplate->setFont(DesignFont(kLabelFamily, 16, false));
  LabelTemplate->hide();

  // A repeating timer used as a one-shot: its handler stops it, and starting it again during a
  // zoom puts the hiding off by the full interval.
  TimerShowZoomFactor = new QTimer(this);
  TimerShowZoomFactor->setInterval(kZoomShowMs);
  connect(TimerShowZoomFactor, &QTimer::timeout, this, &TFormOcr::TimerShowZoomFactorTimer);
  TimerOcring = new QTimer(this);
  TimerOcring->setInterval(kDotsMs);
  connect(TimerOcring, &QTimer::timeout, this, &TFormOcr::TimerOcringTimer);

  connect(RadioButtonGeneral, &QRadioButton::clicked, this, &TFormOcr::RadioButtonGeneralClick);
  connect(RadioButtonForm, &QRadioButton::clicked, this, &TFormOcr::RadioButtonFormClick);
  connect(CheckBoxNoHint, &QCheckBox::clicked, this, &TFormOcr::CheckBoxNoHintClick);
  // Labels have no click signal, so eventFilter makes clicks for the ones listed here. A new
  // picture button must be added to this list and to the chain in eventFilter, and to PressedTwin
  // when it has a pressed look.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ImageOpenPicture, ImageOpenCamera, ImageReturn, ImageRotateLeft, ImageOcrStart,
           ImageOcrStop, ImageExport, ImageRestart, ImageGuideOpenPicture, ImageGuideOpenCamera,
           ImageGuide1, ImageGuide2, ImageGuide3, Image01, ImageMask})
    w->installEventFilter(this);

  FormCreate();
}

TFormOcr::~TFormOcr() {
  // No message reaches a window being destroyed: the thread's last send
  // returns at once.
  UnregisterWindow();
  // A parked thread has no request to cut short, so only a running job is told to stop. Its
  // timeouts are lowered so that the wait in Stop stays brief. A client passed in by the caller is
  // not shut down, because others may use it.
  if (ocrThread) {
    if (!ocrThread->Suspended()) {
      ocrThread->RequestStop();
      client->SetConnectTimeout(OcrStopTimeoutMs);
      client->SetReadTimeout(OcrStopTimeoutMs);
      // Our own client ends with us: its running request ends now.
      if (ownClient) ownClient->Shutdown();
    }
    ocrThread->Stop();
  }
  // Only after the thread has stopped, since a running job was given this path.
  DeleteCrop();
  if (FormOcr == this) FormOcr = nullptr;
}

QLabel* TFormOcr::MakeButtonPicture(QWidget* back, const char* picture, int size) {
  auto* label = new QLabel(back);
  label->setGeometry(0, 0, size, size);
  label->setScaledContents(true);
  // The image file is not read here but at the first show, so building the form stays quick. Until
  // then the label has its size but no pixmap, which is enough for the layout.
  pendingPictures.emplace_back(label, picture);
  label->setAttribute(Qt::WA_TranslucentBackground);
  // Twins lie over their button while pressed; the press stays with the button.
  if (QString(picture).endsWith("_sel")) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->hide();
  return label;
}

// The list is emptied once loaded, so later shows of the window do not read the files again. The
// labels scale their contents, so a pixmap of another size does not disturb the layout.
void TFormOcr::LoadPictures() {
  for (const auto& [label, picture] : pendingPictures) label->setPixmap(QPixmap(PicturePath(picture)));
  pendingPictures.clear();
}

void TFormOcr::showEvent(QShowEvent* event) {
  LoadPictures();
  QDialog::showEvent(event);
}

void TFormOcr::FormCreate() {
  // Scaling comes first because LayoutWindow, at the end, reads the controls' sizes to place them.
  ScaleForm(this);
  OcrAccount account;
  const std::string iniPath = host->GetIniPath();
  // Without an ini path the endpoints are not set here and the thread gets a default-constructed
  // account.
  if (!iniPath.empty()) {
    const CloudOcrSettings settings = LoadCloudOcrSettings(iniPath);
    InitOcrEndpoints(settings.host);
    account = settings.account;
  }
  // The form makes a client only when none was passed in. ownClient stays null otherwise, which is
  // how the destructor knows whether it may shut the client down.
  if (!client) {
    ownClient = std::make_unique<platform::THttpClient>();
    client = ownClient.get();
  }
  ConfigureOcrClient(*client);
  // The client has to exist and be configured by now, because the thread keeps working with it.
  // Handle() is the window to which the thread sends WM_OCR_RESULT, so the message window must
  // already be there too.
  ocrThread = std::make_unique<OcrThread>(client, Handle(), account);
  if (IsWindows10OrLater()) {
    // Touch turns into the mouse input of the control it lands on; the
    // window and its panels drop what is left (pinches do nothing here).
    for (QWidget* w : std::initializer_list<QWidget*>{
             this, Panel01, PanelImage, PanelGuide, PanelOcr, PanelBackReturn,
             PanelBackRotateLeft, PanelZoomFactor01, PanelBackOpenPicture, PanelBackOpenCamera,
             PanelBackOcrStart, PanelBackExport, PanelBackRestart, Image01, ImageMask,
             ImageOpenPicture, ImageOpenCamera, ImageReturn, ImageRotateLeft, ImageOcrStart,
             ImageOcrStop, ImageExport, ImageRestart, ImageGuideOpenPicture,
             ImageGuideOpenCamera, ImageGuide1, ImageGuide2, ImageGuide3, CheckBoxNoHint,
             RadioButtonGeneral, RadioButtonForm})
      new TouchPointerFilter(w);
  }
  LayoutWindow();
}

void TFormOcr::LayoutWindow() {
  // (-1, -1) means that no drag is in progress; Image01MouseMove ignores movement while it is set.
  dragAnchor = QPoint(-1, -1);
  TSize screen = platform::CurrentScreenSize();
  // The remembered size may not be known yet, so it is asked for afresh, and the designed size is
  // the last resort. The layout below would make no sense with a zero width or height.
  if (screen.cx <= 0 || screen.cy <= 0) screen = platform::UpdateScreenSize();
  if (screen.cx <= 0 || screen.cy <= 0) screen = {DesignWidth, DesignHeight};
  setGeometry(0, 0, screen.cx, screen.cy);
  const int cw = screen.cx, ch = screen.cy;
  PanelImage->setGeometry(0, 0, cw / 2, ch);
  PanelGuide->setGeometry(0, 0, cw / 2, ch);
  // The right half takes the odd pixel: a width of 1367 is split into 683 and 684, leaving no gap
  // at the edge.
  PanelOcr->setGeometry(cw / 2, 0, cw - cw / 2, ch);
  LayoutPictureSide();
  LayoutGuide();
  LayoutOcrSide();
  // The guide and the picture side share the same area, so exactly one of them is made visible;
  // the last guide page later swaps them.
  const bool guide = host->GetOcrGuide();
  PanelImage->setVisible(!guide);
  PanelGuide->setVisible(guide);
}

void TFormOcr::LayoutPictureSide() {
  const int cw = PanelImage->width(), ch = PanelImage->height();
  Panel01->setGeometry(0, 0, cw, ch);
  // Each picture and its twin fill their back panel.
  for (QWidget* back : {PanelBackOpenPicture, PanelBackOpenCamera, PanelBackReturn,
                        PanelBackRotateLeft}) {
    const QList<QLabel*> pictures = back->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (pictures.isEmpty()) continue;
    // The first picture sets the panel's size, which relies on a button and its twin being equally
    // large. The panel must not be larger than the picture, or it would cover part of what lies
    // behind it.
    const QSize size = pictures.front()->size();
    for (QLabel* p : pictures) p->move(0, 0);
    back->resize(size);
  }
  const int openH = PanelBackOpenPicture->height(), cameraH = PanelBackOpenCamera->height();
  // Centres the two buttons and the gap between them as one block. With a height of 768 and
  // buttons 100 high, the block starts at (768 - 200 - 100) / 2 = 234 and the second button at
  // 434. On a panel too low for both, the block starts at 0.
  const int openTop = std::max(0, (ch - openH - cameraH - kOpenButtonsGap) / 2);
  PanelBackOpenPicture->move(std::max(0, (cw - PanelBackOpenPicture->width()) / 2), openTop);
  PanelBackOpenCamera->move(std::max(0, (cw - PanelBackOpenCamera->width()) / 2),
                            openTop + openH + kOpenButtonsGap);
  PanelBackReturn->move(10, ch - PanelBackReturn->height() - 10);
  PanelBackRotateLeft->move(PanelBackReturn->x() + PanelBackReturn->width() + 20,
                            PanelBackReturn->y());
  PanelZoomFactor01->move(std::max(0, (cw - PanelZoomFactor01->width()) / 2),
                          std::max(0, (ch - PanelZoomFactor01->height()) / 2));
  for (QWidget* w : {PanelBackOpenPicture, PanelBackOpenCamera, PanelBackReturn,
                     PanelBackRotateLeft})
    w->raise();
  ImageOpenPicture->show();
  ImageOpenCamera->show();
  ImageReturn->show();
  ImageRotateLeft->show();
}

void TFormOcr::LayoutGuide() {
  const int cw = PanelGuide->width(), ch = PanelGuide->height();
  const int openH = ImageGuideOpenPicture->height(), cameraH = ImageGuideOpenCamera->height();
  const int openTop = std::max(0, (ch - openH - cameraH - kOpenButtonsGap) / 2);
  ImageGuideOpenPicture->move(std::max(0, (cw - ImageGuideOpenPicture->width()) / 2), openTop);
  ImageGuideOpenCamera->move(std::max(0, (cw - ImageGuideOpenCamera->width()) / 2),
                             openTop + openH + kOpenButtonsGap);
  // The guide pages are kept square, as large as the shorter side allows, and centred across. All
  // three lie on the same spot, and the last raise leaves page 1 on top.
  const int side = std::min(cw, ch);
  for (QLabel* guide : {ImageGuide1, ImageGuide2, ImageGuide3}) {
    guide->setGeometry((cw - side) / 2, 0, side, side);
    guide->raise();
  }
  ImageGuide1->raise();
  PanelNoHint->move(std::max(0, (cw - PanelNoHint->width()) / 2),
                    ch - PanelNoHint->height() - 20);
  // Kept above a guide picture that reaches down to it on a wide screen.
  PanelNoHint->raise();
}

void TFormOcr::LayoutOcrSide() {
  const int cw = PanelOcr->width(), ch = PanelOcr->height();
  const QSize startSize = ImageOcrStart->size();
  for (QLabel* p : {ImageOcrStart, ImageOcrStartSel, ImageOcrStop, ImageOcrStopSel}) p->move(0, 0);
  PanelBackOcrStart->setGeometry((cw - startSize.width()) / 2, (ch - startSize.height()) / 2,
                                 startSize.width(), startSize.height());
  // The panels are placed by the scaled designed size and only then take the size of their
  // picture. Without scaling, the export panel starts at cw - 71 and ch - 51; with a 50 pixel
  // picture it ends 21 pixels from the right edge and 1 from the bottom.
  const int backW = ScaleValue(kBackPanelWidth), backH = ScaleValue(kBackPanelHeight);
  PanelBackExport->move(cw - backW - 10, ch - backH - 10);
  for (QLabel* p : {ImageExport, ImageExportSel}) p->move(0, 0);
  PanelBackExport->resize(ImageExport->size());
  PanelBackRestart->move(PanelBackExport->x() - backW - 20, PanelBackExport->y());
  for (QLabel* p : {ImageRestart, ImageRestartSel}) p->move(0, 0);
  PanelBackRestart->resize(ImageRestart->size());
  const QRect start = PanelBackOcrStart->geometry();
  // The two choices stand above the start button, one ending at its left edge and the other
  // beginning at its right, so they follow when the button is centred anew.
  RadioButtonGeneral->move(start.x() - RadioButtonGeneral->width(),
                           start.y() - RadioButtonGeneral->height() - kRadioGap);
  RadioButtonForm->move(start.x() + start.width(),
                        start.y() - RadioButtonForm->height() - kRadioGap);
  ImageExport->show();
  ImageRestart->show();
}

// --- messages and events ------------------------------------------------------------

void TFormOcr::Dispatch(TMessage& message) {
  // The OCR thread's answer is the one message handled here; the rest goes to the base class.
  if (message.Msg == WM_OCR_RESULT) {
    WMOcrResult(message);
    return;
  }
  MessageWindow::Dispatch(message);
}

QLabel* TFormOcr::PressedTwin(QLabel* button) const {
  // Buttons without a pressed look, such as the guide pictures, are not in the table and give
  // null, which both mouse handlers take as nothing to do.
  const std::pair<QLabel*, QLabel*> twins[] = {
      {ImageOpenPicture, ImageOpenPictureSel}, {ImageOpenCamera, ImageOpenCameraSel},
      {ImageReturn, ImageReturnSel},           {ImageRotateLeft, ImageRotateLeftSel},
      {ImageOcrStart, ImageOcrStartSel},       {ImageOcrStop, ImageOcrStopSel},
      {ImageExport, ImageExportSel},           {ImageRestart, ImageRestartSel}};
  for (const auto& [b, twin] : twins)
    if (b == button) return twin;
  return nullptr;
}

bool TFormOcr::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only these three types get past this point, which is what makes the cast to QMouseEvent below
  // valid.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseMove)
    return QDialog::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos = mouse->position().toPoint();
  if (watched == Image01 || watched == ImageMask) {
    auto* sender = static_cast<QWidget*>(watched);
    if (type == QEvent::MouseButtonPress) Image01MouseDown(sender, mouse->button(), pos);
    else if (type == QEvent::MouseMove) Image01MouseMove(sender, mouse->buttons(), pos);
    else Image01MouseUp(sender, mouse->button(), pos);
    // Returning true keeps the event from the control and its parents, so a drag on the picture is
    // not handled a second time elsewhere.
    return true;
  }
  auto* label = qobject_cast<QLabel*>(watched);
  if (!label) return QDialog::eventFilter(watched, event);
  if (type == QEvent::MouseButtonPress) {
    ImageOcrStartMouseDown(label, mouse->button());
    return true;
  }
  if (type != QEvent::MouseButtonRelease) return true;
  // The twin is hidden before the click is judged, so the button looks released even when the
  // pointer was dragged off it or the handler below opens a modal box.
  ImageOcrStartMouseUp(label);
  // A click needs the left button let go inside the label. Pressing, sliding off and releasing
  // cancels it, as on an ordinary button.
  if (mouse->button() != Qt::LeftButton || !label->rect().contains(pos)) return true;
  if (label == ImageOpenPicture || label == ImageGuideOpenPicture) ImageOpenPictureClick();
  else if (label == ImageOpenCamera || label == ImageGuideOpenCamera) ImageOpenCameraClick();
  else if (label == ImageReturn) ImageReturnClick();
  else if (label == ImageRotateLeft) ImageRotateLeftClick();
  else if (label == ImageOcrStart) ImageOcrStartClick();
  else if (label == ImageOcrStop) ImageOcrStopClick();
  else if (label == ImageExport) ImageExportClick();
  else if (label == ImageRestart) ImageRestartClick();
  else if (label == ImageGuide1 || label == ImageGuide2 || label == ImageGuide3)
    ImageGuide1Click(label);
  return true;
}

// Only the sign of the vertical turn counts: each event is one zoom step however large its delta,
// and a purely sideways turn does nothing. The position is global because the handlers compare it
// with the panel's place on the screen.
void TFormOcr::wheelEvent(QWheelEvent* event) {
  const QPoint pos = event->globalPosition().toPoint();
  const int delta = event->angleDelta().y();
  if (delta > 0) FormMouseWheelUp(pos);
  else if (delta < 0) FormMouseWheelDown(pos);
  event->accept();
}

void TFormOcr::ImageOcrStartMouseDown(QLabel* button, Qt::MouseButton mouseButton) {
  if (mouseButton != Qt::LeftButton) return;
  if (QLabel* twin = PressedTwin(button)) {
    twin->show();
    twin->raise();
  }
}

void TFormOcr::ImageOcrStartMouseUp(QLabel* button) {
  if (QLabel* twin = PressedTwin(button)) twin->hide();
}

// --- guide ------------------------------------------------------------------------------

void TFormOcr::ImageGuide1Click(QLabel* guide) {
  // A click leads from page 1 to 2 to 3 and then to the picture side. Raising a page would cover
  // the checkbox, so the checkbox is raised again at the end.
  guide->hide();
  if (guide == ImageGuide1) {
    ImageGuide2->show();
    ImageGuide2->raise();
  } else if (guide == ImageGuide2) {
    ImageGuide3->show();
    ImageGuide3->raise();
  } else {
    PanelGuide->hide();
    PanelImage->show();
  }
  PanelNoHint->raise();
}

// The checkbox says "do not show again", so its state is inverted: checked stores false, and
// LayoutWindow reads that setting when it decides whether to show the guide.
void TFormOcr::CheckBoxNoHintClick() { host->SetOcrGuide(!CheckBoxNoHint->isChecked()); }

// --- picture side --------------------------------------------------------------------------

std::string TFormOcr::ChoosePictureFile() {
  return platform::PickOpenFile(this, "", host->GetPhotoDir(), kOpenFilter);
}

bool TFormOcr::OpenPictureFile(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  QImage loaded;  // the hidden ImageBuf
  // The current picture is replaced only after the new one has been read and converted, so a bad
  // file leaves the view as it was.
  if (!reader.read(&loaded) || loaded.isNull()) return false;
  // Held at 24 bits per pixel, which the turn and the crop rely on.
  QImage picture = loaded.convertToFormat(QImage::Format_RGB888);
  if (picture.isNull()) return false;
  Image01->bitmap = std::move(picture);
  // FitPicture sets zoomFactor, so it must come before ShowZoomFactor, which prints it.
  FitPicture();
  ShowZoomFactor();
  PanelBackOpenPicture->hide();
  PanelBackOpenCamera->hide();
  Panel01->show();
  PanelBackReturn->show();
  PanelBackRotateLeft->show();
  PanelBackReturn->raise();
  PanelBackRotateLeft->raise();
  // A new picture can get the same geometry as the last one, and then nothing else would make the
  // control repaint.
  Image01->update();
  return true;
}

void TFormOcr::ImageOpenPictureClick() {
  const std::string path = ChoosePictureFile();
  if (!path.empty()) OpenPictureFile(path);
}

void TFormOcr::ImageOpenCameraClick() {
  // There is no camera frame to convert here; only the refusal is shown.
  platform::MessageBox(this, kNoCameraFrameText, ToStd(LanguageTexts::AppTitle),
                       platform::MB_OK | platform::MB_ICONERROR);
}

void TFormOcr::FitPicture() {
  const QSize p = Panel01->size();
  const QSize b = Image01->bitmap.size();
  if (b.isEmpty() || p.isEmpty()) return;
  const float zx = static_cast<float>(p.width()) / static_cast<float>(b.width());
  const float zy = static_cast<float>(p.height()) / static_cast<float>(b.height());
  // The smaller ratio lets the whole picture fit, and small pictures are enlarged. A 1920 x 1080
  // picture in a 960 x 1080 panel gives 0.5 and 1, so it is shown at 960 x 540 with 270 pixels
  // above. Truncation can lose a pixel: 960 / 4000 as a float is just under 0.24 and gives a width
  // of 959.
  zoomFactor = std::min(zx, zy);
  const int w = Trunc(b.width() * static_cast<double>(zoomFactor));
  const int h = Trunc(b.height() * static_cast<double>(zoomFactor));
  const int left = w < p.width() ? (p.width() - w) / 2 : 0;
  const int top = h < p.height() ? (p.height() - h) / 2 : 0;
  Image01->setGeometry(left, top, w, h);
  ApplyCentreRule();
}

void TFormOcr::ApplyCentreRule() {
  // Keeps the panel's centre on the picture or at its edge, so the picture cannot be pushed out of
  // reach. With the centre at 480 and a picture 300 wide, a left edge of 700 is pulled back to
  // 480, and one of 100, whose right edge is at 400, moves to 180.
  const int mx = Panel01->width() / 2, my = Panel01->height() / 2;
  QRect g = Image01->geometry();
  int left = g.x(), top = g.y();
  if (mx < left) left = mx;
  else if (left + g.width() < mx) left = mx - g.width();
  if (my < top) top = my;
  else if (top + g.height() < my) top = my - g.height();
  Image01->move(left, top);
}

void TFormOcr::ZoomInStep() {
  const double z = zoomFactor * OcrZoomStep;
  // A step that would pass the limit is refused as a whole, not cut down to it, so the largest
  // zoom reached depends on where the picture started.
  if (z > OcrZoomMax) return;
  zoomFactor = static_cast<float>(z);
  ZoomPicture();
  ShowZoomFactor();
}

void TFormOcr::ZoomOutStep() {
  // The inverse of ZoomInStep's factor, so one step in and one out return to the same zoom apart
  // from float rounding.
  const double z = zoomFactor * (1 / OcrZoomStep);
  if (z < OcrZoomMin) return;
  zoomFactor = static_cast<float>(z);
  ZoomPicture();
  ShowZoomFactor();
}

void TFormOcr::ZoomPicture() {
  const QSize b = Image01->bitmap.size();
  const QRect g = Image01->geometry();
  if (b.isEmpty() || g.width() <= 0 || g.height() <= 0) return;
  const int mx = Panel01->width() / 2, my = Panel01->height() / 2;
  // The new size comes from the picture and the zoom, not from the current size, so truncation
  // does not add up over many steps.
  const int w = Trunc(b.width() * static_cast<double>(zoomFactor));
  const int h = Trunc(b.height() * static_cast<double>(zoomFactor));
  // The share of the picture left of and above the panel's centre; that point stays put while the
  // size changes. With x 0, width 960 and centre 480 the share is 0.5, so growing to 1200 moves
  // the left edge to -120, and -120 + 600 is 480 again.
  const float fx = static_cast<float>(mx - g.x()) / static_cast<float>(g.width());
  const float fy = static_cast<float>(my - g.y()) / static_cast<float>(g.height());
  const int left = Trunc(g.x() - static_cast<double>(w - g.width()) * fx);
  const int top = Trunc(g.y() - static_cast<double>(h - g.height()) * fy);
  Image01->setGeometry(left, top, w, h);
  ApplyCentreRule();
}

void TFormOcr::ShowZoomFactor() {
  // The percentage is truncated, so a float just under 0.24 reads 23%.
  const int p = std::min(Trunc(zoomFactor * 100.0), kMaxZoomPercent);
  PanelZoomFactor01->setText(QString("%1%").arg(p, 2));
  PanelZoomFactor01->show();
  PanelZoomFactor01->raise();
  TimerShowZoomFactor->start();
}

void TFormOcr::TimerShowZoomFactorTimer() {
  PanelZoomFactor01->hide();
  TimerShowZoomFactor->stop();
}

void TFormOcr::FormMouseWheelUp(const QPoint& screenPos) {
  // The panel's area in screen coordinates, to match the wheel position. Turning the wheel over
  // the result side or with no picture open does nothing.
  const QRect area(Panel01->mapToGlobal(QPoint(0, 0)), Panel01->size());
  if (Panel01->isHidden() || !area.contains(screenPos)) return;
  ZoomInStep();
}

void TFormOcr::FormMouseWheelDown(const QPoint& screenPos) {
  const QRect area(Panel01->mapToGlobal(QPoint(0, 0)), Panel01->size());
  if (Panel01->isHidden() || !area.contains(screenPos)) return;
  ZoomOutStep();
}

void TFormOcr::ImageRotateLeftClick() {
  if (Panel01->isHidden()) return;
  RotatePictureLeft();
}

void TFormOcr::RotatePictureLeft() {
  QImage turned = RotatePictureLeft24(Image01->bitmap);
  if (turned.isNull()) return;
  const QRect g = Image01->geometry();
  // The turn keeps the picture's centre and swaps its sides. At (100, 50) with 400 x 200 the
  // centre is (300, 150), so the turned picture is 200 x 400 at (200, -50). The zoom factor stays
  // valid because the bitmap's sides are swapped too.
  const int cx = g.x() + g.width() / 2, cy = g.y() + g.height() / 2;
  const int w = g.height(), h = g.width();
  Image01->bitmap = std::move(turned);
  const int mx = Panel01->width() / 2, my = Panel01->height() / 2;
  // Limits the left and top edges to the panel's centre, the same bound that ApplyCentreRule uses
  // for them.
  Image01->setGeometry(std::min(cx - w / 2, mx), std::min(cy - h / 2, my), w, h);
  Image01->update();
}

void TFormOcr::Image01MouseDown(QWidget* sender, Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::LeftButton) return;
  // Kept in Panel01's coordinates. The picture moves under the pointer during a drag, so positions
  // relative to it would shift with every move and make it jitter.
  dragAnchor = pos + sender->pos();
}

void TFormOcr::Image01MouseMove(QWidget* sender, Qt::MouseButtons buttons, const QPoint& pos) {
  if (!(buttons & Qt::LeftButton) || dragAnchor == QPoint(-1, -1)) return;
  const QPoint p = pos + sender->pos();
  if (p == dragAnchor) return;
  // Moves by the distance since the last event and then takes the new position as the anchor. The
  // centre rule is not applied here but at the release, so the picture may be pulled further out
  // while the button is held.
  Image01->move(Image01->pos() + (p - dragAnchor));
  dragAnchor = p;
}

void TFormOcr::Image01MouseUp(QWidget*, Qt::MouseButton, const QPoint&) {
  // Releasing any button ends the drag; the picture then springs back if it was pulled too far.
  dragAnchor = QPoint(-1, -1);
  ApplyCentreRule();
}

// --- job control ------------------------------------------------------------------------------

void TFormOcr::RadioButtonGeneralClick() { ocrMode = OcrModeGeneral; }
void TFormOcr::RadioButtonFormClick() { ocrMode = OcrModeForm; }

OcrCropGeometry TFormOcr::VisibleCrop() const {
  OcrCropGeometry crop;
  const QRect g = Image01->geometry();
  const QImage& bitmap = Image01->bitmap;
  const int pw = Panel01->width(), ph = Panel01->height();
  // The first picture point visible in the panel: a negative position means that part is scrolled
  // off, so the visible area starts at 0.
  crop.visibleOrigin = QPoint(std::max(g.x(), 0), std::max(g.y(), 0));
  const int w = std::min(g.x() + g.width(), pw) - crop.visibleOrigin.x();
  const int h = std::min(g.y() + g.height(), ph) - crop.visibleOrigin.y();
  if (bitmap.isNull() || g.width() <= 0 || g.height() <= 0 || w <= 0 || h <= 0) return crop;
  // A 3840 x 2000 bitmap shown at 1920 x 1000, placed at (-100, 50) in a 960 x 1080 panel, shows
  // 960 x 1000 pixels. The offset is (100, 0) and the scale 2, so the source is (200, 0) with 1920
  // x 2000. The intersection with the bitmap's rectangle catches rounding at the far edges.
  const int ox = crop.visibleOrigin.x() - g.x(), oy = crop.visibleOrigin.y() - g.y();
  const float sx = static_cast<float>(bitmap.width()) / static_cast<float>(g.width());
  const float sy = static_cast<float>(bitmap.height()) / static_cast<float>(g.height());
  crop.source = QRect(Trunc(ox * static_cast<double>(sx)), Trunc(oy * static_cast<double>(sy)),
                      Trunc(w * static_cast<double>(sx)), Trunc(h * static_cast<double>(sy))) &
                bitmap.rect();
  // The crop is written at the size seen on the screen, so within the limits one crop pixel is one
  // panel pixel.
  int cw = w, ch = h;
  if (cw > OcrCropMaxWidth || ch > OcrCropMaxHeight) {
    // The larger excess divides both sides, which keeps the proportions: a crop twice the allowed
    // width and within the height is halved both ways.
    const float f = std::max(static_cast<float>(cw) / OcrCropMaxWidth,
                             static_cast<float>(ch) / OcrCropMaxHeight);
    cw = Trunc(cw / static_cast<double>(f));
    ch = Trunc(ch / static_cast<double>(f));
  }
  crop.output = QSize(std::max(cw, 0), std::max(ch, 0));
  return crop;
}

std::string TFormOcr::WriteVisibleCrop() {
  const OcrCropGeometry geometry = VisibleCrop();
  // Stored now because the reply comes later, when the picture may have been moved;
  // ShowGeneralResult adds these to the positions in the reply.
  visibleLeft = geometry.visibleOrigin.x();
  visibleTop = geometry.visibleOrigin.y();
  if (geometry.IsEmpty()) return {};
  const std::vector<uint8_t> jpeg = EncodeCropJpeg(
      Image01->bitmap, geometry.source, geometry.output.width(), geometry.output.height());
  if (jpeg.empty()) return {};
  const std::string path = MakeTempJpegPath();
  if (path.empty()) return {};
  // The temporary file may exist although filling it failed, so it is removed here; with an empty
  // result the caller has no path left to delete it by.
  if (!FillTempFile(path, jpeg.data(), jpeg.size())) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return {};
  }
  return path;
}

void TFormOcr::DeleteCrop() {
  // Clearing the path after removal makes repeated calls harmless, which matters because the
  // start, the reply and the destructor all call this. A failed removal is ignored.
  if (cropPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove(cropPath, ec);
  cropPath.clear();
}

void TFormOcr::CentreBusyLabels() {
  // The labels must take the size of their current text before their widths are used. They are
  // centred together as one line; the timer later resizes only the dots, so the busy text does not
  // shift as they change.
  LabelOcring->adjustSize();
  LabelOcrWaiting->adjustSize();
  const int pw = Panel01->width(), ph = Panel01->height();
  const int left = std::max(0, (pw - LabelOcring->width() - LabelOcrWaiting->width()) / 2);
  const int top = std::max(0, (ph - LabelOcring->height()) / 2);
  LabelOcring->move(left, top);
  LabelOcrWaiting->move(left + LabelOcring->width(), top);
}

void TFormOcr::ImageOcrStartClick() {
  if (Panel01->isHidden()) return;
  // One job at a time: the thread takes a new job only while parked.
  if (!ocrThread->Suspended()) return;
  // Drops what an earlier run may have left, and only after the check above, since a running job
  // still needs its file.
  DeleteCrop();
  cropPath = WriteVisibleCrop();
  if (cropPath.empty()) {
    ShowOcrError(ocrEncoding);
    return;
  }
  ImageMask->setGeometry(0, 0, Panel01->width(), Panel01->height());
  LabelOcring->setText(QString::fromUtf8(OcrBusyText));
  CentreBusyLabels();
  for (QWidget* w : {ImageMask, static_cast<QWidget*>(LabelOcring),
                     static_cast<QWidget*>(LabelOcrWaiting)}) {
    w->show();
    w->raise();
  }
  TimerOcring->start();
  // Job, mode and timeouts are set while the thread is parked, and Resume comes last so that it
  // starts with all of them in place. The timeouts must be set for each job because a stop lowers
  // them on the same client.
  ocrThread->SetJob(cropPath, ocrMode);
  client->SetConnectTimeout(OcrJobTimeoutMs);
  client->SetReadTimeout(OcrJobTimeoutMs);
  ImageOcrStart->hide();
  ImageOcrStartSel->hide();
  ImageOcrStop->show();
  ImageOcrStopSel->hide();
  // Return and rotate are hidden while the job runs; ResetAfterOcr or a shown result brings them
  // back.
  PanelBackReturn->hide();
  PanelBackRotateLeft->hide();
  ocrThread->Resume();
}

void TFormOcr::TimerOcringTimer() {
  const QString text = LabelOcrWaiting->text();
  // Steps from three dots to none, one, two and back to three. Any other text also leads to the
  // full three, so the cycle always recovers.
  QString next = kWaitingDots;
  if (text == kWaitingDots) next = " ";
  else if (text == " ") next = " .";
  else if (text == " .") next = " . .";
  LabelOcrWaiting->setText(next);
  LabelOcrWaiting->adjustSize();
}

void TFormOcr::ImageOcrStopClick() {
  LabelOcring->setText(QString::fromUtf8(OcrStoppingText));
  CentreBusyLabels();
  // A parked thread needs no stop request. Otherwise this only asks: the mask stays until the
  // thread's message arrives, and WMOcrResult then finds the request and resets the window.
  if (ocrThread->Suspended()) return;
  client->SetConnectTimeout(OcrStopTimeoutMs);
  client->SetReadTimeout(OcrStopTimeoutMs);
  ocrThread->RequestStop();
}

void TFormOcr::ShowStartButton() {
  ImageOcrStop->hide();
  ImageOcrStopSel->hide();
  ImageOcrStart->show();
  ImageOcrStartSel->hide();
}

void TFormOcr::ImageReturnClick() {
  // Goes back to choosing a picture. The old bitmap is only hidden with its panel and stays until
  // another file replaces it.
  PanelBackOpenPicture->show();
  PanelBackOpenCamera->show();
  for (QWidget* w : std::initializer_list<QWidget*>{
           Panel01, PanelBackReturn, PanelBackRotateLeft, StringGrid1, ImageMask, LabelOcring,
           LabelOcrWaiting, PanelBackExport, PanelBackRestart})
    w->hide();
  ShowStartButton();
  PanelBackOcrStart->show();
  RadioButtonGeneral->show();
  RadioButtonForm->show();
  FreeResultLabels();
  TimerOcring->stop();
}

void TFormOcr::ImageRestartClick() {
  // Clears the results but leaves the picture with its zoom and position, so the same view can be
  // recognised again, perhaps in the other mode.
  for (QWidget* w : std::initializer_list<QWidget*>{StringGrid1, PanelBackExport, PanelBackRestart})
    w->hide();
  ShowStartButton();
  PanelBackOcrStart->show();
  RadioButtonGeneral->show();
  RadioButtonForm->show();
  FreeResultLabels();
}

// --- results ---------------------------------------------------------------------------------------

void TFormOcr::WMOcrResult(TMessage& message) {
  // The job is over, whatever it reports: its crop is not needed any more.
  DeleteCrop();
  // A stopped job still sends its message. Its result is not looked at, even if it finished before
  // the stop took effect.
  if (ocrThread->IsStopRequested()) {
    ResetAfterOcr();
    return;
  }
  const std::string text = ocrThread->GetResultText();
  // The text "0" stands for a failed job; the reason is in the thread's error code.
  if (text == "0") {
    ShowOcrError(ocrThread->GetErrorCode());
    return;
  }
  // The memo keeps the text up to its first NUL.
  MemoOcrResult->setPlainText(QString::fromStdString(TextUpToNul(text)));
  QJsonObject reply;
  if (!ParseJsonObject(MemoOcrResult->toPlainText().toStdString(), &reply)) {
    ShowOcrError(ocrThread->GetErrorCode());
    return;
  }
  // The mode comes from the message rather than from ocrMode, because the radio buttons stay
  // usable during a job and may have been switched since it began.
  const bool shown = static_cast<int>(message.WParam) == OcrModeForm ? ShowFormResult(reply)
                                                                     : ShowGeneralResult(reply);
  // The show functions have already reported the problem and reset the window when they return
  // false.
  if (!shown) return;
  ImageMask->hide();
  LabelOcring->hide();
  LabelOcrWaiting->hide();
  TimerOcring->stop();
  for (QWidget* w : {PanelBackExport, PanelBackRestart, PanelBackReturn, PanelBackRotateLeft})
    w->show();
  PanelBackExport->raise();
  PanelBackRestart->raise();
}

void TFormOcr::ShowOcrError(int code) {
  const char* text = nullptr;
  switch (code) {
    case ocrNoText: text = OcrNoTextText; break;
    case ocrNetwork: text = OcrNetworkText; break;
    case ocrEncoding: text = OcrEncodingText; break;
    case ocrRequest: text = OcrRequestText; break;
    case ocrResult: text = OcrResultText; break;
    default: break;
  }
  // The box is modal and comes before the reset, so the mask still covers the picture while the
  // message is read. A code without a text resets the window silently.
  if (text) platform::MessageBox(this, text, OcrBoxCaption, platform::MB_OK);
  ResetAfterOcr();
}

void TFormOcr::ResetAfterOcr() {
  ImageMask->hide();
  LabelOcring->hide();
  LabelOcrWaiting->hide();
  TimerOcring->stop();
  PanelBackReturn->show();
  PanelBackRotateLeft->show();
  ShowStartButton();
}

bool TFormOcr::ShowGeneralResult(const QJsonObject& reply) {
  const QJsonValue words = reply.value("words_result");
  if (!words.isArray() || words.toArray().isEmpty()) {
    ShowOcrError(ocrNoText);
    return false;
  }
  PanelBackOcrStart->hide();
  RadioButtonGeneral->hide();
  RadioButtonForm->hide();
  struct Item {
    long long left = 0, top = 0, width = 0, height = 0;
    QString words;
  };
  std::vector<Item> items;
  constexpr long long lo = std::numeric_limits<int32_t>::min();
  constexpr long long hi = std::numeric_limits<int32_t>::max();
  for (const QJsonValue& element : words.toArray()) {
    // An element with a missing or malformed field keeps these zeros and an empty text. It still
    // gets a label, and so an empty line in an export.
    Item item;
    const QJsonObject e = element.toObject();
    const QJsonValue location = e.value("location");
    const QJsonObject l = location.toObject();
    long long width = 0, top = 0, height = 0, left = 0;
    if (location.isObject() && WholeNumber(l.value("width"), lo, hi, &width) &&
        WholeNumber(l.value("top"), lo, hi, &top) && WholeNumber(l.value("height"), lo, hi, &height) &&
        WholeNumber(l.value("left"), lo, hi, &left) && e.value("words").isString())
      item = {left, top, width, height, e.value("words").toString()};
    items.push_back(item);
  }
  FreeResultLabels();
  auto clampInt = [](long long v) {
    // Half of int's range on each side, so that a position plus a size from a damaged reply cannot
    // overflow inside QRect.
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min() / 2,
                                                  std::numeric_limits<int>::max() / 2));
  };
  for (const Item& item : items) {
    auto* label = new QLabel(PanelOcr);
    label->setFont(LabelTemplate->font());
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet("color: black; background: transparent;");
    label->setText(item.words);
    // Words appear on the right half where they stand on the left: a word 40 pixels into a crop
    // that began at x 100 goes to 140. The box from the reply must be set before FitLabelFont,
    // which measures against it; adjustSize afterwards gives the label its text's own size.
    label->setGeometry(clampInt(item.left + visibleLeft), clampInt(item.top + visibleTop),
                       clampInt(std::max(0LL, item.width)), clampInt(std::max(0LL, item.height)));
    label->show();
    FitLabelFont(label);
    label->adjustSize();
    resultLabels.push_back(label);
  }
  return true;
}

void TFormOcr::FitLabelFont(QLabel* label) {
  const QString text = label->text();
  auto apply = [label](int size) {
    QFont font = label->font();
    // Replaces the pixel size taken over from the template. ResultLines needs a point size,
    // because pointSizeF is -1 for a font sized in pixels.
    font.setPointSize(size);
    label->setFont(font);
  };
  auto fits = [label, &text] {
    const QFontMetrics metrics(label->font());
    return metrics.height() <= label->height() && metrics.horizontalAdvance(text) <= label->width();
  };
  // The loop below grows the font until the word no longer fits, and the last line then steps
  // back. A word that fits at 30 but not at 31 ends at 30; one too large at 20 leaves the loop at
  // once and only shrinks. At the smallest size it may still not fit.
  int size = kFitStartSize;
  for (;;) {
    apply(size);
    if (!fits() || size >= kFitMaxSize) break;
    ++size;
  }
  while (!fits() && size > kFitMinSize) apply(--size);
}

void TFormOcr::FreeResultLabels() {
  for (QLabel* label : resultLabels) delete label;
  resultLabels.clear();
}

bool TFormOcr::ShowFormResult(const QJsonObject& reply) {
  const QJsonObject result = reply.value("result").toObject();
  // The table is JSON inside JSON: "result_data" is a string that has to be parsed a second time.
  // A wrong type or another code at any level is reported as no text found.
  long long retCode = 0;
  QJsonObject data;
  if (!reply.value("result").isObject() ||
      !WholeNumber(result.value("ret_code"), LLONG_MIN / 2, LLONG_MAX / 2, &retCode) ||
      retCode != 3 || !result.value("result_data").isString() ||
      !ParseJsonObject(result.value("result_data").toString().toStdString(), &data)) {
    ShowOcrError(ocrNoText);
    return false;
  }
  long long formNum = 0;
  const QJsonValue forms = data.value("forms");
  if (!WholeNumber(data.value("form_num"), 1, LLONG_MAX / 2, &formNum) || !forms.isArray() ||
      forms.toArray().isEmpty()) {
    ShowOcrError(ocrNoText);
    return false;
  }
  // Declared outside the loop because the column widths below need it. Every form with a body
  // clears and resizes the same grid, so the last such form is the one that stays.
  int maxCol = 0;
  std::vector<int> rows, columns;
  for (const QJsonValue& form : forms.toArray()) {
    const QJsonValue body = form.toObject().value("body");
    if (!body.isArray() || body.toArray().isEmpty()) continue;
    int maxRow = 0;
    maxCol = 0;
    for (const QJsonValue& cell : body.toArray()) {
      const QJsonObject c = cell.toObject();
      if (!CellIndices(c.value("row"), kMaxGridRow, &rows) ||
          !CellIndices(c.value("column"), kMaxGridColumn, &columns))
        continue;
      // This first pass only finds the size. A cell spanning rows [1, 2] in column [0] needs three
      // rows and one column, since indices count from 0. The grid must have its full size before
      // the second pass sets items.
      maxRow = std::max(maxRow, *std::max_element(rows.begin(), rows.end()));
      maxCol = std::max(maxCol, *std::max_element(columns.begin(), columns.end()));
    }
    StringGrid1->clearContents();
    StringGrid1->setColumnCount(maxCol + 1);
    StringGrid1->setRowCount(maxRow + 1);
    for (const QJsonValue& cell : body.toArray()) {
      const QJsonObject c = cell.toObject();
      if (!c.contains("word") || !CellIndices(c.value("row"), kMaxGridRow, &rows) ||
          !CellIndices(c.value("column"), kMaxGridColumn, &columns))
        continue;
      const QJsonValue word = c.value("word");
      // A number is turned into text, and any other type gives an empty cell.
      const QString text = word.isString() ? word.toString()
                           : word.isDouble() ? QString::number(word.toDouble())
                                             : QString();
      // A merged cell's text is repeated in every cell it covers, which a plain grid needs for its
      // exported rows to be complete. The grid owns the items and deletes one that is replaced.
      for (int r : rows)
        for (int col : columns) StringGrid1->setItem(r, col, new QTableWidgetItem(text));
    }
    // The first row and column keep the grid's fixed, header-like look.
    const QColor fixed(0xF0, 0xF0, 0xF0);
    for (int r = 0; r <= maxRow; ++r)
      for (int col = 0; col <= maxCol; ++col) {
        if (r != 0 && col != 0) continue;
        QTableWidgetItem* item = StringGrid1->item(r, col);
        // A cell the reply did not mention has no item, and a background can only be set on an
        // item.
        if (!item) StringGrid1->setItem(r, col, item = new QTableWidgetItem());
        item->setBackground(fixed);
      }
  }
  gridColumns = maxCol + 1;
  // The grid fills the panel down to 10 pixels above the export button, so once raised it covers
  // the start button and the mode choices, which are not hidden in this mode.
  StringGrid1->setGeometry(0, 0, PanelOcr->width(), std::max(0, PanelBackExport->y() - 10));
  for (int col = 0; col < StringGrid1->columnCount(); ++col)
    StringGrid1->setColumnWidth(col, PanelOcr->width() / gridColumns);
  StringGrid1->show();
  StringGrid1->raise();
  return true;
}

// The exported font is the designed family's name, not the installed face that stands in for it on
// this machine.
std::vector<ExportLine> TFormOcr::ResultLines() const {
  std::vector<ExportLine> lines;
  for (const QLabel* label : resultLabels)
    lines.push_back({label->text(), QString::fromUtf8(kLabelFamily), label->font().pointSizeF()});
  return lines;
}

ExportGrid TFormOcr::GridCells() const {
  ExportGrid grid(StringGrid1->rowCount());
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      // Cells without an item become empty strings, so each row has the same number of columns.
      const QTableWidgetItem* item = StringGrid1->item(r, c);
      grid[r].push_back(item ? item->text() : QString());
    }
  return grid;
}

void TFormOcr::ImageExportClick() {
  // There must be something to export: labels in the general mode, a visible grid in the form
  // mode. ImageReturnClick and ImageRestartClick free the labels and hide the grid, which is why
  // these tests suffice.
  if (ocrMode == OcrModeGeneral && resultLabels.empty()) return;
  if (ocrMode == OcrModeForm && StringGrid1->isHidden()) return;
  if (!FormOcrExport || !FormOcrExportResult) return;
  FormOcrExport->SetMode(ocrMode);
  if (platform::ShowModal(FormOcrExport) != mrOk) return;
  exportFormat = FormOcrExport->GetFormatIndex();
  // Guards the index into kExtensions just below.
  if (exportFormat < 0 || exportFormat > 4) return;
  exportPath = platform::NativePath(FormOcrExport->GetExportFolder() + "\\" +
                                    FormOcrExport->GetExportFileName() + kExtensions[exportFormat]);
  if (!ExportResult()) return;
  FormOcrExportResult->SetMessage(std::string(OcrExportDoneText) + "\r\n" + exportPath);
  if (platform::ShowModal(FormOcrExportResult) != mrOk) return;
  // After a confirmed export, either the folder holding the file or the file itself is opened;
  // closing the box in another way opens neither.
  if (FormOcrExportResult->GetOpenFolder())
    platform::ShellOpen(std::filesystem::path(exportPath).parent_path().string());
  else
    platform::ShellOpen(exportPath);
}

bool TFormOcr::ExportResult() {
  // A table can only be exported as index 1, ".xls"; any other format returns false and the export
  // ends without the done message.
  if (ocrMode == OcrModeForm)
    return exportFormat == 1 && ExportGridToExcel(GridCells(), exportPath);
  const std::vector<ExportLine> lines = ResultLines();
  switch (exportFormat) {
    case 0: return ExportTextToWord(lines, exportPath);
    case 1: return ExportTextToExcel(lines, exportPath);
    case 2: return ExportTextToTxt(lines, exportPath);
    case 3: return ExportTextToRtf(lines, exportPath);
    case 4: return ExportTextToPdf(lines, exportPath);
    default: return false;
  }
}

// --- close ---------------------------------------------------------------------------------------------

bool TFormOcr::FormCloseQuery() {
  // While a job runs the window refuses to close and asks the user to stop it first. After a stop,
  // closing works once the thread is parked again.
  if (ocrThread && !ocrThread->Suspended()) {
    platform::MessageBox(this, OcrStopFirstText, OcrBoxCaption, platform::MB_OK);
    return false;
  }
  return true;
}

void TFormOcr::FormClose() { FreeResultLabels(); }

void TFormOcr::reject() {
  // The close box, Esc and a close request all end here.
  if (!FormCloseQuery()) return;
  // The result labels are freed, but the picture and the grid are kept as they are if the form is
  // shown again.
  FormClose();
  QDialog::reject();
}
