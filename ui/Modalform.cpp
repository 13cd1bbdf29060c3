#include "ui/Modalform.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui/Pointerproc.h"
#include "ui/Scale.h"

TModalForm::TModalForm(QWidget* owner, int clientWidth, int clientHeight, bool closeBox)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                         (closeBox ? Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
                                   : Qt::WindowType(0))) {
  setFont(DialogFont(16, false));
  resize(clientWidth, clientHeight);
}

void TModalForm::FinishCreate() {
  ScaleForm(this);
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

void CenterOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!window || !screen) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = window->frameGeometry().size();
  window->move(area.x() + (area.width() - frame.width()) / 2,
               area.y() + (area.height() - frame.height()) / 2);
}

QString UiText(const std::u16string& text) { return QString::fromStdU16String(text); }
