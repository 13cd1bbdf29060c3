#include "liveview/Masklayer.h"

#include <QPainter>

#include <cstdio>

#include "platform/messages/Messages.h"

TFormMaskLayer* FormMaskLayer = nullptr;

namespace {

constexpr int kOpaque = 255;

TFormMaskLayer::SleepFn& Sleep() {
  static TFormMaskLayer::SleepFn sleep;
  return sleep;
}

}  // namespace

TFormMaskLayer::TFormMaskLayer(QWidget* mainWindow) : QWidget(mainWindow) {
  // Only its own black is drawn: nothing of the main window's style fills it.
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setStyleSheet("background: transparent;");
  hide();
}

void TFormMaskLayer::SetSleep(SleepFn sleep) { Sleep() = std::move(sleep); }

void TFormMaskLayer::SetAlphaBlendValue(int value) {
  alphaValue_ = value < 0 ? 0 : value > kOpaque ? kOpaque : value;
  if (isVisible()) repaint();
}

void TFormMaskLayer::SetAlphaBlend(bool on) {
  alphaBlend_ = on;
  if (isVisible()) repaint();
}

void TFormMaskLayer::Step() {
  if (Sleep()) Sleep()(FlashStepMs);
  else SleepServing(FlashStepMs);
}

void TFormMaskLayer::Flash() {
  // The sleeps serve incoming sends: a second report arriving meanwhile
  // shares this flash instead of restarting it halfway.
  if (flashing_) return;
  flashing_ = true;
  // A trace of each key photo's flash, for whoever watches the program run.
  std::fprintf(stderr, "shutter flash\n");
  if (QWidget* owner = parentWidget()) setGeometry(owner->rect());
  SetAlphaBlendValue(0);
  SetAlphaBlend(true);
  raise();
  show();
  int v = FlashStep;
  for (; v <= kOpaque; v += FlashStep) {
    SetAlphaBlendValue(v);
    Step();
  }
  Step();  // the next value would pass the top
  for (v = kOpaque - FlashStep; v >= 0; v -= FlashStep) {
    SetAlphaBlendValue(v);
    Step();
  }
  Step();  // the next value would pass zero
  SetAlphaBlendValue(kOpaque);
  SetAlphaBlend(false);
  hide();
  flashing_ = false;
}

void TFormMaskLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.fillRect(rect(), QColor(0, 0, 0, alphaBlend_ ? alphaValue_ : kOpaque));
}
