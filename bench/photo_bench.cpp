// A photo of a 3264 x 2448 camera frame written as a JPG file through the
// frame thread's photo writer, against bare libjpeg-turbo encoding of the same
// 32-bit pixels in memory (quality 75, 4:2:0). Also the BMP, PNG and PDF
// photo times. The last line printed is "ratio <JPG photo time / bare encode
// time>".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    // The frame thread's turns until the photo writer has reported it: a turn
    // while the writer still ends the last photo leaves the request pending.
    WaitServing([this] {
      if (!view.received.empty()) return true;
      thread.SavePendingPhoto();
      return false;
    });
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

// --- BMP and PNG conversion against a bare decode plus a bare encode -------------

// The frame as the photo writer's temporary JPEG, in a file and in memory.
struct ConversionRig {
  std::string folder;
  std::string jpegPath;
  std::vector<std::uint8_t> jpeg;
  ConversionRig() {
    char dir[] = "/tmp/convert_bench.XXXXXX";
    if (!::mkdtemp(dir)) return;
    folder = dir;
    jpegPath = folder + "/temp.jpg";
    if (!SaveImageAsJpeg(Rig().thread.GetFrameBitmap(), jpegPath)) return;
    std::FILE* f = std::fopen(jpegPath.c_str(), "rb");
    if (!f) return;
    jpeg.resize(std::filesystem::file_size(jpegPath));
    jpeg.resize(std::fread(jpeg.data(), 1, jpeg.size(), f));
    std::fclose(f);
  }
  ~ConversionRig() {
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
  }
};

ConversionRig& Conversion() {
  static ConversionRig rig;
  return rig;
}

// libjpeg-turbo alone: the JPEG in memory into one RGB buffer.
bool BareDecode(const std::vector<std::uint8_t>& jpeg, QImage* out) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGB;
  jpeg_start_decompress(&cinfo);
  if (out->width() != static_cast<int>(cinfo.output_width) ||
      out->height() != static_cast<int>(cinfo.output_height))
    *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                  QImage::Format_RGB888);
  uchar* bits = out->bits();
  const auto stride = static_cast<std::size_t>(out->bytesPerLine());
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = bits + stride * (cinfo.output_scanline + i);
    jpeg_read_scanlines(&cinfo, rows, std::min(16u, cinfo.output_height - cinfo.output_scanline));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return !out->isNull();
}

// A 24-bit BMP of decoded pixels, bottom-up rows padded to four bytes, written
// as one file. The rows are copied as they are, as from a decoder asked for the
// file's own byte order: the least a BMP encode can cost.
bool BareBmpEncode(const QImage& rgb, const std::string& path) {
  const int w = rgb.width(), h = rgb.height();
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> file(54 + stride * h);
  const auto le = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  le(2, static_cast<std::uint32_t>(file.size()), 4);
  le(10, 54, 4);
  le(14, 40, 4);
  le(18, w, 4);
  le(22, h, 4);
  le(26, 1, 2);
  le(28, 24, 2);
  le(34, static_cast<std::uint32_t>(stride * h), 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&file[54 + stride * (h - 1 - y)], rgb.constScanLine(y), static_cast<std::size_t>(w) * 3);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

// Qt's PNG writer at the converter's own setting, into a file.
bool BarePngEncode(const QImage& rgb, const std::string& path) {
  QImageWriter writer(QString::fromStdString(path), "png");
  writer.setQuality(kPngWriterQuality);
  return writer.write(rgb);
}

void BM_BareDecode(benchmark::State& state) {
  ConversionRig& rig = Conversion();
  QImage rgb;
  for (auto _ : state) {
    if (!BareDecode(rig.jpeg, &rgb)) {
      state.SkipWithError("no decode");
      break;
    }
  }
}

// arg: the format; encodes the decoded frame.
void BM_BareConvertEncode(benchmark::State& state) {
  ConversionRig& rig = Conversion();
  QImage rgb;
  if (rig.jpeg.empty() || !BareDecode(rig.jpeg, &rgb)) {
    state.SkipWithError("no decoded frame");
    return;
  }
  const bool bmp = state.range(0) == fmtBmp;
  const std::string out = rig.folder + (bmp ? "/bare.bmp" : "/bare.png");
  for (auto _ : state) {
    if (!(bmp ? BareBmpEncode(rgb, out) : BarePngEncode(rgb, out))) {
      state.SkipWithError("not written");
      break;
    }
    state.PauseTiming();
    std::remove(out.c_str());
    state.ResumeTiming();
  }
}

// arg: the format; the converter from the JPEG file to the written file.
void BM_Convert(benchmark::State& state) {
  ConversionRig& rig = Conversion();
  const bool bmp = state.range(0) == fmtBmp;
  const std::string target = rig.folder + "/photo.jpg";
  const std::string out = rig.folder + (bmp ? "/photo.bmp" : "/photo.png");
  for (auto _ : state) {
    if (!(bmp ? JpegToBmp(rig.jpegPath, target) : JpegToPng(rig.jpegPath, target))) {
      state.SkipWithError("not converted");
      break;
    }
    state.PauseTiming();
    std::remove(out.c_str());
    state.ResumeTiming();
  }
}

void RegisterConversionBenches() {
  Conversion();
  for (auto* b : {benchmark::RegisterBenchmark("BM_BareDecode", BM_BareDecode),
                  benchmark::RegisterBenchmark("BM_BareConvertEncode", BM_BareConvertEncode)
                      ->Arg(fmtBmp)->Arg(fmtPng),
                  benchmark::RegisterBenchmark("BM_Convert", BM_Convert)->Arg(fmtBmp)->Arg(fmtPng)})
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// "bmp <n>" and "png <n>": the whole conversion over a bare decode plus a bare
// encode of the format.
void PrintConversionRatios(const MedianReporter& reporter) {
  const double decode = reporter.Median("BM_BareDecode", "");
  for (int format : {fmtBmp, fmtPng}) {
    const std::string arg = std::to_string(format);
    const double encode = reporter.Median("BM_BareConvertEncode", arg);
    const double whole = reporter.Median("BM_Convert", arg);
    const char* name = format == fmtBmp ? "bmp" : "png";
    std::printf("%s conversion %.1f ms, bare decode %.1f ms + encode %.1f ms\n", name, whole,
                decode, encode);
    if (decode > 0 && encode > 0 && whole > 0)
      std::printf("%s %.3f\n", name, whole / (decode + encode));
    else
      std::printf("%s unavailable\n", name);
  }
}

}  // namespace

// --- Frames lost to a key photo, through the USB frame thread's own loop -----
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "camera/Usbcamcalls.h"
#include "liveview/Masklayer.h"
#include "liveview/Usbmaincamframethread.h"
#include "liveview/Videopanel.h"
#include "tests/support/TestJpeg.h"

namespace {

using LiveClock = std::chrono::steady_clock;

// A camera that makes a new MJPEG frame every period: a frame the loop has
// not taken before the next one comes is never shown.
struct PacedCamera {
  std::vector<std::uint8_t> jpeg;
  std::atomic<long long> periodUs{1000};
  std::atomic<LiveClock::rep> start{LiveClock::now().time_since_epoch().count()};
  std::atomic<long long> lastTaken{-1};
  std::atomic<int> shown{0};  // frames the loop processed and released

  std::chrono::duration<double, std::milli> Period() const {
    return std::chrono::microseconds(periodUs.load());
  }
  // Frames from now on come every period (the loop only reads these).
  void SetPeriod(std::chrono::microseconds period) {
    periodUs = period.count();
    start = LiveClock::now().time_since_epoch().count();
    lastTaken = -1;
  }
  // The number of the frame the camera holds now.
  long long Index() const {
    const LiveClock::duration since =
        LiveClock::now().time_since_epoch() - LiveClock::duration(start.load());
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count() / periodUs.load();
  }
};
PacedCamera* pacedCamera = nullptr;

TMainCamCalls PacedCalls() {
  return TMainCamCalls{
      [] { return true; },
      [] { return true; },
      [] { return true; },
      [] { return true; },
      [](std::int32_t) { return true; },
      [] { return true; },
      [] { return true; },
      [] { return false; },
      [](const std::uint8_t** data, std::int32_t* length) {
        const long long index = pacedCamera->Index();
        if (index == pacedCamera->lastTaken.exchange(index)) return std::int32_t{-1};
        *data = pacedCamera->jpeg.data();
        *length = static_cast<std::int32_t>(pacedCamera->jpeg.size());
        return std::int32_t{0};
      },
      [](std::int32_t) { pacedCamera->shown++; },
      [] { return std::int32_t{0}; },
      [](std::int32_t) {},
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
  };
}

// Frames the camera made in a window of the live loop and how many of them
// the loop did not show.
struct LiveWindow {
  double made = 0;
  double dropped = 0;
};

// Runs the GUI thread for ms (serving the loop's sends) and counts frames;
// before() runs at the window's start.
LiveWindow MeasureWindow(PacedCamera& cam, int ms, const std::function<void()>& before) {
  const auto t0 = LiveClock::now();
  const int shown0 = cam.shown.load();
  before();
  SleepServing(ms);
  const double made = std::chrono::duration<double, std::milli>(LiveClock::now() - t0) /
                      cam.Period();
  return LiveWindow{made, made - (cam.shown.load() - shown0)};
}

// A key photo taken while the USB frame thread's loop shows 3264 x 2448
// MJPEG frames into a full-HD panel: the frames dropped in a window with the
// photo (and its flash) against a window without. The camera runs at 15
// frames a second, or slower when the loop cannot keep up with that here,
// so that only the photo drops frames. Prints the figures and
// "lost <frames dropped beyond the flash's own duration>"
// (median of the photos), or "lost unavailable" when the loop showed nothing.
void PrintFramesLostToAPhoto() {
  constexpr int WindowMs = 2000;
  constexpr int Photos = 5;
  PacedCamera cam;
  cam.jpeg = EncodeTestJpeg(TestCardRgb(Width, Height), Width, Height, JpegSampling::k422, 85);
  pacedCamera = &cam;
  SetMainCamCalls(PacedCalls());
  TMainView* const rigView = GetMainView();

  auto view = std::make_unique<FakeMainView>();
  view->width = Width;
  view->height = Height;
  QWidget window;
  window.resize(1920, 1080);
  TFormMaskLayer mask(&window);
  double flashMs = 0;
  std::atomic<int> reports{0};
  view->onMessage = [&](TMessage& m) {
    if (m.Msg != WM_PHOTO_SAVED) return;
    const auto t = LiveClock::now();
    if (m.WParam == PhotoWithFlash) mask.Flash();
    flashMs = std::chrono::duration<double, std::milli>(LiveClock::now() - t).count();
    reports++;
  };
  std::string dir;
  char pattern[] = "/tmp/photo_bench_live.XXXXXX";
  if (::mkdtemp(pattern)) dir = pattern;

  TVideoPanel panel;
  std::vector<double> lost;
  {
    UsbMainCamFrameThread loop;
    loop.SetTargetWindow(&panel, 1920, 1080);
    loop.SetViewRect(TRect{0, 0, 1920, 1080});
    loop.Resume();
    // As fast as the loop takes them: what one frame costs it here.
    SleepServing(500);
    const int fast0 = cam.shown.load();
    const auto fastStart = LiveClock::now();
    SleepServing(1500);
    const double frameMs = std::chrono::duration<double, std::milli>(LiveClock::now() - fastStart)
                               .count() /
                           std::max(1, cam.shown.load() - fast0);
    const auto period = std::max(std::chrono::microseconds(66667),
                                 std::chrono::microseconds(std::lround(frameMs * 1500)));
    cam.SetPeriod(period);
    std::printf("live loop: %.1f ms a frame, camera at %.1f frames a second\n", frameMs,
                1e6 / static_cast<double>(period.count()));
    SleepServing(500);
    for (int i = 0; i < Photos; ++i) {
      const LiveWindow plain = MeasureWindow(cam, WindowMs, [] {});
      const int before = reports.load();
      const LiveWindow photo = MeasureWindow(cam, WindowMs, [&] {
        loop.RequestPhoto(PhotoWithFlash, dir + "/live" + std::to_string(i) + ".jpg", fmtJpg);
      });
      WaitServing([&] { return reports.load() > before; }, 30000);
      const double flashFrames = flashMs / cam.Period().count();
      const double beyond = std::max(0.0, photo.dropped - plain.dropped - flashFrames);
      std::printf("live loop: %.1f of %.1f frames shown without a photo, %.1f of %.1f with one; "
                  "flash %.0f ms (%.1f frames)\n",
                  plain.made - plain.dropped, plain.made, photo.made - photo.dropped, photo.made,
                  flashMs, flashFrames);
      if (plain.made - plain.dropped < 1) break;
      lost.push_back(beyond);
    }
  }
  view.reset();
  SetMainView(rigView);
  SetMainCamCalls(DefaultMainCamCalls());
  pacedCamera = nullptr;
  std::error_code error;
  if (!dir.empty()) std::filesystem::remove_all(dir, error);
  if (lost.size() < Photos) {
    std::printf("lost unavailable\n");
    return;
  }
  std::sort(lost.begin(), lost.end());
  std::printf("lost %d\n", static_cast<int>(std::lround(lost[lost.size() / 2])));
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
  // A converted photo takes a decode and a second encode: a few rounds are enough.
  benchmark::RegisterBenchmark("BM_Photo", BM_Photo)
      ->Arg(fmtBmp)->Arg(fmtPng)->Arg(fmtPdf)->Unit(unit)->Iterations(3)->Repetitions(3)
      ->ReportAggregatesOnly(true);
  RegisterConversionBenches();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintConversionRatios(reporter);
  PrintFramesLostToAPhoto();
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
