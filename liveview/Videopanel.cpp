#include "liveview/Videopanel.h"

#include <QMetaObject>
#include <QPainter>

#include "platform/trace/Trace.h"

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
  // The backing image covers the whole widget: Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TVideoPanel::Compose(int width, int height, const std::function<void(QImage&)>& compose) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard lock(PanelLock);
  if (Backing.width() != width || Backing.height() != height) {
    Backing = QImage(width, height, QImage::Format_RGB32);
    Backing.fill(Qt::black);
  }
  compose(Backing);
}

void TVideoPanel::RequestRepaint() {
  // Named rather than a member pointer: a queued member pointer is an object
  // this thread makes and the GUI thread reads, handed over inside Qt where
  // the race detector cannot see it.
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

QImage TVideoPanel::GrabBacking() const {
  std::lock_guard lock(PanelLock);
  return Backing.copy();
}

void TVideoPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  std::lock_guard lock(PanelLock);
  if (Backing.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.drawImage(0, 0, Backing);
  // The backing image exists once a frame thread composed a camera frame.
  if (!FramePresented) {
    FramePresented = true;
    platform::TraceMilestone("first frame");
  }
}
