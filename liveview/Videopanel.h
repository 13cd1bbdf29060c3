#pragma once
// TVideoPanel: the widget the live picture is shown in. Frame threads compose
// the whole video area into its backing image under the panel's lock and ask
// for a repaint; paintEvent only copies the backing image to the screen.
// Whatever reads "what is on the screen" reads the backing image.
#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/trace/Trace.h"

class TVideoPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TVideoPanel(QWidget* parent = nullptr);

  // Runs compose on the backing image, resized (and then cleared) to
  // width x height first when it has another size, under the panel's lock.
  // Any thread. compose must not send messages or take the frame lock.
  void Compose(int width, int height, const std::function<void(QImage&)>& compose) {
    Compose(width, height, false, compose);
  }
  // The same; cameraFrame tells that the composition holds a new camera frame.
  void Compose(int width, int height, bool cameraFrame,
               const std::function<void(QImage&)>& compose);

  // Makes the backing image of width x height ahead of the first Compose of
  // that size, outside the lock; nothing shows it before that Compose. Any thread.
  void Prepare(int width, int height);

  // Schedules a repaint on the GUI thread. Any thread.
  void RequestRepaint();
  // Schedules a repaint of only the part that changed. Any thread.
  void RequestRepaint(const QRect& changed);

  // How many times Compose has run compose, this one included while it
  // runs: a composer sees from it whether anyone else composed in between.
  std::uint64_t ComposeCount() const { return Composes.load(); }

  // A copy of the backing image. Any thread.
  QImage GrabBacking() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private slots:
  void RepaintChanged();

 private:
  mutable std::mutex PanelLock;  // guards Backing, Prepared and Changed
  QImage Backing;
  QImage Prepared;  // the next Backing, made by Prepare
  // Camera frames composed so far, and how many of them the screen had at
  // the last paint: what the trace counts as frames shown.
  std::atomic<std::uint64_t> CameraFrames{0};
  std::uint64_t PaintedCameraFrames = 0;  // GUI thread
  platform::TraceCounter FramesShown{"frames"};
  QRect Changed;  // what the partial repaints asked for so far
  std::atomic<std::uint64_t> Composes{0};
};
