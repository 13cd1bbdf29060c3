#pragma once
// TFormOcr: the full-screen window in which a picture's text is recognised.
// The left half shows a picture opened from disk, which the user pans, zooms
// with the wheel and turns; the right half holds the mode choice, the start
// and stop buttons and, after a job, the result: labels standing where the
// words stand in the picture, or a grid for a table, with export and
// restart. Starting crops exactly the visible part of the picture to a JPEG
// that OcrThread sends to the cloud service. A first-use guide of three
// pictures may stand in place of the picture side. Fixed Simplified Chinese
// texts. Created once at start-up and shown modally; GUI thread only.
#include <QDialog>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "documents/Exportapi.h"
#include "documents/Ocrhost.h"
#include "documents/Ocrthread.h"
#include "platform/messages/Messages.h"

class QCheckBox;
class QJsonObject;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QTableWidget;
class QTimer;
class QWheelEvent;

namespace platform {
class THttpClient;
}

// Texts of the job error boxes (caption OcrBoxCaption).
inline constexpr char OcrBoxCaption[] = "提示";
inline constexpr char OcrNoTextText[] = "无文字内容！";
inline constexpr char OcrNetworkText[] = "没有网络连接或网络繁忙，请检查网络再重试！";
inline constexpr char OcrEncodingText[] = "OCR编码错误，请重试！";
inline constexpr char OcrRequestText[] = "OCR请求错误，请重试！";
inline constexpr char OcrResultText[] = "OCR获取结果错误，请重试！";
inline constexpr char OcrStopFirstText[] = "请先停止识别！";
inline constexpr char OcrBusyText[] = "识别中,请稍候";
inline constexpr char OcrStoppingText[] = "正在停止,请稍候";
inline constexpr char OcrExportDoneText[] = "导出成功! 已经保存到:";

// The crop sent to the service is at most this size; larger visible parts
// are scaled down to fit.
constexpr int OcrCropMaxWidth = 1920;
constexpr int OcrCropMaxHeight = 1280;
constexpr int OcrCropQuality = 90;

// The zoom steps and their limits.
constexpr double OcrZoomStep = 1.1;
constexpr double OcrZoomMax = 5;
constexpr double OcrZoomMin = 0.1;

// Time-outs of the service's HTTP client while a job runs, and once the user
// asked it to stop.
constexpr int OcrJobTimeoutMs = 10000;
constexpr int OcrStopTimeoutMs = 1000;

// A quarter turn counter-clockwise of a 24-bit picture: the new pixel at
// column x, row y is the old one at column (old width - 1 - y), row x.
QImage RotatePictureLeft24(const QImage& picture);

// The source rectangle of picture stretched to width x height by taking the
// nearest source pixel of each output pixel; 24 bits per pixel. A null image
// when the rectangle is empty or not inside the picture.
QImage StretchNearest24(const QImage& picture, const QRect& source, int width, int height);

// The crop's JPEG (quality OcrCropQuality, 4:2:0): the same stretch handed to
// the encoder row by row. Empty when the stretch or the encoding fails.
std::vector<uint8_t> EncodeCropJpeg(const QImage& picture, const QRect& source, int width,
                                    int height);

// Where the visible part of the picture lies and what it becomes: its origin
// in panel coordinates, the bitmap rectangle under it and the crop's size.
struct OcrCropGeometry {
  QPoint visibleOrigin;
  QRect source;
  QSize output;
  // False when nothing of the picture is visible.
  bool IsEmpty() const { return source.isEmpty() || output.isEmpty(); }
};

// The picture control: shows its 24-bit bitmap stretched over its bounds.
class TOcrImage : public QWidget {
  Q_OBJECT
 public:
  explicit TOcrImage(QWidget* parent);
  QImage bitmap;  // full resolution, Format_RGB888

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TFormOcr : public QDialog, public MessageWindow {
  Q_OBJECT
 public:
  // host: owned. client: borrowed, the service's HTTP client; null: the
  // window makes its own, trusting the system's roots.
  explicit TFormOcr(std::unique_ptr<TOcrHost> host, platform::THttpClient* client = nullptr,
                    QWidget* owner = nullptr);
  // A running job is stopped, its request aborted and the thread joined,
  // serving what it sends meanwhile; the crop file is removed.
  ~TFormOcr() override;

  void Dispatch(TMessage& message) override;

  // --- creation and layout -------------------------------------------------
  void FormCreate();
  void LayoutWindow();
  void LayoutPictureSide();
  void LayoutGuide();
  void LayoutOcrSide();

  // --- picture side ----------------------------------------------------------
  void ImageOpenPictureClick();
  // The picture file chosen in the open dialog; "" when cancelled.
  std::string ChoosePictureFile();
  // Loads a picture file as the open action does after the dialog; false
  // (and nothing changed) when it cannot be loaded.
  bool OpenPictureFile(const std::string& path);
  void ImageOpenCameraClick();
  void ImageReturnClick();
  void ImageRotateLeftClick();
  void RotatePictureLeft();
  void FitPicture();
  void ApplyCentreRule();
  void ZoomInStep();
  void ZoomOutStep();
  void ZoomPicture();
  void ShowZoomFactor();
  // Wheel at a screen position: acts only over the visible picture area.
  void FormMouseWheelUp(const QPoint& screenPos);
  void FormMouseWheelDown(const QPoint& screenPos);
  void TimerShowZoomFactorTimer();
  // Pointer handlers of the picture and the busy mask; pos in the sender's
  // coordinates.
  void Image01MouseDown(QWidget* sender, Qt::MouseButton button, const QPoint& pos);
  void Image01MouseMove(QWidget* sender, Qt::MouseButtons buttons, const QPoint& pos);
  void Image01MouseUp(QWidget* sender, Qt::MouseButton button, const QPoint& pos);
  // Pressed look of the eight button pictures.
  void ImageOcrStartMouseDown(QLabel* button, Qt::MouseButton mouseButton);
  void ImageOcrStartMouseUp(QLabel* button);

  // --- guide ---------------------------------------------------------------------
  void ImageGuide1Click(QLabel* guide);
  void CheckBoxNoHintClick();

  // --- job control -------------------------------------------------------------
  void RadioButtonGeneralClick();
  void RadioButtonFormClick();
  void ImageOcrStartClick();
  // Crops the visible part of the picture to a new JPEG file (stretched to
  // at most 1920 x 1280, quality 90) and returns its path; "" when the
  // visible part is empty or the file cannot be written (nothing left then).
  // Sets visibleLeft and visibleTop.
  std::string WriteVisibleCrop();
  OcrCropGeometry VisibleCrop() const;
  void CentreBusyLabels();
  void TimerOcringTimer();
  void ImageOcrStopClick();
  void ImageRestartClick();

  // --- results -------------------------------------------------------------------
  void WMOcrResult(TMessage& message);
  void ShowOcrError(int code);
  void ResetAfterOcr();
  bool ShowGeneralResult(const QJsonObject& reply);
  void FitLabelFont(QLabel* label);
  void FreeResultLabels();
  bool ShowFormResult(const QJsonObject& reply);
  void ImageExportClick();
  bool ExportResult();
  // What the writers receive: the result labels' texts and fonts, in reply
  // order; the grid's cells.
  std::vector<ExportLine> ResultLines() const;
  ExportGrid GridCells() const;

  // --- close -------------------------------------------------------------------------
  // False (after the box) while a job runs.
  bool FormCloseQuery();
  void FormClose();

  OcrThread* Thread() const { return ocrThread.get(); }
  const std::string& CropPath() const { return cropPath; }

  // --- controls --------------------------------------------------------------------
  QWidget* PanelImage = nullptr;
  QWidget* Panel01 = nullptr;
  TOcrImage* Image01 = nullptr;
  QWidget* ImageMask = nullptr;
  QLabel* LabelOcring = nullptr;
  QLabel* LabelOcrWaiting = nullptr;
  QLabel* PanelZoomFactor01 = nullptr;
  QTimer* TimerShowZoomFactor = nullptr;
  QTimer* TimerOcring = nullptr;
  QWidget* PanelOcr = nullptr;
  QRadioButton* RadioButtonGeneral = nullptr;
  QRadioButton* RadioButtonForm = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QPlainTextEdit* MemoOcrResult = nullptr;
  QLabel* LabelTemplate = nullptr;
  QWidget* PanelGuide = nullptr;
  QLabel* ImageGuide1 = nullptr;
  QLabel* ImageGuide2 = nullptr;
  QLabel* ImageGuide3 = nullptr;
  QWidget* PanelNoHint = nullptr;
  QCheckBox* CheckBoxNoHint = nullptr;
  QLabel* ImageGuideOpenPicture = nullptr;
  QLabel* ImageGuideOpenCamera = nullptr;

  QWidget* PanelBackOpenPicture = nullptr;
  QLabel* ImageOpenPicture = nullptr;
  QLabel* ImageOpenPictureSel = nullptr;
  QWidget* PanelBackOpenCamera = nullptr;
  QLabel* ImageOpenCamera = nullptr;
  QLabel* ImageOpenCameraSel = nullptr;
  QWidget* PanelBackReturn = nullptr;
  QLabel* ImageReturn = nullptr;
  QLabel* ImageReturnSel = nullptr;
  QWidget* PanelBackRotateLeft = nullptr;
  QLabel* ImageRotateLeft = nullptr;
  QLabel* ImageRotateLeftSel = nullptr;
  QWidget* PanelBackOcrStart = nullptr;
  QLabel* ImageOcrStart = nullptr;
  QLabel* ImageOcrStartSel = nullptr;
  QLabel* ImageOcrStop = nullptr;
  QLabel* ImageOcrStopSel = nullptr;
  QWidget* PanelBackExport = nullptr;
  QLabel* ImageExport = nullptr;
  QLabel* ImageExportSel = nullptr;
  QWidget* PanelBackRestart = nullptr;
  QLabel* ImageRestart = nullptr;
  QLabel* ImageRestartSel = nullptr;

  // --- fields ----------------------------------------------------------------------------
  int ocrMode = OcrModeGeneral;
  float zoomFactor = 1.0f;
  QPoint dragAnchor{-1, -1};
  int visibleLeft = 0;
  int visibleTop = 0;
  std::vector<QLabel*> resultLabels;  // owned through PanelOcr
  std::string exportPath;
  int exportFormat = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void reject() override;

 private:
  QLabel* MakeButtonPicture(QWidget* back, const char* picture, int size);
  // Reads the pictures of the button and guide labels; done on the first
  // show, as the window is built at every start and rarely opened.
  void LoadPictures();
  QLabel* PressedTwin(QLabel* button) const;
  void ShowStartButton();
  void DeleteCrop();

  std::unique_ptr<TOcrHost> host;
  std::unique_ptr<platform::THttpClient> ownClient;
  platform::THttpClient* client = nullptr;  // borrowed or ownClient
  std::unique_ptr<OcrThread> ocrThread;
  std::string cropPath;  // the crop of the running job; "" when none
  int gridColumns = 0;
  // Labels whose picture file is read on the first show.
  std::vector<std::pair<QLabel*, const char*>> pendingPictures;
};

extern TFormOcr* FormOcr;
