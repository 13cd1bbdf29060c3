// One repaint of the 1920 x 1080 main window showing a composed camera frame,
// without the tool palette and with it (the pen pop-up open, a 500-point
// live stroke on its layer). The frame thread asks for such a repaint with
// every frame, and the palette lies over the whole video panel, so whatever
// the palette costs to paint is paid per frame.
//
// The frame is a 1280 x 720 camera picture fitted to the panel by the frame
// thread's own composition, once; each iteration repaints the window
// synchronously into its backing store, as the video panel's update does.
// The two cases are interleaved, so a busy spell of the machine does not fall
// on one of them alone.
//
// Printed: both medians, and last "ratio <with / without>".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainpointer.h"
#include "bench/BenchFrames.h"
#include "bench/MedianReporter.h"
#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "platform/screen/Screen.h"
#include "tests/support/FakeMainView.h"
#include "ui/Languages.h"
#include "ui/Scale.h"

namespace {

constexpr int ScreenWidth = 1920, ScreenHeight = 1080;
constexpr int FrameWidth = 1280, FrameHeight = 720;
constexpr int StrokePoints = 500;



// The main window with a composed frame on its video panel and the palette
// over it, its pen pop-up open and a live stroke drawn.
struct Rig {
  std::string exeDir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<FakeMainView> view;  // answers the frame size to the frame thread
  std::unique_ptr<BenchFrameThread> thread;
  TFormCanvas* canvas = nullptr;  // owned by the main window
  bool composed = false;

  Rig() {
    char dir[] = "/tmp/palette_bench.XXXXXX";
    if (::mkdtemp(dir)) exeDir = dir;
    setenv("HOME", exeDir.c_str(), 1);
    form = std::make_unique<TMainForm>(nullptr, exeDir);
    form->resize(ScreenWidth, ScreenHeight);
    form->show();
    form->PanelMain->show();
    canvas = CreateFormCanvas(form.get());

    view = std::make_unique<FakeMainView>();
    view->width = FrameWidth;
    view->height = FrameHeight;
    thread = std::make_unique<BenchFrameThread>();
    thread->SetTargetWindow(form->PanelMain, ScreenWidth, ScreenHeight);
    // The picture fitted to the panel's height and centred, as FitView leaves it.
    const int w = FrameWidth * ScreenHeight / FrameHeight;
    const int left = (ScreenWidth - w) / 2;
    thread->SetViewRect(TRect{left, 0, left + w, ScreenHeight});
    composed = thread->Feed(DetailedCameraFrame(FrameWidth, FrameHeight));

    // The pen chosen, its pop-up opened, a stroke being drawn: 249 moves of
    // 4 px add two points each, one of 5 px adds three.
    canvas->ImgNoteMouseDown(Qt::LeftButton, Qt::LeftButton, 1, 1);
    canvas->ShowPenTool();
    TMainPointer& pointer = canvas->Pointer();
    int x = 360, y = 540;
    pointer.BeginStroke(x, y);
    for (int i = 1; i < StrokePoints / 2; ++i) {
      x += 4;
      y = 540 + static_cast<int>(std::lround(120 * std::sin(i / 20.0)));
      pointer.ContinueStroke(x, y);
    }
    pointer.ContinueStroke(x + 5, y);
    canvas->UpdateInputMask();
    QCoreApplication::processEvents();
  }
  ~Rig() {
    thread.reset();
    view.reset();
    form->close();
    form.reset();
    std::error_code error;
    if (!exeDir.empty()) std::filesystem::remove_all(exeDir, error);
  }
  void ShowPalette(bool on) {
    canvas->setVisible(on);
    canvas->Overlay()->setVisible(on);
    QCoreApplication::processEvents();
  }
};

// Made and freed inside main, while the application exists.
Rig* gRig = nullptr;

Rig& TheRig() { return *gRig; }

// Arg 0: the window without the palette; 1: with it.
void BM_RepaintWindow(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.composed) {
    state.SkipWithError("frame not composed");
    return;
  }
  rig.ShowPalette(state.range(0) != 0);
  for (auto _ : state) {
    rig.form->PanelMain->repaint();
  }
  rig.ShowPalette(true);
}

// What the window shows at a point of the pen pop-up: the palette's picture
// with it, the video without it.
bool PaletteOnScreen(Rig& rig, bool expected) {
  rig.ShowPalette(expected);
  rig.form->PanelMain->repaint();
  const QImage shot = rig.form->grab().toImage();
  const QImage video = rig.form->PanelMain->GrabBacking();
  const QPoint at = rig.canvas->PanelBackNoteTool->geometry().center();
  rig.ShowPalette(true);
  return (shot.pixel(at) != video.pixel(at)) == expected;
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen, a screen of the window's size (its default screen is smaller).
  char configTemplate[] = "/tmp/palette_bench_screen.XXXXXX";
  const int configFd = ::mkstemp(configTemplate);
  if (configFd < 0) return 1;
  const std::string screen =
      R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
      R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  const bool written = ::write(configFd, screen.data(), screen.size()) ==
                       static_cast<ssize_t>(screen.size());
  ::close(configFd);
  if (!written) return 1;
  const std::string platform = std::string("offscreen:configfile=") + configTemplate;
  // Always this screen: the test script's plain "offscreen" would give the
  // window a smaller screen that cuts it, and a display would show it.
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  setenv("ORBIVUE_SCREEN", "1920x1080", 1);
  QApplication app(argc, argv);
  SetGuiThread();
  platform::UpdateScreenSize();
  InitScaleFactors();
  SetLanguage(ulEnglish);
  auto rig = std::make_unique<Rig>();
  gRig = rig.get();
  if (!PaletteOnScreen(*rig, true) || !PaletteOnScreen(*rig, false)) {
    std::printf("the palette is not where the window shows it\n");
    return 1;
  }

  benchmark::RegisterBenchmark("BM_RepaintWindow", BM_RepaintWindow)
      ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(7)->ReportAggregatesOnly(true);
  MedianReporter reporter(/*cpuTime=*/true);
  RunInterleaved(argc, argv, reporter);
  gRig = nullptr;
  rig.reset();
  ::unlink(configTemplate);

  const double without = reporter.Median("BM_RepaintWindow", "0");
  const double with = reporter.Median("BM_RepaintWindow", "1");
  std::printf("repaint without palette %.3f ms\n", without);
  std::printf("repaint with palette    %.3f ms\n", with);
  if (without <= 0 || with <= 0) {
    std::printf("ratio unavailable\n");
    return 1;
  }
  std::printf("ratio %.3f\n", with / without);
  return 0;
}
