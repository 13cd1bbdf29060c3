#pragma once
// TVideoPanel: the widget the live picture is shown in. Frame threads compose
// the whole video area into its backing image under the panel's lock and ask
// for a repaint; paintEvent only copies the backing image to the screen.
// Whatever reads "what is on the screen" reads the backing image.
#include <QImage>
#include <QWidget>

#include <functional>
#include <mutex>

class TVideoPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TVideoPanel(QWidget* parent = nullptr);

  // Runs compose on the backing image, resized (and then cleared) to
  // width x height first when it has another size, under the panel's lock.
  // Any thread. compose must not send messages or take the frame lock.
  void Compose(int width, int height, const std::function<void(QImage&)>& compose);

  // Schedules a repaint on the GUI thread. Any thread.
  void RequestRepaint();

  // A copy of the backing image. Any thread.
  QImage GrabBacking() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mutable std::mutex PanelLock;  // guards Backing
  QImage Backing;
  bool FramePresented = false;  // GUI thread
};
