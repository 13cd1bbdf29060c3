#pragma once
// TFormPhotoDelay: the countdown of a timed photo, 5 or 10 seconds, chosen by
// a click (or touch) on one of two panels. Created once at start-up and
// reused. GUI thread.
#include <QFrame>

#include "ui/Modalform.h"

class QLabel;

// A raised panel that turns silver while pressed and reports a click.
class TDelayPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TDelayPanel(QWidget* parent);
  void SetPressed(bool pressed);

 signals:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TFormPhotoDelay : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormPhotoDelay(QWidget* owner = nullptr);

  // The last choice in seconds; 0 until the first one.
  int GetDelay() const { return delaySeconds; }

  QLabel* LabelSelect = nullptr;
  TDelayPanel* Panel5Sec = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelSec1 = nullptr;
  TDelayPanel* Panel10Sec = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* LabelSec2 = nullptr;

 private:
  void Choose(int seconds);
  int delaySeconds = 0;
};

extern TFormPhotoDelay* FormPhotoDelay;
