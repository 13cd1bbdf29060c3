// What a Rotate press costs until the panel shows it, against a zoom press.
// The rig: a 1920 x 1080 video panel showing the last 3264 x 2448 camera
// frame (the camera is still, so no new frame comes to help) with 200
// handwritten strokes on the live layer. A press does to the frame thread
// and the layer what the main window does for it, then the frame thread
// composes the panel.
//
// Rotate: the view rectangle's sides swap about its centre, the frame turns
// a quarter, the layer's strokes turn about the centre, the panel is composed.
// Zoom: the layer scales about the centre to the next zoom step, the view
// rectangle grows, the panel is composed.
//
// Both with the live frame shown and with a photo of the frame's size shown
// instead. Times are the process's CPU time. Printed: the medians; the last
// line is "ratio <n>", a Rotate press over a zoom press, the larger of the two.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchFrames.h"
#include "bench/MedianReporter.h"
#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "tests/support/FakeMainView.h"

namespace {

constexpr int PanelWidth = 1920;
constexpr int PanelHeight = 1080;
constexpr int FrameWidth = 3264;
constexpr int FrameHeight = 2448;
constexpr int Strokes = 200;

// Stroke n: a joined-up word of loops in cell n of a 20 x 10 grid.
std::unique_ptr<PenStroke> Handwriting(int n) {
  const int cellW = PanelWidth / 20, cellH = PanelHeight / 10;
  const int left = (n % 20) * cellW + 14, top = ((n / 20) % 10) * cellH + 14;
  auto s = CPen::NewStroke(n % static_cast<int>(PenColors.size()),
                           static_cast<float>(PenWidths[n % PenWidths.size()]), 1);
  for (int i = 0; i <= 120; ++i) {
    const double t = i / 120.0, a = t * 2 * 3.14159265 * 3;
    const double x = 0.12 + 0.76 * t + 0.12 * std::sin(a + n);
    const double y = 0.5 - 0.45 * std::sin(a);
    CPen::AddPoint(s.get(), left + static_cast<int>(x * (cellW - 28)),
                   top + static_cast<int>(y * (cellH - 28)));
  }
  return s;
}

TRect Centred(int w, int h) {
  const int left = (PanelWidth - w) / 2, top = (PanelHeight - h) / 2;
  return TRect{left, top, left + w, top + h};
}

struct Rig {
  Rig() : layer(PanelWidth, PanelHeight) {
    view.width = FrameWidth;
    view.height = FrameHeight;
    view.cameraOpen = true;
    panel.resize(PanelWidth, PanelHeight);
    thread.SetTargetWindow(&panel, PanelWidth, PanelHeight);
    // Fitted at 0.8 of the panel height, as a fit leaves it.
    rect = Centred(FrameWidth * 864 / FrameHeight, 864);
    thread.SetViewRect(rect);
    thread.SetPenLayer(&layer);
    for (int n = 0; n < Strokes; ++n) layer.AddStroke(Handwriting(n));
  }
  bool Shown() {
    thread.Feed(frame);
    return !thread.GetFrameBitmap().isNull();
  }
  // A photo of the frame's size shown instead of the live frame.
  void ShowStill() {
    still.Image = QImage(FrameWidth, FrameHeight, QImage::Format_RGB32);
    for (int y = 0; y < FrameHeight; ++y)
      for (int x = 0; x < FrameWidth; ++x)
        still.Image.setPixel(x, y, qRgb(x * 255 / FrameWidth, y * 255 / FrameHeight, (x ^ y) & 0xff));
    still.Bitmap = MakeBitmapOnBackground(still.Image);
    thread.SetPicture(&still);
  }
  void Rotate() {
    const TPoint c{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
    const int w = rect.Width(), h = rect.Height();
    rect = TRect{c.X - h / 2, c.Y - w / 2, c.X - h / 2 + h, c.Y - w / 2 + w};
    rotation = (rotation + 1) % 4;
    thread.SetViewRect(rect);
    if (still.Image.isNull())
      thread.SetRotation(rotation);
    else
      thread.RotatePicture();
    layer.SetRotation(rotation, c.X, c.Y);
    thread.Compose();
  }
  void Zoom() {
    // Between two steps, so every press scales.
    zoom = zoom > 1.0f ? 0.8f : 1.25f;
    const TPoint c{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
    const int w = static_cast<int>(FrameWidth * 864 / FrameHeight * zoom / 0.8f);
    const int h = static_cast<int>(864 * zoom / 0.8f);
    rect = TRect{c.X - w / 2, c.Y - h / 2, c.X - w / 2 + w, c.Y - h / 2 + h};
    layer.SetScale(c.X, c.Y, zoom);
    thread.SetViewRect(rect);
    thread.Compose();
  }
  FakeMainView view;
  TVideoPanel panel;
  CPen layer;
  struct Thread : BenchFrameThread {
    void Compose() { Present(); }
  } thread;
  std::vector<std::uint8_t> frame = DetailedCameraFrame(FrameWidth, FrameHeight);
  TStillPicture still;
  TRect rect;
  int rotation = 0;
  float zoom = 0.8f;
};

void ServeEvents(benchmark::State& state) {
  state.PauseTiming();
  QCoreApplication::processEvents();
  state.ResumeTiming();
}

// Arg: the live frame (0) or a still photo (1) shown.
void Presses(benchmark::State& state, void (Rig::*press)()) {
  Rig rig;
  if (!rig.Shown()) {
    state.SkipWithError("frame not shown");
    return;
  }
  if (state.range(0) != 0) rig.ShowStill();
  for (auto _ : state) {
    (rig.*press)();
    ServeEvents(state);
  }
}

void BM_RotatePress(benchmark::State& state) { Presses(state, &Rig::Rotate); }
void BM_ZoomPress(benchmark::State& state) { Presses(state, &Rig::Zoom); }

void Timing(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RotatePress)->Arg(0)->Arg(1)->Apply(Timing);
BENCHMARK(BM_ZoomPress)->Arg(0)->Arg(1)->Apply(Timing);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  MedianReporter reporter(/*cpuTime=*/true);
  RunInterleaved(argc, argv, reporter);

  double ratio = 0;
  for (const char* arg : {"0", "1"}) {
    const double rotate = reporter.Median("BM_RotatePress", arg);
    const double zoom = reporter.Median("BM_ZoomPress", arg);
    if (rotate <= 0 || zoom <= 0) {
      std::printf("ratio unavailable\n");
      return 1;
    }
    std::printf("%s: rotate press %.2f ms, zoom press %.2f ms, ratio %.3f\n",
                arg[0] == '0' ? "live frame" : "still photo", rotate, zoom, rotate / zoom);
    ratio = std::max(ratio, rotate / zoom);
  }
  std::printf("ratio %.3f\n", ratio);
  return 0;
}
