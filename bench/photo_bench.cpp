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
  // The conversions start a program per photo: a few rounds are enough.
  benchmark::RegisterBenchmark("BM_Photo", BM_Photo)
      ->Arg(fmtBmp)->Arg(fmtPng)->Arg(fmtPdf)->Unit(unit)->Iterations(3)->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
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
