// The whole per-frame path of the live view (MJPEG decoding, rotation copy,
// effects, frame bitmap, composition into a 1920 x 1080 video panel at the
// zoom FitView leaves) against bare libavcodec decoding of the same frames.
// The last line printed is "ratio <frame path time / bare decode time>" at
// 1920 x 1080.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "tests/support/FakeMainView.h"
#include "bench/MjpegBench.h"

namespace {

constexpr int PanelWidth = 1920;
constexpr int PanelHeight = 1080;
constexpr float ShownZoom = 0.8f;  // FitView's final zoom

using mjpegbench::Frame;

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

BENCHMARK(BM_FramePath)->Apply(mjpegbench::Sizes);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  mjpegbench::RegisterBareDecode();
  return mjpegbench::RunAgainstBareDecode(argc, argv, "BM_FramePath", "frame path");
}
