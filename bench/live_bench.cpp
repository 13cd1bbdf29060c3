// The real Video program on a 1920 x 1080 screen with a simulated 1080p
// camera at 30 frames a second, driven as a teacher drives it: the pointer
// (XTest) picks the pen and writes 200 strokes of handwriting over the
// picture, one per cell of a 20 x 10 grid; then the camera's photo key is
// pressed. The program counts the frames it puts on the screen and writes
// the count about once a second when ORBIVUE_TRACE is set; from those lines:
//   live_fps       before any stroke
//   writing_fps    while the strokes are written
//   strokes_fps    with the 200 strokes on the screen
//   photo_lost     frames missing around a key photo beyond those its flash
//                  covers (the picture stops for the flash only)
// and first_frame_s, the start-up. The last line is
// "ratio <live_fps / the lower of writing_fps and strokes_fps>".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProgramRun.h"
#include "camera/Usbkeythread.h"
#include "liveview/Masklayer.h"

// Last: Xlib's macros (Bool, Status, None) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int FirstFrameTimeoutMs = 30000;
constexpr int SettleMs = 3000;
constexpr int MeasureMs = 6000;
constexpr int Strokes = 200;
// The pen's button in the palette's tool bar on a 1920 x 1080 screen.
constexpr int PenX = 746, PenY = 1030;
// Steps of the flash: up to opaque and down again, one pause each.
constexpr double FlashMs = (2.0 * (255 / TFormMaskLayer::FlashStep) + 2) * TFormMaskLayer::FlashStepMs;

// Frames shown and the time they took, summed over count lines.
struct Shown {
  long frames = 0;
  double ms = 0;
  double Fps() const { return ms > 0 ? frames * 1000.0 / ms : 0; }
};

// "count frames <n> <ms>"
bool ParseCount(const std::string& line, long& frames, double& ms) {
  return std::sscanf(line.c_str(), "count frames %ld %lf", &frames, &ms) == 2;
}

// Reads the program's lines for ms, adding the count lines to shown; true
// when one of them was the key photo's flash.
bool Collect(bench::ProgramRun& program, int ms, Shown& shown) {
  bool flashed = false;
  program.ReadUntil("", ms, [&](const std::string& line) {
    long n = 0;
    double t = 0;
    flashed |= line == "shutter flash";
    if (ParseCount(line, n, t)) {
      shown.frames += n;
      shown.ms += t;
    }
  });
  return flashed;
}

Shown Measure(bench::ProgramRun& program, int ms) {
  Shown shown;
  Collect(program, ms, shown);
  return shown;
}

class Pointer {
 public:
  explicit Pointer(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~Pointer() {
    if (d_) XCloseDisplay(d_);
  }
  bool Ok() const { return d_ != nullptr; }
  void Move(int x, int y) {
    XTestFakeMotionEvent(d_, 0, x, y, CurrentTime);
    XFlush(d_);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(d_, 1, down ? True : False, CurrentTime);
    XFlush(d_);
  }
  void Click(int x, int y) {
    Move(x, y);
    Button(true);
    Button(false);
  }
  // Pixels of the screen's rectangle that differ between two grabs.
  XImage* Grab(int x, int y, int w, int h) {
    return XGetImage(d_, DefaultRootWindow(d_), x, y, w, h, AllPlanes, ZPixmap);
  }

 private:
  Display* d_;
};

// One word of handwriting in its cell: loops along a line, as pointer moves.
void WriteStroke(Pointer& pointer, int cell, bench::ProgramRun& program, Shown& shown) {
  const int col = cell % 20, row = cell / 20;
  const int left = 40 + col * 92, top = 40 + row * 92;
  pointer.Move(left + 5, top + 45);
  pointer.Button(true);
  for (int k = 1; k <= 24; ++k) {
    const double t = k / 24.0;
    const int x = left + 5 + static_cast<int>(70 * t + 8 * std::sin(t * 25));
    const int y = top + 45 + static_cast<int>(20 * std::cos(t * 25));
    pointer.Move(x, y);
    // The program's pointer handling runs between the moves, as under a hand.
    Collect(program, 4, shown);
  }
  pointer.Button(false);
}

long ChangedPixels(XImage* a, XImage* b) {
  if (!a || !b) return -1;
  long changed = 0;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x) changed += XGetPixel(a, x, y) != XGetPixel(b, x, y);
  return changed;
}

}  // namespace

int main() {
  bench::ProgramRun program("1920x1080", "MJPG:1920x1080@30,MJPG:1280x720@30,MJPG:640x480@30");
  if (!program.Ready() || !program.ReadUntil("milestone first frame", FirstFrameTimeoutMs)) {
    std::printf("no camera frame shown\nratio inf\n");
    return 1;
  }
  std::printf("first_frame_s %.3f\n", program.ElapsedMs() / 1000.0);
  Measure(program, SettleMs);
  const Shown live = Measure(program, MeasureMs);
  std::printf("live_fps %.1f\n", live.Fps());

  Pointer pointer(program.Display());
  if (!pointer.Ok()) {
    std::printf("no pointer\nratio inf\n");
    return 1;
  }
  XImage* before = pointer.Grab(0, 0, 1920, 1000);
  pointer.Click(PenX, PenY);
  Measure(program, 500);
  Shown writing;
  for (int i = 0; i < Strokes; ++i) WriteStroke(pointer, i, program, writing);
  std::printf("writing_fps %.1f\n", writing.Fps());
  Measure(program, SettleMs);
  const Shown strokes = Measure(program, MeasureMs);
  XImage* after = pointer.Grab(0, 0, 1920, 1000);
  const long changed = ChangedPixels(before, after);
  if (before) XDestroyImage(before);
  if (after) XDestroyImage(after);
  // Each stroke is a few hundred pixels of ink; far fewer means the pen was
  // not picked and the pointer dragged the picture instead.
  std::printf("strokes_fps %.1f (%ld pixels of ink)\n", strokes.Fps(), changed);

  // The photo key: frames shown in the seconds around it against the rate
  // before, less what the flash covers.
  const auto key = std::find_if(std::begin(CameraKeys), std::end(CameraKeys),
                                [](const TCameraKey& k) { return k.Message == WM_KEY_PHOTO; });
  const std::string press = bench::BinDir() + "/simcam --dir '" + program.CameraFolder() +
                            "' press cam1 " + std::to_string(key->Code);
  const Shown quiet = Measure(program, 3000);
  if (std::system(press.c_str()) != 0) {
    std::printf("no key press\nratio inf\n");
    return 1;
  }
  Shown around;
  const bool flashed = Collect(program, 4000, around);
  const double expected = quiet.Fps() * around.ms / 1000.0;
  const double flashFrames = quiet.Fps() * FlashMs / 1000.0;
  const double lost = std::max(0.0, expected - around.frames - flashFrames);
  std::printf("photo %s, flash %.0f ms: %ld of %.1f frames shown\n",
              flashed ? "taken" : "NOT taken", FlashMs, around.frames, expected);
  std::printf("photo_lost %.1f\n", lost);

  const double worst = std::min(writing.Fps(), strokes.Fps());
  std::printf("ratio %.2f\n", worst > 0 ? live.Fps() / worst : 1e9);
  return 0;
}
