#pragma once
// TFormMaskLayer: the black shutter flash over the whole main window after a
// photo taken with a camera key. A child of the main window that paints only
// its own black at its alpha value, so it shows without a compositor. Hidden
// except during a flash. GUI thread only.
#include <QWidget>

#include <functional>

class TFormMaskLayer : public QWidget {
 public:
  // The flash's steps: alpha up by this much per step to the top, then down.
  static constexpr int FlashStep = 20;
  static constexpr int FlashStepMs = 10;

  explicit TFormMaskLayer(QWidget* mainWindow);

  // Fades in (alpha 20, 40 ... 240) and out (235, 215 ... 15), one sleep
  // after each value and one more at each turn, then alpha 255, blending off,
  // hidden. Blocks the GUI thread for about a quarter of a second.
  void Flash();

  int AlphaBlendValue() const { return alphaValue_; }
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlendValue(int value);
  void SetAlphaBlend(bool on);

  // What a flash step sleeps with (tests count the steps); null: a sleep that
  // serves incoming sends meanwhile.
  using SleepFn = std::function<void(int ms)>;
  static void SetSleep(SleepFn sleep);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Step();
  int alphaValue_ = 255;
  bool alphaBlend_ = false;
  bool flashing_ = false;
};

extern TFormMaskLayer* FormMaskLayer;
