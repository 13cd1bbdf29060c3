// MJPEG frames through AvDecoder_Decode against bare libavcodec decoding of
// the same frames, to see what the conversion to bottom-up BGR24 costs. The
// last line printed is "ratio <AvDecoder time / bare decode time>" at 1920x1080.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "camera/Avdecoder.h"
#include "tests/support/TestJpeg.h"

namespace {

const std::vector<uint8_t>& Frame(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<uint8_t>> frames;
  auto& f = frames[{width, height}];
  if (f.empty()) f = EncodeTestJpeg(TestCardRgb(width, height), width, height, JpegSampling::k422, 85);
  return f;
}

void BM_AvDecoder(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& jpeg = Frame(w, h);
  AvDecoder* decoder = AvDecoder_Create();
  // A frame thread decodes thousands of frames with one decoder: measure that
  // steady state, not the first touch of freshly allocated pictures.
  AvDecoder_Decode(decoder, jpeg.data(), static_cast<int32_t>(jpeg.size()), w, h);
  for (auto _ : state) {
    if (!AvDecoder_Decode(decoder, jpeg.data(), static_cast<int32_t>(jpeg.size()), w, h)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(AvDecoder_GetBuffer(decoder));
  }
  AvDecoder_Destroy(decoder);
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
  decode();  // the same warm start as the decoder gets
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

BENCHMARK(BM_AvDecoder)->Apply(Sizes);
BENCHMARK(BM_BareDecode)->Apply(Sizes);

// Keeps the median time of every benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.aggregate_name == "median") medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* size : {"1920/1080", "3264/2448"}) {
    const auto a = reporter.medians.find(std::string("BM_AvDecoder/") + size);
    const auto b = reporter.medians.find(std::string("BM_BareDecode/") + size);
    if (a != reporter.medians.end() && b != reporter.medians.end() && b->second > 0)
      std::printf("%s: AvDecoder %.3f ms, bare decode %.3f ms, ratio %.3f\n", size, a->second,
                  b->second, a->second / b->second);
  }
  const auto a = reporter.medians.find("BM_AvDecoder/1920/1080");
  const auto b = reporter.medians.find("BM_BareDecode/1920/1080");
  if (a == reporter.medians.end() || b == reporter.medians.end() || b->second <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", a->second / b->second);
  return 0;
}
