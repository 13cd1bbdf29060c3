// The whole per-frame path of the live view (MJPEG decoding, rotation copy,
// effects, frame bitmap, composition into a 1920 x 1080 video panel at the
// zoom FitView leaves) against bare libavcodec decoding of the same frames.
// The last line printed is "ratio <frame path time / bare decode time>" at
// 1920 x 1080.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/TestJpeg.h"

namespace {

constexpr int PanelWidth = 1920;
constexpr int PanelHeight = 1080;
constexpr float ShownZoom = 0.8f;  // FitView's final zoom

const std::vector<uint8_t>& Frame(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<uint8_t>> frames;
  auto& f = frames[{width, height}];
  if (f.empty()) f = EncodeTestJpeg(TestCardRgb(width, height), width, height, JpegSampling::k422, 85);
  return f;
}

class BenchFrameThread : public TFrameThread {
 public:
  ~BenchFrameThread() override { Stop(); }
  bool Feed(const std::vector<uint8_t>& frame) {
    RawFrame = frame.data();
    RawFrameLength = static_cast<int>(frame.size());
    return ProcessFrame();
  }

 protected:
  void Execute() override {}
};

void BM_FramePath(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& jpeg = Frame(w, h);
  FakeMainView view;
  view.width = w;
  view.height = h;
  TVideoPanel panel;
  panel.resize(PanelWidth, PanelHeight);
  BenchFrameThread thread;
  thread.SetTargetWindow(&panel, PanelWidth, PanelHeight);
  const int sw = static_cast<int>(w * ShownZoom), sh = static_cast<int>(h * ShownZoom);
  const int left = (PanelWidth - sw) / 2, top = (PanelHeight - sh) / 2;
  thread.SetViewRect({left, top, left + sw, top + sh});
  // Steady state: buffers and the scaler exist after the first frame.
  if (!thread.Feed(jpeg) || thread.GetFrameBitmap().isNull()) {
    state.SkipWithError("frame not processed");
    return;
  }
  for (auto _ : state) {
    if (!thread.Feed(jpeg)) {
      state.SkipWithError("frame not processed");
      break;
    }
  }
}

struct ContextFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameFree { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };

void BM_BareDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& jpeg = Frame(w, h);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  std::unique_ptr<AVCodecContext, ContextFree> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!ctx || !frame || !packet || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    state.SkipWithError("no decoder");
    return;
  }
  const auto decode = [&] {
    packet->data = const_cast<uint8_t*>(jpeg.data());
    packet->size = static_cast<int>(jpeg.size());
    const bool ok = avcodec_send_packet(ctx.get(), packet.get()) >= 0 &&
                    avcodec_receive_frame(ctx.get(), frame.get()) >= 0;
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_unref(frame.get());
    return ok;
  };
  decode();
  for (auto _ : state) {
    if (!decode()) {
      state.SkipWithError("decode failed");
      break;
    }
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3264, 2448});
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FramePath)->Apply(Sizes);
BENCHMARK(BM_BareDecode)->Apply(Sizes);

// Keeps the median time of every benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* size : {"1920/1080", "3264/2448"}) {
    const auto a = reporter.medians.find(std::string("BM_FramePath/") + size);
    const auto b = reporter.medians.find(std::string("BM_BareDecode/") + size);
    if (a != reporter.medians.end() && b != reporter.medians.end() && b->second > 0)
      std::printf("%s: frame path %.3f ms (%.1f frames/s), bare decode %.3f ms, ratio %.3f\n", size,
                  a->second, 1000.0 / a->second, b->second, a->second / b->second);
  }
  const auto a = reporter.medians.find("BM_FramePath/1920/1080");
  const auto b = reporter.medians.find("BM_BareDecode/1920/1080");
  if (a == reporter.medians.end() || b == reporter.medians.end() || b->second <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", a->second / b->second);
  return 0;
}
