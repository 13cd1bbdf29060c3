// The path a USB camera's frame takes to the screen, against bare decoding
// of the same frame. The frame is the simulated camera's MJPEG test card; it
// goes through the sample grabber (conversion to bottom-up BGR24 and the
// frame slot), the frame processing's raw branch (size check, rotation,
// effects, frame bitmap) and the composition into a 1920 x 1080 video panel
// with the picture where FitView leaves it. In the same run: the same frame
// decoded by libavcodec alone (one thread) and by libjpeg-turbo alone to BGR.
//
// Times are the process's CPU time, so the figures are what one core pays:
// the grabber's pause after each stored frame paces the streaming thread and
// costs nothing, and any helper thread's work is counted. Besides the whole
// path the stages are measured alone (conversion, slot hand-over, frame
// processing with composition), so the report says where the time goes.
//
// Printed per size: the path's time and frames per second, both bare decodes
// and both ratios. The last line is "ratio <whole path / bare libjpeg-turbo>"
// (the decoder the grabber uses), the larger of the two sizes.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <cstdio>
#include <jpeglib.h>

#include "bench/BenchFrames.h"
#include "bench/MedianReporter.h"
#include "bench/MjpegBench.h"
#include "app/Viewstate.h"
#include "camera/Samplegrabbercb.h"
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

const std::vector<uint8_t>& Mjpeg(int w, int h) { return *TestCardMjpeg(w, h); }

StreamFormat MjpegFormat(int w, int h) {
  StreamFormat f{};
  f.subtype = MEDIASUBTYPE_MJPG;
  f.width = w;
  f.height = h;
  return f;
}

// Where FitView leaves a w x h picture on the panel: fitted, then shown at
// the fixed zoom about the screen centre, its edges covering the panel.
TRect FittedViewRect(int w, int h) {
  const TSize panel{PanelWidth, PanelHeight};
  float fit = 0;
  TRect rect;
  FitToPanel(TSize{w, h}, panel, &fit, &rect);
  TRect shown;
  TPoint shift;
  ZoomAboutScreenCentre(rect, TSize{w, h}, FitZoom, panel, &shown, &shift);
  const int left = CoveringStart(shown.Left, shown.Width(), PanelWidth);
  const int top = CoveringStart(shown.Top, shown.Height(), PanelHeight);
  return TRect{left, top, left + shown.Width(), top + shown.Height()};
}


// The main window, its video panel and the frame thread as the live view has
// them for a w x h camera.
struct LiveView {
  LiveView(int w, int h) {
    view.width = w;
    view.height = h;
    panel.resize(PanelWidth, PanelHeight);
    thread.SetTargetWindow(&panel, PanelWidth, PanelHeight);
    thread.SetViewRect(FittedViewRect(w, h));
  }
  FakeMainView view;
  TVideoPanel panel;
  BenchFrameThread thread;
};

// The streaming thread's share: the grabber turns the camera frame into
// BGR24 in a frame slot, as the filter graph has it do for every frame.
struct Grabber {
  explicit Grabber(int w, int h) : format(MjpegFormat(w, h)) { grabber.SetCallback(&frameSlots, 1); }
  bool Deliver(const std::vector<uint8_t>& mjpeg) {
    grabber.Deliver(converter, mjpeg.data(), mjpeg.size(), format, 0.0);
    uint8_t* data = nullptr;
    int32_t length = 0;
    return frameSlots.TakeFrame(data, length) >= 0;
  }
  StreamFormat format;
  FrameConverter converter;
  SampleGrabber grabber;
  SampleGrabberCB frameSlots;
};

// The frame thread's share: take the slot, process and present, and hand the
// slot back, as the USB loop does: upright, the kept frame's buffer is
// exchanged for the slot's.
bool TakeAndProcess(SampleGrabberCB& frameSlots, BenchFrameThread& thread) {
  uint8_t* data = nullptr;
  int32_t length = 0;
  const int32_t slot = frameSlots.TakeFrame(data, length);
  if (slot < 0) return false;
  bool exchanged = false;
  thread.TakeOver = [&](platform::FrameBytes& kept) {
    return exchanged = frameSlots.ExchangeFrame(slot, kept);
  };
  const bool ok = thread.Feed(data, length);
  thread.TakeOver = nullptr;
  if (!exchanged) frameSlots.ReleaseFrame(slot);
  return ok;
}

// Qt's queued repaints pile up without an event loop; they are served
// outside the timing (an unshown panel paints nothing).
void ServeEvents(benchmark::State& state) {
  state.PauseTiming();
  QCoreApplication::processEvents();
  state.ResumeTiming();
}

void BM_WholePath(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& mjpeg = Mjpeg(w, h);
  LiveView live(w, h);
  Grabber grabber(w, h);
  // Steady state: buffers exist after the first frame.
  if (!grabber.Deliver(mjpeg) || !TakeAndProcess(grabber.frameSlots, live.thread) ||
      live.thread.GetFrameBitmap().isNull()) {
    state.SkipWithError("frame not shown");
    return;
  }
  for (auto _ : state) {
    if (!grabber.Deliver(mjpeg) || !TakeAndProcess(grabber.frameSlots, live.thread)) {
      state.SkipWithError("frame not shown");
      break;
    }
    ServeEvents(state);
  }
}

// Stage: the grabber's conversion alone.
void BM_StageConvert(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& mjpeg = Mjpeg(w, h);
  FrameConverter converter;
  const StreamFormat format = MjpegFormat(w, h);
  for (auto _ : state) {
    const uint8_t* bgr = nullptr;
    size_t length = 0;
    if (!converter.Convert(mjpeg.data(), mjpeg.size(), format, bgr, length)) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(bgr);
  }
}

// Stage: the frame processing and composition of a frame already in a slot.
void BM_StageProcess(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  LiveView live(w, h);
  Grabber grabber(w, h);
  if (!grabber.Deliver(Mjpeg(w, h))) {
    state.SkipWithError("conversion failed");
    return;
  }
  uint8_t* data = nullptr;
  int32_t length = 0;
  if (grabber.frameSlots.TakeFrame(data, length) < 0 || !live.thread.Feed(data, length)) {
    state.SkipWithError("frame not processed");
    return;
  }
  // As on the path, the frame is kept by exchanging buffers, not copied: here
  // between the kept frame and a second buffer holding the same frame.
  platform::FrameBytes other(data, data + length);
  live.thread.TakeOver = [&](platform::FrameBytes& kept) {
    kept.swap(other);
    return true;
  };
  for (auto _ : state) {
    if (!live.thread.Feed(data, length)) {
      state.SkipWithError("frame not processed");
      break;
    }
    ServeEvents(state);
  }
}

// libavcodec on one thread, decoding only (no conversion).
void BM_BareAvcodec(benchmark::State& state) {
  mjpegbench::DecodeBare(state, Mjpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

// libjpeg-turbo alone to BGR24, with the grabber's decoder settings.
void BM_BareLibjpeg(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& jpeg = Mjpeg(w, h);
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  std::vector<JSAMPROW> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[y] = out.data() + static_cast<size_t>(y) * w * 3;
  const auto decode = [&] {
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    if (static_cast<int>(cinfo.output_width) != w || static_cast<int>(cinfo.output_height) != h) {
      jpeg_abort_decompress(&cinfo);
      return false;
    }
    while (cinfo.output_scanline < cinfo.output_height)
      jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                          cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
    return true;
  };
  decode();
  for (auto _ : state) {
    if (!decode()) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  jpeg_destroy_decompress(&cinfo);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3264, 2448});
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_WholePath)->Apply(Sizes);
BENCHMARK(BM_BareAvcodec)->Apply(Sizes);
BENCHMARK(BM_BareLibjpeg)->Apply(Sizes);
BENCHMARK(BM_StageConvert)->Apply(Sizes);
BENCHMARK(BM_StageProcess)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  MedianReporter reporter(/*cpuTime=*/true);
  RunInterleaved(argc, argv, reporter);

  double worst = 0;
  for (const char* size : {"1920/1080", "3264/2448"}) {
    const double path = reporter.Median("BM_WholePath", size);
    const double av = reporter.Median("BM_BareAvcodec", size);
    const double jt = reporter.Median("BM_BareLibjpeg", size);
    const double convert = reporter.Median("BM_StageConvert", size);
    const double process = reporter.Median("BM_StageProcess", size);
    if (path <= 0 || av <= 0 || jt <= 0) continue;
    std::printf(
        "%s: whole path %.2f ms (%.1f frames/s on one core); bare libavcodec %.2f ms, bare "
        "libjpeg-turbo %.2f ms; path/libavcodec %.3f, path/libjpeg-turbo %.3f\n",
        size, path, 1000.0 / path, av, jt, path / av, path / jt);
    if (convert > 0 && process > 0)
      std::printf("%s: conversion %.2f ms, processing and composition %.2f ms, the rest (slot hand-over) %.2f ms\n",
                  size, convert, process, std::max(0.0, path - convert - process));
    worst = std::max(worst, path / jt);
  }
  if (worst <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", worst);
  return 0;
}
