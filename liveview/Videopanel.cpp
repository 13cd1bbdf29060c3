#include "liveview/Videopanel.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include "platform/memory/FrameBuffer.h"
#include "platform/trace/Trace.h"

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
  // The backing image covers the whole widget: Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TVideoPanel::Compose(int width, int height, bool cameraFrame,
                          const std::function<void(QImage&)>& compose) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard lock(PanelLock);
  if (Backing.width() != width || Backing.height() != height) {
    if (Prepared.size() == QSize(width, height)) Backing.swap(Prepared);
    else Backing = platform::MakeFrameImage(width, height, QImage::Format_RGB32);
    Prepared = QImage();
    Backing.fill(Qt::black);
  }
  Composes++;
  compose(Backing);
  if (cameraFrame) CameraFrames++;
}

void TVideoPanel::Prepare(int width, int height) {
  if (width <= 0 || height <= 0) return;
  {
    std::lock_guard lock(PanelLock);
    if (Backing.size() == QSize(width, height) || Prepared.size() == QSize(width, height)) return;
  }
  // Filled here so its memory is in place; Compose fills it again anyway.
  QImage image = platform::MakeFrameImage(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
  std::lock_guard lock(PanelLock);
  if (Backing.size() != QSize(width, height)) Prepared.swap(image);
}

void TVideoPanel::RequestRepaint() {
  // Named rather than a member pointer: a queued member pointer is an object
  // this thread makes and the GUI thread reads, handed over inside Qt where
  // the race detector cannot see it.
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void TVideoPanel::RequestRepaint(const QRect& changed) {
  {
    std::lock_guard lock(PanelLock);
    Changed |= changed;
  }
  QMetaObject::invokeMethod(this, "RepaintChanged", Qt::QueuedConnection);
}

void TVideoPanel::RepaintChanged() {
  QRect changed;
  {
    std::lock_guard lock(PanelLock);
    std::swap(changed, Changed);
  }
  if (!changed.isEmpty()) update(changed);
}

QImage TVideoPanel::GrabBacking() const {
  std::lock_guard lock(PanelLock);
  return Backing.copy();
}

void TVideoPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  std::lock_guard lock(PanelLock);
  if (Backing.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // Only the part to be repainted is copied: while the picture alone moves,
  // that is the picture's rectangle, not the whole panel.
  const QRect part = event->rect() & Backing.rect();
  if (!part.isEmpty()) painter.drawImage(part.topLeft(), Backing, part);
  // A paint after a camera frame was composed puts it on the screen (with
  // any others composed since, which the screen never had).
  const std::uint64_t composed = CameraFrames.load();
  if (composed != PaintedCameraFrames) {
    if (PaintedCameraFrames == 0) platform::TraceMilestone("first frame");
    PaintedCameraFrames = composed;
    FramesShown.Add();
  }
}
