// What strokes on the live view cost per shown frame. The simulated camera's
// 1920 x 1080 MJPEG test card goes the way a USB camera's frame goes: the
// sample grabber turns it into BGR24 in a frame slot, the frame thread takes
// it, processes it and composes it into a 1920 x 1080 video panel with the
// live annotation layer on top. The same is measured for the frame thread
// alone (the slot already filled), the thread that must keep up with the
// camera. The strokes are handwriting: each a joined-up word of loops in its
// own cell of a 20 x 10 grid over the panel (200 strokes fill the screen),
// made from pointer moves the way the main window adds points, in the nine
// colours and the three widths in turn.
//
// Finishing a stroke: the layer holds n - 1 strokes already on screen; the
// n-th is added and the next camera frame shows it. Timed: the add and that
// frame. Untimed after each: the stroke is erased again and a frame shows
// that, so every iteration finishes the same n-th stroke. n = 1 and 200.
//
// A live frame: one camera frame with 200 strokes on screen, and with the
// layer empty.
//
// Times are the process's CPU time. Printed: the medians; for the whole way
// of a frame "finish_ratio" (the 200th stroke's frame over the first's) and
// "live_ratio" (a frame under 200 strokes over one without), and the same
// two for the frame thread alone; the last line is "ratio <n>", the larger
// of finish_ratio and live_ratio of the whole way, what a shown frame costs.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFrames.h"
#include "bench/MedianReporter.h"
#include "camera/Samplegrabbercb.h"
#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "platform/capture/FilterGraph.h"
#include "platform/capture/FrameConverter.h"
#include "platform/capture/TestCard.h"
#include "tests/support/FakeMainView.h"

using namespace platform::capture;

namespace {

constexpr int PanelWidth = 1920;
constexpr int PanelHeight = 1080;
constexpr int GridColumns = 20;
constexpr int GridRows = 10;
constexpr int CellWidth = PanelWidth / GridColumns;   // 96
constexpr int CellHeight = PanelHeight / GridRows;    // 108
constexpr int CellMargin = 14;                        // keeps the widest pen inside its cell

// The points the main window adds for a pointer that moved through `moves`:
// a point every 5 px at most along each move, the move's end twice.
void AddPointerMoves(PenStroke* s, const std::vector<QPoint>& moves) {
  CPen::AddPoint(s, moves.front().x(), moves.front().y());
  for (std::size_t i = 1; i < moves.size(); ++i) {
    const float lx = static_cast<float>(moves[i - 1].x()), ly = static_cast<float>(moves[i - 1].y());
    const float dx = moves[i].x() - lx, dy = moves[i].y() - ly;
    if (dx == 0 && dy == 0) continue;
    const int n = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy)) / 5) + 1;
    float fx = lx, fy = ly;
    for (int k = 1; k <= n; ++k) {
      fx += dx / n;
      fy += dy / n;
      CPen::AddPoint(s, static_cast<int>(fx + 0.5f), static_cast<int>(fy + 0.5f));
    }
    CPen::AddPoint(s, moves[i].x(), moves[i].y());
  }
}

// Stroke n (0-based) in cell n of the grid: a joined-up word of three
// loops across the cell, sampled as a pointer reports it.
std::unique_ptr<PenStroke> Handwriting(int n) {
  const int cellX = (n % GridColumns) * CellWidth;
  const int cellY = ((n / GridColumns) % GridRows) * CellHeight;
  auto s = CPen::NewStroke(n % static_cast<int>(PenColors.size()),
                           static_cast<float>(PenWidths[n % PenWidths.size()]), 1);
  const double w = CellWidth - 2 * CellMargin, h = CellHeight - 2 * CellMargin;
  std::vector<QPoint> moves;
  const int samples = 60;
  for (int i = 0; i <= samples; ++i) {
    const double t = static_cast<double>(i) / samples;
    const double a = t * 2 * 3.14159265 * 3;
    const double x = 0.12 + 0.76 * t + 0.12 * std::sin(a + n);
    const double y = 0.5 - 0.45 * std::sin(a) * (0.7 + 0.3 * std::cos(t * 5 + n));
    moves.emplace_back(cellX + CellMargin + static_cast<int>(x * w),
                       cellY + CellMargin + static_cast<int>(y * h));
  }
  AddPointerMoves(s.get(), moves);
  return s;
}

TRect CellOf(int n) {
  const int left = (n % GridColumns) * CellWidth;
  const int top = ((n / GridColumns) % GridRows) * CellHeight;
  return TRect{left, top, left + CellWidth, top + CellHeight};
}

// The streaming thread's share: the grabber turns the camera frame into
// BGR24 in a frame slot, as the filter graph has it do for every frame.
struct Grabber {
  Grabber() {
    format.subtype = MEDIASUBTYPE_MJPG;
    format.width = PanelWidth;
    format.height = PanelHeight;
    grabber.SetCallback(&frameSlots, 1);
  }
  bool Deliver() {
    grabber.Deliver(converter, mjpeg->data(), mjpeg->size(), format, 0.0);
    return true;
  }
  std::shared_ptr<const std::vector<std::uint8_t>> mjpeg = TestCardMjpeg(PanelWidth, PanelHeight);
  StreamFormat format{};
  FrameConverter converter;
  SampleGrabber grabber;
  SampleGrabberCB frameSlots;
};

// The main window's view state, its video panel, its live layer and the
// frame thread that draws them, showing the camera picture over the panel.
// wholeWay: each frame comes through the grabber; otherwise the frame thread
// takes the same filled slot again and again.
struct LiveView {
  explicit LiveView(bool wholeWay) : layer(PanelWidth, PanelHeight), wholeWay(wholeWay) {
    view.width = PanelWidth;
    view.height = PanelHeight;
    panel.resize(PanelWidth, PanelHeight);
    thread.SetTargetWindow(&panel, PanelWidth, PanelHeight);
    thread.SetViewRect(TRect{0, 0, PanelWidth, PanelHeight});
    thread.SetPenLayer(&layer);
  }
  ~LiveView() {
    if (slot >= 0) grabber.frameSlots.ReleaseFrame(slot);
  }
  // Strokes 0..count-1 on the layer, then a frame that shows them.
  bool Write(int count) {
    for (int n = 0; n < count; ++n) layer.AddStroke(Handwriting(n));
    return Frame();
  }
  // One camera frame to the screen: fetched from the slot, processed and
  // composed, the slot released (kept for the next when the grabber is left out).
  bool Frame() {
    if (wholeWay || slot < 0) {
      if (slot >= 0) grabber.frameSlots.ReleaseFrame(slot);
      grabber.Deliver();
      slot = grabber.frameSlots.TakeFrame(data, length);
      if (slot < 0) return false;
    }
    return thread.Feed(data, length);
  }
  FakeMainView view;
  TVideoPanel panel;
  CPen layer;
  BenchFrameThread thread;
  Grabber grabber;
  bool wholeWay;
  std::int32_t slot = -1;
  std::uint8_t* data = nullptr;
  std::int32_t length = 0;
};

// Qt's queued repaints pile up without an event loop; they are served
// outside the timing (an unshown panel paints nothing).
void ServeEvents(benchmark::State& state) {
  state.PauseTiming();
  QCoreApplication::processEvents();
  state.ResumeTiming();
}

// Args: stroke number n, whole way (1) or frame thread alone (0).
void BM_FinishStroke(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  LiveView live(state.range(1) != 0);
  if (!live.Write(n - 1) || live.thread.GetFrameBitmap().isNull()) {
    state.SkipWithError("frame not shown");
    return;
  }
  for (auto _ : state) {
    live.layer.AddStroke(Handwriting(n - 1));
    if (!live.Frame()) {
      state.SkipWithError("frame not shown");
      break;
    }
    state.PauseTiming();
    // The same stroke is finished again next time: take it off the screen.
    live.layer.EraseRect(CellOf(n - 1));
    live.Frame();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (live.layer.GetStrokeCount() != n - 1) state.SkipWithError("erasing left the layer changed");
}

// Args: strokes on screen, whole way (1) or frame thread alone (0).
void BM_LiveFrame(benchmark::State& state) {
  const int strokes = static_cast<int>(state.range(0));
  LiveView live(state.range(1) != 0);
  if (!live.Write(strokes) || live.thread.GetFrameBitmap().isNull()) {
    state.SkipWithError("frame not shown");
    return;
  }
  for (auto _ : state) {
    if (!live.Frame()) {
      state.SkipWithError("frame not shown");
      break;
    }
    ServeEvents(state);
  }
}

void Timing(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FinishStroke)->Args({1, 1})->Args({200, 1})->Args({1, 0})->Args({200, 0})->Apply(Timing);
BENCHMARK(BM_LiveFrame)->Args({0, 1})->Args({200, 1})->Args({0, 0})->Args({200, 0})->Apply(Timing);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  MedianReporter reporter(/*cpuTime=*/true);
  RunInterleaved(argc, argv, reporter);

  double finish = 0, live = 0;
  for (const char* way : {"0", "1"}) {
    const std::string w = way;
    const double first = reporter.Median("BM_FinishStroke", "1/" + w);
    const double later = reporter.Median("BM_FinishStroke", "200/" + w);
    const double bare = reporter.Median("BM_LiveFrame", "0/" + w);
    const double written = reporter.Median("BM_LiveFrame", "200/" + w);
    if (first <= 0 || later <= 0 || bare <= 0 || written <= 0) {
      std::printf("ratio unavailable\n");
      return 1;
    }
    const char* who = w == "1" ? "camera to screen" : "frame thread alone";
    std::printf("%s: finishing the 1st stroke %.2f ms, the 200th %.2f ms\n", who, first, later);
    std::printf("%s: a live frame without strokes %.2f ms, with 200 %.2f ms\n", who, bare, written);
    if (w == "0") {
      std::printf("frame thread alone: finish_ratio %.3f, live_ratio %.3f\n", later / first,
                  written / bare);
    } else {
      finish = later / first;
      live = written / bare;
    }
  }
  std::printf("finish_ratio %.3f\n", finish);
  std::printf("live_ratio %.3f\n", live);
  std::printf("ratio %.3f\n", std::max(finish, live));
  return 0;
}
