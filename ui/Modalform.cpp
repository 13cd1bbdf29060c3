/*
 * Gives small dialogs their common life: a subclass constructs the form at design size, adds its
 * controls, then calls FinishCreate, which scales the form, fixes its size and attaches touch
 * filters. Each showing centres the window again. Controls added after FinishCreate miss the
 * indicator sizing and the touch filters, because it looks up the children that exist at that
 * moment. The free functions supply fonts, controls and window measurements.
 */
#include "ui/Modalform.h"

#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "platform/dialogs/Dialogs.h"

#include "ui/Pointerproc.h"
#include "ui/Scale.h"

TModalForm::TModalForm(QWidget* owner, int clientWidth, int clientHeight, bool closeBox)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                         (closeBox ? Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
                                   : Qt::WindowType(0))) {
  // A dialog of its own look, whoever owns it.
  setPalette(platform::DialogPalette());
  setFont(DialogFont(16, false));
  resize(clientWidth, clientHeight);
}

void TModalForm::FinishCreate() {
  ScaleForm(this);
  // Check marks grow with the captions beside them.
  constexpr int kIndicatorSize = 13;
  // When 13 scales to itself the native indicators stay, since a style sheet would replace their
  // look.
  if (ScaleValue(kIndicatorSize) != kIndicatorSize) {
    const QString indicator = QString("::indicator { width: %1px; height: %1px; }").arg(ScaleValue(kIndicatorSize));
    for (QRadioButton* button : findChildren<QRadioButton*>()) button->setStyleSheet("QRadioButton" + indicator);
    for (QCheckBox* box : findChildren<QCheckBox*>()) box->setStyleSheet("QCheckBox" + indicator);
  }
  // Runs after scaling, so the locked size is the scaled one.
  setFixedSize(size());
  if (IsWindows10OrLater()) {
    new TouchPointerFilter(this);
    // A button is a window of its own on the design's system; here each one
    // gets the touch that lands on it.
    for (QPushButton* button : findChildren<QPushButton*>()) new TouchPointerFilter(button);
  }
}

void TModalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnScreen(this);
}

QFont DialogFont(int pixels, bool bold) {
  QFont font(kDialogFontFamily);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h, int fontPixels) {
  auto* button = new QPushButton(parent);
  button->setGeometry(x, y, w, h);
  button->setFont(DialogFont(fontPixels, true));
  // QDialog makes its buttons auto-default; with both flags off, its Enter handling finds no
  // button to click.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, int fontPixels, bool bold) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  label->setFont(DialogFont(fontPixels, bold));
  return label;
}

QSize OuterSize(QWidget* window) {
  // A null window gives an invalid size, whose width and height are -1.
  if (!window) return {};
  // The frame belongs to the platform window, made here if need be.
  window->winId();
  const QWindow* handle = window->windowHandle();
  const QMargins frame = handle ? handle->frameMargins() : QMargins();
  return window->size().grownBy(frame);
}

void CenterOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!window || !screen) return;
  const QRect area = screen->availableGeometry();
  // The frame counts too: a 320-pixel-wide frame in a 1920-pixel area at x 0 goes to x 800.
  const QSize frame = window->frameGeometry().size();
  window->move(area.x() + (area.width() - frame.width()) / 2,
               area.y() + (area.height() - frame.height()) / 2);
}

QString UiText(const std::u16string& text) { return QString::fromStdU16String(text); }
