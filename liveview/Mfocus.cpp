#include "liveview/Mfocus.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "camera/Usb_camera_api.h"
#include "liveview/Paletteplaces.h"
#include "platform/messages/Messages.h"
#include "ui/Mainview.h"
#include "ui/Scale.h"

TFormMFocus* FormMFocus = nullptr;

TFormMFocus::TFormMFocus(QWidget* mainWindow) : QWidget(mainWindow) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setStyleSheet("background: transparent;");
  setCursor(Qt::PointingHandCursor);
  hide();
  FormCreate();
}

void TFormMFocus::FormCreate() {
  const int side = ScaleValue(DesignSize);
  resize(side, side);
  setVisible(MainCam_HasManualFocus());
}

void TFormMFocus::FormShow() {
  const TPalettePlaces places = GetPalettePlaces();
  move(places.MinimiseHeight, places.BarTop - places.MinimiseHeight - height());
  // Over the video but under the palette: the menu column opens over the
  // button, and a press on Exit there must reach Exit.
  QWidget* palette = GetPaletteLayer();
  if (palette && palette->parentWidget() == parentWidget()) stackUnder(palette);
  else raise();
}

void TFormMFocus::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFormMFocus::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Input only where the button is drawn (the round face).
  setMask(QRegion(rect(), QRegion::Ellipse));
}

void TFormMFocus::ShowPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  if (isVisible()) repaint();
}

void TFormMFocus::ImageMFocusMouseDown() {
  ShowPressed(true);
  if (TMainView* view = GetMainView()) SendMessage(view->MainWindowHandle(), WM_FOCUS_REQUEST, 0, 0);
}

void TFormMFocus::mousePressEvent(QMouseEvent* event) {
  event->accept();
  ImageMFocusMouseDown();
}

// A round face with four focus corners and a centre point, drawn at the
// button's size so it stays crisp on any screen; at rest dark grey, pressed
// blue, the whole button at half alpha.
void TFormMFocus::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(AlphaValue / 255.0);
  const qreal s = width();
  const QRectF face(0.5, 0.5, s - 1.0, s - 1.0);
  p.setPen(QPen(QColor(255, 255, 255), s / 32.0));
  p.setBrush(pressed_ ? QColor(0, 120, 215) : QColor(40, 40, 40));
  p.drawEllipse(face);

  const qreal a = s * 0.30, b = s * 0.70, arm = s * 0.12;
  QPainterPath corners;
  for (const QPointF& c : {QPointF(a, a), QPointF(b, a), QPointF(a, b), QPointF(b, b)}) {
    const qreal dx = c.x() < s / 2 ? arm : -arm;
    const qreal dy = c.y() < s / 2 ? arm : -arm;
    corners.moveTo(c.x() + dx, c.y());
    corners.lineTo(c);
    corners.lineTo(c.x(), c.y() + dy);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255), s / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(corners);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255));
  p.drawEllipse(QPointF(s / 2, s / 2), s / 16.0, s / 16.0);
}
