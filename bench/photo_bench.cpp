// A photo of a 3264 x 2448 camera frame written as a JPG file through the
// frame thread's photo writer, against bare libjpeg-turbo encoding of the same
// 32-bit pixels in memory (quality 75, 4:2:0). Also the BMP, PNG and PDF
// photo times. The last line printed is "ratio <JPG photo time / bare encode
// time>".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include <jpeglib.h>

#include "bench/BenchFrames.h"
#include "bench/MedianReporter.h"
#include "liveview/Framethread.h"
#include "tests/support/FakeMainView.h"

namespace {

constexpr int Width = 3264;
constexpr int Height = 2448;
constexpr int Quality = 75;



// The frame thread with one processed frame, and a main window that answers
// WM_PHOTO_SAVED with what was written.
struct PhotoRig {
  FakeMainView view;
  BenchFrameThread thread;
  std::string photos;
  TPhotoResult last;
  PhotoRig() {
    char dir[] = "/tmp/photo_bench.XXXXXX";
    if (::mkdtemp(dir)) photos = dir;
    view.width = Width;
    view.height = Height;
    view.onMessage = [this](TMessage& m) {
      if (m.Msg == WM_PHOTO_SAVED && m.LParam) last = *reinterpret_cast<TPhotoResult*>(m.LParam);
    };
    thread.Feed(DetailedCameraFrame(Width, Height));
  }
  ~PhotoRig() {
    std::error_code error;
    if (!photos.empty()) std::filesystem::remove_all(photos, error);
  }
  // One photo in the format; the files it wrote are removed again.
  bool Take(TPictureFormat format) {
    last = TPhotoResult{};
    thread.RequestPhoto(PhotoForStrip, photos + "/photo.jpg", format);
    thread.SavePendingPhoto();
    view.received.clear();
    return last.Saved;
  }
  void Clean() {
    for (const auto& e : std::filesystem::directory_iterator(photos))
      std::filesystem::remove(e.path());
  }
};

PhotoRig& Rig() {
  static PhotoRig rig;
  return rig;
}

void BM_Photo(benchmark::State& state) {
  const auto format = static_cast<TPictureFormat>(state.range(0));
  PhotoRig& rig = Rig();
  if (rig.thread.GetFrameBitmap().isNull()) {
    state.SkipWithError("frame not processed");
    return;
  }
  for (auto _ : state) {
    if (!rig.Take(format)) {
      state.SkipWithError("photo not written");
      break;
    }
    state.PauseTiming();
    rig.Clean();
    state.ResumeTiming();
  }
}

// libjpeg-turbo alone on the frame's own 32-bit pixels, into memory.
void BM_BareEncode(benchmark::State& state) {
  const QImage frame = Rig().thread.GetFrameBitmap();
  if (frame.isNull() || frame.format() != QImage::Format_RGB32) {
    state.SkipWithError("no 32-bit frame");
    return;
  }
  for (auto _ : state) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = Width;
    cinfo.image_height = Height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);  // 4:2:0
    jpeg_set_quality(&cinfo, Quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(frame.constScanLine(static_cast<int>(cinfo.next_scanline)));
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(size);
    std::free(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  Rig();
  const auto unit = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("BM_BareEncode", BM_BareEncode)
      ->Unit(unit)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("BM_Photo", BM_Photo)
      ->Arg(fmtJpg)->Unit(unit)->Repetitions(5)->ReportAggregatesOnly(true);
  // The conversions start a program per photo: a few rounds are enough.
  benchmark::RegisterBenchmark("BM_Photo", BM_Photo)
      ->Arg(fmtBmp)->Arg(fmtPng)->Arg(fmtPdf)->Unit(unit)->Iterations(3)->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto median = [&](const std::string& key) {
    const auto it = reporter.medians.find(key);
    return it == reporter.medians.end() ? 0.0 : it->second;
  };
  const double bare = median("BM_BareEncode/");
  const double jpg = median("BM_Photo/" + std::to_string(fmtJpg));
  std::printf("bare encode %.1f ms\n", bare);
  const char* names[] = {"JPG", "BMP", "PNG", "PDF"};
  for (int f : {fmtJpg, fmtBmp, fmtPng, fmtPdf})
    std::printf("%s photo %.1f ms\n", names[f], median("BM_Photo/" + std::to_string(f)));
  if (bare <= 0 || jpg <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", jpg / bare);
  return 0;
}
