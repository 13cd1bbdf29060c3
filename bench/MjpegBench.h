#pragma once
// What the MJPEG benchmarks share: the test-card frames, bare libavcodec
// decoding as the yardstick, and the run that prints each size's figures and,
// last, "ratio <subject time / bare decode time>" at 1920 x 1080.
#include <benchmark/benchmark.h>

#include "bench/MedianReporter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tests/support/TestJpeg.h"

namespace mjpegbench {

// One 4:2:2 test-card JPEG per size, made once.
inline const std::vector<uint8_t>& Frame(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<uint8_t>> frames;
  auto& f = frames[{width, height}];
  if (f.empty()) f = EncodeTestJpeg(TestCardRgb(width, height), width, height, JpegSampling::k422, 85);
  return f;
}

struct ContextFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameFree { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };

// libavcodec alone on one thread, decoding one frame over and over with no
// conversion: the floor every frame path stands on.
inline void DecodeBare(benchmark::State& state, const std::vector<uint8_t>& jpeg) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  std::unique_ptr<AVCodecContext, ContextFree> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!ctx || !frame || !packet || jpeg.empty()) {
    state.SkipWithError("no decoder or frame");
    return;
  }
  ctx->thread_count = 1;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    state.SkipWithError("no decoder");
    return;
  }
  // libavcodec reads a little past the end of its input.
  std::vector<uint8_t> padded(jpeg.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::copy(jpeg.begin(), jpeg.end(), padded.begin());
  const auto decode = [&] {
    packet->data = padded.data();
    packet->size = static_cast<int>(jpeg.size());
    const bool ok = avcodec_send_packet(ctx.get(), packet.get()) >= 0 &&
                    avcodec_receive_frame(ctx.get(), frame.get()) >= 0;
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_unref(frame.get());
    return ok;
  };
  decode();  // the same warm start the subject gets
  for (auto _ : state) {
    if (!decode()) {
      state.SkipWithError("decode failed");
      break;
    }
  }
}

inline void BM_BareDecode(benchmark::State& state) {
  DecodeBare(state, Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

inline void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3264, 2448});
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Registers bare decoding under the name the report looks for.
inline void RegisterBareDecode() {
  benchmark::RegisterBenchmark("BM_BareDecode", BM_BareDecode)->Apply(Sizes);
}

// Runs every registered benchmark and prints the subject against bare
// decoding per size, then the 1920 x 1080 ratio last. Returns main's exit code.
inline int RunAgainstBareDecode(int argc, char** argv, const std::string& subject,
                                const char* label) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto median = [&](const std::string& name, const char* size) {
    const auto it = reporter.medians.find(name + "/" + size);
    return it == reporter.medians.end() ? 0.0 : it->second;
  };
  for (const char* size : {"1920/1080", "3264/2448"}) {
    const double a = median(subject, size), b = median("BM_BareDecode", size);
    if (a > 0 && b > 0)
      std::printf("%s: %s %.3f ms (%.1f frames/s), bare decode %.3f ms, ratio %.3f\n", size, label,
                  a, 1000.0 / a, b, a / b);
  }
  const double a = median(subject, "1920/1080"), b = median("BM_BareDecode", "1920/1080");
  if (a <= 0 || b <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", a / b);
  return 0;
}

}  // namespace mjpegbench
