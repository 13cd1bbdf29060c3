#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/Avdecoder.h"
#include "liveview/Comparegridview.h"
#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "support/FakeMainView.h"
#include "support/FfmpegJpeg.h"
#include "support/TestJpeg.h"
#include "ui/Scale.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame thread whose loop never runs: the tests feed it frames directly.
class TestFrameThread : public TFrameThread {
 public:
  ~TestFrameThread() override { Stop(); }
  bool Feed(const Bytes& frame) {
    RawFrame = frame.data();
    RawFrameLength = static_cast<int>(frame.size());
    return ProcessFrame();
  }
  void Repaint() { ServeRepaint(); }
  void Prepare() { PrepareFirstFrame(); }
  bool PausePending() const { return PauseRequest.load(); }

 protected:
  void Execute() override {}
};

Bytes Uniform(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  Bytes f(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < f.size(); i += 3) {
    f[i] = b;
    f[i + 1] = g;
    f[i + 2] = r;
  }
  return f;
}

// Every pixel tells where it came from: B = x, G = top row, R = x ^ row,
// each modulo 256 (unique enough for the sizes below together).
Bytes Numbered(int w, int h) {
  Bytes f(static_cast<std::size_t>(w) * h * 3);
  for (int top = 0; top < h; ++top) {
    std::uint8_t* row = f.data() + static_cast<std::size_t>(h - 1 - top) * w * 3;
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<std::uint8_t>(x);
      row[x * 3 + 1] = static_cast<std::uint8_t>(top);
      row[x * 3 + 2] = static_cast<std::uint8_t>(x ^ top ^ (x >> 8) ^ (top >> 8));
    }
  }
  return f;
}

// Pixel (x, row from the top) of a bottom-up BGR24 picture.
template <class Frame>
const std::uint8_t* PixelAt(const Frame& f, int w, int h, int x, int top) {
  return f.data() + (static_cast<std::size_t>(h - 1 - top) * w + x) * 3;
}

TEST(FrameEffects, UniformFrames) {
  struct Case {
    const char* name;
    std::uint8_t in[3];
    bool negative, mono, text;
    std::uint8_t out[3];
  };
  const Case cases[] = {
      {"negative", {10, 20, 30}, true, false, false, {245, 235, 225}},
      {"mono average 128 is black", {127, 128, 129}, false, true, false, {0, 0, 0}},
      {"mono average 130 is white", {129, 130, 131}, false, true, false, {255, 255, 255}},
      {"grey", {10, 20, 60}, false, false, true, {30, 30, 30}},
      {"negative then grey", {10, 20, 30}, true, false, true, {235, 235, 235}},
      {"mono excludes grey", {10, 20, 30}, false, true, true, {0, 0, 0}},
      {"negative wins over mono", {10, 20, 30}, true, true, false, {245, 235, 225}},
      {"none", {10, 20, 30}, false, false, false, {10, 20, 30}},
  };
  for (const auto& c : cases) {
    Bytes f = Uniform(4, 4, c.in[0], c.in[1], c.in[2]);
    TFrameThread::ApplyEffects(f.data(), 16, c.negative, c.mono, c.text);
    for (std::size_t i = 0; i < f.size(); i += 3) {
      ASSERT_EQ(f[i], c.out[0]) << c.name;
      ASSERT_EQ(f[i + 1], c.out[1]) << c.name;
      ASSERT_EQ(f[i + 2], c.out[2]) << c.name;
    }
  }
}

TEST(FrameEffects, MirrorReversesRows) {
  const int w = 8, h = 4;
  Bytes f = Numbered(w, h);
  Bytes m(f.size());
  TFrameThread::MirrorBgr24(f.data(), w, h, m.data());
  for (int top = 0; top < h; ++top)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(0, std::memcmp(PixelAt(m, w, h, x, top), PixelAt(f, w, h, w - 1 - x, top), 3));
}

TEST(FrameRotation, QuarterTurnsArePixelExact) {
  const int w = 640, h = 480;
  const Bytes src = Numbered(w, h);
  struct Case {
    int r;
    int outW, outH;
  };
  for (Case c : {Case{1, h, w}, Case{-3, h, w}, Case{2, w, h}, Case{-2, w, h}, Case{3, h, w},
                 Case{-1, h, w}, Case{0, w, h}, Case{5, w, h}}) {
    platform::FrameBytes dst;
    int ow = 0, oh = 0;
    TFrameThread::RotateBgr24(src.data(), w, h, c.r, dst, ow, oh);
    ASSERT_EQ(ow, c.outW) << c.r;
    ASSERT_EQ(oh, c.outH) << c.r;
    for (int i = 0; i < oh; ++i) {
      for (int j = 0; j < ow; ++j) {
        int sx, stop, dx, dtop;
        if (c.r == 1 || c.r == -3) {  // result (h-1-j, i) := source (i, j)
          dx = h - 1 - j, dtop = i, sx = i, stop = j;
          if (j >= h) continue;
        } else if (c.r == 2 || c.r == -2) {
          dx = j, dtop = i, sx = w - 1 - j, stop = h - 1 - i;
        } else if (c.r == 3 || c.r == -1) {  // result (h-1-j, w-1-i) := source (i, h-1-j)
          dx = h - 1 - j, dtop = w - 1 - i, sx = i, stop = h - 1 - j;
        } else {
          dx = j, dtop = i, sx = j, stop = i;
        }
        ASSERT_EQ(0, std::memcmp(PixelAt(dst, ow, oh, dx, dtop), PixelAt(src, w, h, sx, stop), 3))
            << "r " << c.r << " at " << dx << "," << dtop;
      }
    }
  }
}

TEST(FrameRotation, FourTurnsGiveTheOriginal) {
  const int w = 640, h = 480;
  const Bytes src = Numbered(w, h);
  platform::FrameBytes a(src.begin(), src.end()), b;
  int cw = w, ch = h;
  for (int k = 0; k < 4; ++k) {
    int ow, oh;
    TFrameThread::RotateBgr24(a.data(), cw, ch, 1, b, ow, oh);
    std::swap(a, b);
    cw = ow;
    ch = oh;
  }
  EXPECT_EQ(cw, w);
  EXPECT_EQ(ch, h);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), src.begin(), src.end()));
}

TEST(FrameRotation, TopLeftGoesTopRightOnAClockwiseTurn) {
  // 2 x 1 picture: left pixel A, right pixel B. Turned clockwise it is one
  // pixel wide, A on top.
  Bytes src = {1, 1, 1, 2, 2, 2};
  platform::FrameBytes dst;
  int ow, oh;
  TFrameThread::RotateBgr24(src.data(), 2, 1, 1, dst, ow, oh);
  ASSERT_EQ(ow, 1);
  ASSERT_EQ(oh, 2);
  EXPECT_EQ(PixelAt(dst, 1, 2, 0, 0)[0], 1);
  EXPECT_EQ(PixelAt(dst, 1, 2, 0, 1)[0], 2);
}

class FrameThreadTest : public ::testing::Test {
 protected:
  FakeMainView view;
  TestFrameThread thread;
};

TEST_F(FrameThreadTest, JpegNeedsBothMarkers) {
  Bytes f(20000, 0);
  f[0] = 0xFF;
  f[1] = 0xD8;
  EXPECT_FALSE(TFrameThread::IsJpegFrame(f.data(), static_cast<int>(f.size())));
  f[f.size() - 2] = 0xFF;
  f[f.size() - 1] = 0xD9;
  EXPECT_TRUE(TFrameThread::IsJpegFrame(f.data(), static_cast<int>(f.size())));
  EXPECT_FALSE(TFrameThread::IsJpegFrame(f.data(), 3));
}

TEST_F(FrameThreadTest, MismatchReportedAtFirstAndSeventh) {
  view.resolutionIndex = 3;
  const Bytes wrong = Uniform(320, 240, 1, 2, 3);
  int falses = 0;
  for (int i = 1; i <= 10; ++i) {
    if (!thread.Feed(wrong)) ++falses;
    if (i == 1 || i == 7) {
      EXPECT_EQ(view.Count(WM_RESOLUTION_MISMATCH), i == 1 ? 1 : 2) << i;
    }
  }
  EXPECT_EQ(falses, 2);
  ASSERT_EQ(view.Count(WM_RESOLUTION_MISMATCH), 2);
  EXPECT_EQ(view.received[0].WParam, 3u);
  EXPECT_TRUE(thread.HasSizeMismatch());
  EXPECT_TRUE(thread.GetFrameBitmap().isNull());

  // A matching frame restarts the count: the next mismatch is reported at once.
  EXPECT_TRUE(thread.Feed(Uniform(640, 480, 1, 2, 3)));
  EXPECT_FALSE(thread.HasSizeMismatch());
  EXPECT_FALSE(thread.GetFrameBitmap().isNull());
  EXPECT_FALSE(thread.Feed(wrong));
  EXPECT_EQ(view.Count(WM_RESOLUTION_MISMATCH), 3);
  EXPECT_TRUE(thread.GetFrameBitmap().isNull());
}

TEST_F(FrameThreadTest, JpegFramesAreDecodedTopHalfOnTop) {
  const std::uint8_t red[3] = {250, 0, 0}, blue[3] = {0, 0, 250};
  const Bytes jpeg = EncodeTestJpeg(TwoHalvesRgb(640, 480, red, blue), 640, 480, JpegSampling::k422);
  ASSERT_TRUE(thread.Feed(jpeg));
  const QImage img = thread.GetFrameBitmap();
  ASSERT_EQ(img.size(), QSize(640, 480));
  EXPECT_GT(qRed(img.pixel(320, 10)), 200);
  EXPECT_GT(qBlue(img.pixel(320, 470)), 200);
  EXPECT_EQ(view.receivedCount.load(), 0);
}

TEST_F(FrameThreadTest, JpegOfAnotherHeightIsAMismatchAndAnUndecodableOneIsSkipped) {
  const Bytes small = EncodeTestJpeg(TestCardRgb(640, 240), 640, 240, JpegSampling::k422);
  EXPECT_FALSE(thread.Feed(small));
  EXPECT_EQ(view.Count(WM_RESOLUTION_MISMATCH), 1);
  // 4:2:0 is not a camera frame: skipped silently, the picture stays.
  ASSERT_TRUE(thread.Feed(Uniform(640, 480, 1, 2, 3)));
  const Bytes other = EncodeTestJpeg(TestCardRgb(640, 480), 640, 480, JpegSampling::k420);
  EXPECT_TRUE(thread.Feed(other));
  EXPECT_EQ(thread.GetFrameBitmap().pixel(0, 0), qRgb(3, 2, 1));
  EXPECT_EQ(view.Count(WM_RESOLUTION_MISMATCH), 1);
}

TEST_F(FrameThreadTest, CutJpegIsTakenAsRawAndFailsTheSizeCheck) {
  Bytes f(640 * 480 * 3 - 3, 0);
  f[0] = 0xFF;
  f[1] = 0xD8;
  EXPECT_FALSE(thread.Feed(f));
  EXPECT_EQ(view.Count(WM_RESOLUTION_MISMATCH), 1);
}

TEST_F(FrameThreadTest, FrameBitmapIsTopRowFirstWithEffectsAndMirror) {
  view.width = 8;
  view.height = 4;
  view.negative = true;
  view.mirror = true;
  const Bytes f = Numbered(8, 4);
  ASSERT_TRUE(thread.Feed(f));
  const QImage img = thread.GetFrameBitmap();
  ASSERT_EQ(img.size(), QSize(8, 4));
  // Pixel (0, top 1) shows source (7, top 1) inverted.
  const std::uint8_t* s = PixelAt(f, 8, 4, 7, 1);
  EXPECT_EQ(img.pixel(0, 1), qRgb(255 - s[2], 255 - s[1], 255 - s[0]));
}

TEST_F(FrameThreadTest, RotationAppliesToFramesAndToTheFrozenPicture) {
  view.width = 8;
  view.height = 4;
  const Bytes f = Numbered(8, 4);
  thread.FreezeAfterNextFrame();
  ASSERT_TRUE(thread.Feed(f));
  EXPECT_TRUE(thread.IsFrozen());
  // Frozen: later frames are not processed.
  ASSERT_TRUE(thread.Feed(Uniform(8, 4, 9, 9, 9)));
  EXPECT_EQ(thread.GetFrameBitmap().pixel(0, 0), qRgb(0, 0, 0));

  thread.SetRotation(1);
  QImage img = thread.GetFrameBitmap();
  ASSERT_EQ(img.size(), QSize(4, 8));
  // Top-left of the source is now top-right.
  EXPECT_EQ(img.pixel(3, 0), qRgb(0, 0, 0));
  const std::uint8_t* s = PixelAt(f, 8, 4, 1, 0);
  EXPECT_EQ(img.pixel(3, 1), qRgb(s[2], s[1], s[0]));

  thread.Unfreeze();
  ASSERT_TRUE(thread.Feed(f));
  EXPECT_EQ(thread.GetFrameBitmap().size(), QSize(4, 8));
}

TEST_F(FrameThreadTest, MirroredFrozenPictureTurnsAsTheLiveFramesDo) {
  view.width = 8;
  view.height = 4;
  view.mirror = true;
  view.negative = true;
  const Bytes f = Numbered(8, 4);
  thread.FreezeAfterNextFrame();
  ASSERT_TRUE(thread.Feed(f));
  thread.SetRotation(1);
  const QImage turned = thread.GetFrameBitmap();

  // The same frame arriving live at that rotation.
  TestFrameThread live;
  live.SetRotation(1);
  ASSERT_TRUE(live.Feed(f));
  const QImage expected = live.GetFrameBitmap();
  ASSERT_EQ(turned.size(), QSize(4, 8));
  EXPECT_EQ(turned, expected);
}

TEST_F(FrameThreadTest, SetRotationIsSkippedWhenClosedOrUnchangedOrOfAnotherSize) {
  view.width = 8;
  view.height = 4;
  ASSERT_TRUE(thread.Feed(Numbered(8, 4)));
  view.cameraOpen = false;
  thread.SetRotation(1);
  EXPECT_EQ(thread.GetRotation(), 0);
  view.cameraOpen = true;
  thread.SetRotation(0);
  EXPECT_EQ(thread.GetFrameBitmap().size(), QSize(8, 4));

  // A new resolution was selected: the buffer of the old size is not turned.
  view.width = 16;
  view.height = 8;
  thread.SetRotation(2);
  EXPECT_EQ(thread.GetRotation(), 2);
  EXPECT_EQ(thread.GetFrameBitmap().size(), QSize(8, 4));
}

TEST_F(FrameThreadTest, UnfreezeBeforeTheNextFrameCancelsTheFreeze) {
  view.width = 8;
  view.height = 4;
  thread.FreezeAfterNextFrame();
  thread.Unfreeze();
  ASSERT_TRUE(thread.Feed(Numbered(8, 4)));
  EXPECT_FALSE(thread.IsFrozen());
}

TEST_F(FrameThreadTest, PauseRequestOnASuspendedThreadIsDropped) {
  thread.RequestPause();  // never started: parked
  EXPECT_FALSE(thread.PausePending());
}

// --- Composition -------------------------------------------------------------

class CompositionTest : public FrameThreadTest {
 protected:
  void SetUp() override {
    view.width = 160;
    view.height = 120;
    panel.resize(400, 300);
    thread.SetTargetWindow(&panel, 400, 300);
    thread.SetViewRect({100, 50, 260, 170});  // 1:1
  }
  QImage Shown() { return panel.GrabBacking(); }
  TVideoPanel panel;
};

TEST_F(CompositionTest, NothingIsPaintedBeforeTheFirstGoodFrame) {
  thread.Repaint();
  EXPECT_TRUE(Shown().isNull());
}

// What is made ahead of the first frame is not a frame: nothing shows, no
// photo can be taken from it, and the frame that comes shows as always.
TEST_F(CompositionTest, BuffersMadeBeforeTheFirstFrameShowNothingUntilItComes) {
  thread.Prepare();
  thread.Repaint();
  EXPECT_TRUE(Shown().isNull());
  EXPECT_TRUE(thread.GetFrameBitmap().isNull());
  const Bytes frame = Uniform(160, 120, 30, 20, 10);
  ASSERT_TRUE(thread.Feed(frame));
  // The same as a thread that made nothing ahead shows.
  TestFrameThread plain;
  TVideoPanel plainPanel;
  plainPanel.resize(400, 300);
  plain.SetTargetWindow(&plainPanel, 400, 300);
  plain.SetViewRect({100, 50, 260, 170});
  ASSERT_TRUE(plain.Feed(frame));
  EXPECT_EQ(Shown(), plainPanel.GrabBacking());
  EXPECT_EQ(thread.GetFrameBitmap(), plain.GetFrameBitmap());
}

TEST_F(CompositionTest, BackgroundAroundTheStretchedFrame) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 30, 20, 10)));
  const QImage img = Shown();
  ASSERT_EQ(img.size(), QSize(400, 300));
  EXPECT_EQ(img.pixel(10, 10), qRgb(46, 46, 46));
  EXPECT_EQ(img.pixel(100, 50), qRgb(10, 20, 30));
  EXPECT_EQ(img.pixel(259, 169), qRgb(10, 20, 30));
  EXPECT_EQ(img.pixel(260, 170), qRgb(46, 46, 46));

  // Stretched to twice the size.
  thread.SetViewRect({0, 0, 320, 240});
  thread.Repaint();
  EXPECT_EQ(Shown().pixel(319, 239), qRgb(10, 20, 30));
  EXPECT_EQ(Shown().pixel(320, 240), qRgb(46, 46, 46));
}

TEST_F(CompositionTest, EveryShownPixelIsTheFramePixelUnderItsCentre) {
  // Frames of odd sizes at the zooms the view takes, partly off the panel or
  // wholly on it, mirrored or not; the frame's top row and last column are
  // always among the pixels shown.
  struct Case {
    const char* name;
    int w, h;
    TRect rect;
    bool mirror;
  };
  const Case cases[] = {
      {"one to one", 160, 120, {100, 50, 260, 170}, false},
      {"shrunk to 0.8", 161, 121, {10, 20, 138, 116}, false},
      {"shrunk and mirrored", 161, 121, {10, 20, 138, 116}, true},
      {"enlarged 2.5 times", 33, 17, {5, 7, 87, 49}, false},
      {"enlarged and mirrored", 33, 17, {5, 7, 87, 49}, true},
      {"one to one mirrored", 160, 120, {100, 50, 260, 170}, true},
      {"beyond every edge", 300, 200, {-150, -90, 510, 350}, false},
      {"beyond every edge mirrored", 300, 200, {-150, -90, 510, 350}, true},
      {"a frame wider than its rectangle is tall", 640, 8, {0, 100, 400, 103}, false},
  };
  for (const Case& c : cases) {
    view.width = c.w;
    view.height = c.h;
    view.mirror = c.mirror;
    thread.SetViewRect(c.rect);
    ASSERT_TRUE(thread.Feed(Numbered(c.w, c.h))) << c.name;
    const QImage shown = Shown();
    const QImage frame = thread.GetFrameBitmap();
    ASSERT_EQ(frame.size(), QSize(c.w, c.h)) << c.name;
    const int rw = c.rect.Width(), rh = c.rect.Height();
    int mismatches = 0;
    for (int y = 0; y < shown.height() && mismatches < 3; ++y) {
      for (int x = 0; x < shown.width() && mismatches < 3; ++x) {
        const bool inside = x >= c.rect.Left && x < c.rect.Right && y >= c.rect.Top && y < c.rect.Bottom;
        QRgb expected = qRgb(46, 46, 46);
        if (inside) {
          const int fx = static_cast<int>((2LL * (x - c.rect.Left) + 1) * c.w / (2LL * rw));
          const int fy = static_cast<int>((2LL * (y - c.rect.Top) + 1) * c.h / (2LL * rh));
          expected = frame.pixel(fx, fy);
        }
        if (shown.pixel(x, y) != expected) {
          ++mismatches;
          ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " is " << std::hex
                        << shown.pixel(x, y) << ", not " << expected;
        }
      }
    }
  }
}

// A JPEG frame is decoded straight into the kept frame; what it shows must
// be what the same picture shows when it arrives as a raw frame, whatever
// the turn, mirror and effects, and a later or a damaged frame must not
// leave a stale or half-written picture behind.
TEST_F(CompositionTest, JpegFramesShowWhatTheSamePictureShowsRaw) {
  const int w = 160, h = 120;
  const Bytes card = EncodeTestJpeg(TestCardRgb(w, h), w, h, JpegSampling::k422);
  const std::uint8_t red[3] = {250, 0, 0}, blue[3] = {0, 0, 250};
  const Bytes halves = EncodeTestJpeg(TwoHalvesRgb(w, h, red, blue), w, h, JpegSampling::k422);
  const Bytes cut(card.begin(), card.begin() + static_cast<std::ptrdiff_t>(card.size() / 2));
  const Bytes damaged = [&] {
    Bytes f = cut;
    f.push_back(0xFF);
    f.push_back(0xD9);  // both markers: taken for a JPEG, and refused
    return f;
  }();
  // The decoded pictures, fed raw to a second frame thread.
  const auto decoded = [&](const Bytes& jpeg) {
    Bytes bgr(static_cast<std::size_t>(w) * h * 3);
    AvDecoder* d = AvDecoder_Create();
    EXPECT_EQ(AvDecoder_DecodeFrame(d, jpeg.data(), static_cast<int>(jpeg.size()), w, h, bgr.data()),
              AvFrameResult::Decoded);
    AvDecoder_Destroy(d);
    return bgr;
  };
  const Bytes rawCard = decoded(card), rawHalves = decoded(halves);

  struct Case {
    const char* name;
    int rotation;
    bool mirror, negative;
  };
  const Case cases[] = {
      {"upright", 0, false, false},     {"upright mirrored", 0, true, false},
      {"upright negative", 0, false, true}, {"a quarter turn", 1, false, false},
      {"half a turn, mirrored", 2, true, false}, {"three quarters, negative", 3, false, true},
  };
  for (const Case& c : cases) {
    view.width = w;
    view.height = h;
    view.mirror = c.mirror;
    view.negative = c.negative;
    TestFrameThread jpegThread, rawThread;
    TVideoPanel jpegPanel, rawPanel;
    const bool odd = c.rotation % 2 != 0;
    const TRect rect = odd ? TRect{40, 10, 160, 170} : TRect{-20, 30, 300, 270};  // zoomed, cut
    for (auto [t, p] : {std::pair{&jpegThread, &jpegPanel}, std::pair{&rawThread, &rawPanel}}) {
      p->resize(400, 300);
      t->SetTargetWindow(p, 400, 300);
      t->SetViewRect(rect);
      t->SetRotation(c.rotation);
    }
    // Two pictures in turn, then a damaged frame that must change nothing.
    for (const auto& [jpeg, raw] : {std::pair{&card, &rawCard}, std::pair{&halves, &rawHalves},
                                    std::pair{&card, &rawCard}, std::pair{&damaged, &rawCard}}) {
      ASSERT_TRUE(jpegThread.Feed(*jpeg)) << c.name;
      if (jpeg != &damaged) {
        ASSERT_TRUE(rawThread.Feed(*raw)) << c.name;
      }
      const QImage shown = jpegThread.GetFrameBitmap();
      ASSERT_EQ(shown.size(), odd ? QSize(h, w) : QSize(w, h)) << c.name;
      EXPECT_EQ(shown, rawThread.GetFrameBitmap()) << c.name;
      EXPECT_EQ(jpegPanel.GrabBacking(), rawPanel.GrabBacking()) << c.name;
    }
  }
}

// A Wi-Fi camera's frames may come from another encoder, which notes 4:2:2
// as Y 2x2, Cb and Cr 1x2, or be padded before their end marker: whatever
// the fast decoder does not take, the general one judges. What it shows is
// on the panel and in the frame a photo takes; what it refuses (4:2:0,
// 4:4:4, a frame cut short) leaves the picture shown before.
TEST_F(CompositionTest, FramesTheFastDecoderDoesNotTakeAreJudgedByTheGeneralOne) {
  const int w = 160, h = 120;
  view.cameraType = ctWifi;
  const auto blocks = ColourBlocksRgb(w, h);
  const Bytes grey(static_cast<std::size_t>(w) * h * 3, 128);
  const Bytes padded = [&] {
    Bytes f = EncodeTestJpeg(blocks, w, h, JpegSampling::k422, 95);
    f.insert(f.end() - 2, 64, 0);
    return f;
  }();
  const Bytes cut = [&] {
    Bytes f = EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k422);
    f.resize(f.size() / 2);
    f.push_back(0xFF);
    f.push_back(0xD9);
    return f;
  }();
  struct Case {
    const char* name;
    Bytes frame;
    bool shown;
  };
  const Case cases[] = {
      {"4:2:2 as Y 2x2, C 1x2", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k422), true},
      {"padded before the end marker", padded, true},
      {"4:2:0", EncodeFfmpegJpeg(grey, w, h, FfmpegSampling::k420), false},
      {"4:4:4", EncodeFfmpegJpeg(grey, w, h, FfmpegSampling::k444), false},
      {"cut short", cut, false},
  };
  ASSERT_EQ(JpegSamplingFactors(cases[0].frame), "2x2,1x2,1x2");
  for (const Case& c : cases) {
    ASSERT_TRUE(thread.Feed(Uniform(w, h, 30, 20, 10))) << c.name;
    ASSERT_TRUE(thread.Feed(c.frame)) << c.name;
    const QImage frame = thread.GetFrameBitmap();
    const QImage shown = Shown();
    ASSERT_EQ(frame.size(), QSize(w, h)) << c.name;
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 4; ++bx) {
        const int x = bx * w / 4 + w / 8, y = by * h / 2 + h / 4;
        const std::uint8_t before[3] = {10, 20, 30};
        const std::uint8_t* want = c.shown ? BlockColourAt(w, h, x, y) : before;
        for (const QRgb seen : {frame.pixel(x, y), shown.pixel(100 + x, 50 + y)}) {
          EXPECT_NEAR(qRed(seen), want[0], 8) << c.name << " block " << bx << "," << by;
          EXPECT_NEAR(qGreen(seen), want[1], 8) << c.name << " block " << bx << "," << by;
          EXPECT_NEAR(qBlue(seen), want[2], 8) << c.name << " block " << bx << "," << by;
        }
      }
    }
  }
  EXPECT_EQ(view.receivedCount.load(), 0);
}

// The background around the frame is filled only when something may have
// covered it since; each of these leaves the margins to be filled again.
TEST_F(CompositionTest, MarginsAreBackgroundAgainAfterWhateverCoveredThem) {
  const QRgb background = qRgb(46, 46, 46);
  struct Case {
    const char* name;
    std::function<void()> cover, uncover;
  };
  const Case cases[] = {
      {"spotlight", [&] { thread.SetSpotlight(true); }, [&] { thread.SetSpotlight(false); }},
      {"scan box", [&] { thread.SetScanOverlay(true); }, [&] { thread.SetScanOverlay(false); }},
      {"another composer",
       [&] { panel.Compose(400, 300, [](QImage& area) { area.fill(Qt::red); }); }, [] {}},
      {"the frame moved", [&] { thread.SetViewRect({0, 0, 160, 120}); },
       [&] { thread.SetViewRect({100, 50, 260, 170}); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(thread.Feed(Uniform(160, 120, 30, 20, 10))) << c.name;
    ASSERT_TRUE(thread.Feed(Uniform(160, 120, 30, 20, 10))) << c.name;
    c.cover();
    ASSERT_TRUE(thread.Feed(Uniform(160, 120, 30, 20, 10))) << c.name;
    c.uncover();
    ASSERT_TRUE(thread.Feed(Uniform(160, 120, 31, 21, 11))) << c.name;
    const QImage shown = Shown();
    for (const QPoint at : {QPoint(10, 10), QPoint(50, 60), QPoint(399, 299), QPoint(300, 100)})
      EXPECT_EQ(shown.pixel(at), background) << c.name << " at " << at.x() << "," << at.y();
    EXPECT_EQ(shown.pixel(100, 50), qRgb(11, 21, 31)) << c.name;
    // What the panel paints is what was composed.
    const QImage painted = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted.pixel(50, 60), background) << c.name;
    EXPECT_EQ(painted.pixel(150, 100), qRgb(11, 21, 31)) << c.name;
  }
}

TEST_F(CompositionTest, FramePictureFollowsTheFramesAndStaysWholeForItsHolder) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 1, 2, 3)));
  const QImage first = thread.GetFrameBitmap();
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 7, 8, 9)));
  EXPECT_EQ(thread.GetFrameBitmap().pixel(5, 5), qRgb(9, 8, 7));
  EXPECT_EQ(first.pixel(5, 5), qRgb(3, 2, 1));  // a photo being written keeps its frame
  EXPECT_EQ(Shown().pixel(150, 100), qRgb(9, 8, 7));
}

TEST_F(CompositionTest, SpotlightVeilBorderAndHole) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 200, 200, 200)));
  thread.SetSpotlightRect({120, 60, 220, 160});
  thread.SetSpotlight(true);
  thread.SetScanOverlay(true);  // the spotlight wins
  thread.Repaint();
  const QImage img = Shown();
  const QRgb veiled = img.pixel(110, 55);
  EXPECT_LT(qRed(veiled), 200 * 60 / 255 + 2);  // alpha 200 black over 200
  EXPECT_GT(qRed(veiled), 200 * 50 / 255 - 2);
  EXPECT_NEAR(qRed(img.pixel(10, 10)), 46 * 55 / 255, 1);  // background veiled too
  EXPECT_EQ(img.pixel(120, 60), qRgb(255, 255, 255));  // border
  EXPECT_EQ(img.pixel(124, 64), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(125, 65), qRgb(200, 200, 200));  // hole
  EXPECT_EQ(img.pixel(214, 154), qRgb(200, 200, 200));
  EXPECT_EQ(img.pixel(215, 155), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(219, 159), qRgb(255, 255, 255));

  // A spotlight of 10 pixels across has no hole.
  thread.SetSpotlightRect({120, 60, 130, 160});
  thread.Repaint();
  EXPECT_EQ(Shown().pixel(125, 100), qRgb(255, 255, 255));
}

// The scan mode's picture of each language, stretched to the screen: the
// screen dimmed around the palette's scan box, the box itself clear so the
// code is scanned as the camera shows it, and marks at the box's corners.
TEST(ScanOverlay, DimsTheScreenAroundTheClearScanBoxWithCornerMarks) {
  struct Screen {
    int w, h;
  };
  const Screen screens[] = {{1920, 1080}, {3840, 2160}, {1366, 768}};
  const char* pictures[] = {"images\\scan_back_en.png", "images\\scan_back_cn.png",
                            "images\\scan_back_tc.png"};
  const QRgb frame = qRgb(200, 200, 200);
  for (const Screen& s : screens) {
    setenv("ORBIVUE_SCREEN", (std::to_string(s.w) + "x" + std::to_string(s.h)).c_str(), 1);
    InitScaleFactors();
    // The box as the palette lays it out: the design box (680, 138) 594 x 594
    // stretched with the screen, its width a multiple of 4.
    const int left = static_cast<int>(GetScaleX() * 680), top = static_cast<int>(GetScaleY() * 138);
    const int width = static_cast<int>(GetScaleX() * 594) / 4 * 4;
    const int height = static_cast<int>(GetScaleY() * 594);
    const QRect box(left, top, width, height);
    // The middle of the top-left and bottom-right marks' strokes, on the design screen.
    const QPoint marks[] = {QPoint(676 * s.w / 1920, 134 * s.h / 1080),
                            QPoint(1277 * s.w / 1920, 735 * s.h / 1080)};
    for (const char* picture : pictures) {
      SCOPED_TRACE(std::string(picture) + " at " + std::to_string(s.w));
      FakeMainView view;
      view.width = 160;
      view.height = 120;
      view.scanBackPath = picture;
      TestFrameThread thread;
      TVideoPanel panel;
      panel.resize(s.w, s.h);
      thread.SetTargetWindow(&panel, s.w, s.h);
      thread.SetViewRect({0, 0, s.w, s.h});
      ASSERT_TRUE(thread.Feed(Uniform(160, 120, 200, 200, 200)));
      thread.SetScanRect({box.left(), box.top(), box.left() + box.width(), box.top() + box.height()});
      thread.SetScanOverlay(true);
      thread.Repaint();
      const QImage shown = panel.GrabBacking();
      ASSERT_EQ(shown.size(), QSize(s.w, s.h));
      for (QPoint clear : {box.topLeft() + QPoint(1, 1), box.center(), box.bottomRight() - QPoint(1, 1)})
        EXPECT_EQ(shown.pixel(clear), frame) << "inside the box at " << clear.x() << "," << clear.y();
      for (QPoint dim : {QPoint(10, 10), QPoint(s.w - 10, s.h / 2), QPoint(box.left() - 20, box.center().y()),
                         QPoint(box.center().x(), box.top() - 20)})
        EXPECT_LT(qRed(shown.pixel(dim)), 120) << "around the box at " << dim.x() << "," << dim.y();
      for (QPoint corner : marks) {
        const QRgb c = shown.pixel(corner);
        EXPECT_TRUE(qBlue(c) > 180 && qBlue(c) > qRed(c) + 80)
            << "corner mark at " << corner.x() << "," << corner.y() << ": " << std::hex << c;
      }
    }
  }
  unsetenv("ORBIVUE_SCREEN");
  InitScaleFactors();
}

TEST_F(CompositionTest, LayerIsDrawnOverThePictureAndRenderedOnlyWhenDirty) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 200, 200, 200)));
  CPen layer(400, 300);
  auto s = CPen::NewStroke(2, 10, 1);
  CPen::AddPoint(s.get(), 150, 100);
  layer.AddStroke(std::move(s));
  thread.SetPenLayer(&layer);
  thread.Repaint();
  EXPECT_FALSE(layer.IsDirty());
  EXPECT_EQ(Shown().pixel(150, 100), qRgb(230, 0, 18));

  // The last stroke erased: dirty, drawn once as empty.
  layer.EraseRect({0, 0, 400, 300});
  thread.Repaint();
  EXPECT_EQ(Shown().pixel(150, 100), qRgb(200, 200, 200));
}

TEST_F(CompositionTest, OverlayClearedOnlyWhenTheRequestSurvivesTheRepaint) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 1, 1, 1)));
  thread.RequestOverlayClear();
  thread.Repaint();
  EXPECT_EQ(view.overlayClears.load(), 1);
  thread.Repaint();
  EXPECT_EQ(view.overlayClears.load(), 1);
}

TEST_F(CompositionTest, StillPictureReplacesTheFrameAndTurns) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 1, 1, 1)));
  TStillPicture photo;
  photo.Image = QImage(20, 10, QImage::Format_ARGB32);
  photo.Image.fill(QColor(0, 0, 255));
  photo.Bitmap = MakeBitmapOnBackground(photo.Image);
  thread.SetPicture(&photo);
  EXPECT_TRUE(thread.HasPicture());
  thread.Repaint();
  EXPECT_EQ(Shown().pixel(150, 100), qRgb(0, 0, 255));
  thread.RotatePicture();
  EXPECT_EQ(photo.Image.size(), QSize(10, 20));
  EXPECT_EQ(photo.Bitmap.size(), QSize(10, 20));
  thread.ClearPicture();
  thread.Repaint();
  EXPECT_EQ(Shown().pixel(150, 100), qRgb(1, 1, 1));
}

// A photo with see-through, uneven pixels: after every turn the panel shows
// what a bitmap laid afresh over the background from the turned photo shows.
TEST_F(CompositionTest, TurnedStillPictureShowsAsAFreshlyLaidBitmap) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 1, 1, 1)));
  TStillPicture photo;
  photo.Image = QImage(7, 5, QImage::Format_ARGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) photo.Image.setPixel(x, y, qRgba(x * 30, y * 50, 200, (x + y) * 25));
  photo.Bitmap = MakeBitmapOnBackground(photo.Image);
  thread.SetPicture(&photo);
  for (int turn = 1; turn <= 4; ++turn) {
    thread.RotatePicture();
    const QImage expected = MakeBitmapOnBackground(photo.Image);
    EXPECT_EQ(photo.Bitmap.convertToFormat(QImage::Format_RGB32), expected) << "turn " << turn;
    thread.Repaint();
    const QImage shown = Shown().copy(100, 50, 160, 120);
    QImage laid(160, 120, QImage::Format_RGB32);
    QPainter(&laid).drawImage(QRect(0, 0, 160, 120), expected);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), laid) << "turn " << turn;
  }
  thread.ClearPicture();
}

TEST_F(CompositionTest, CloseButtonRectangleSitsRightOfTheSpotlight) {
  thread.SetSpotlightRect({100, 100, 300, 250});
  EXPECT_EQ(thread.GetSpotlightCloseRect(), (TRect{310, 220, 340, 250}));
}

}  // namespace

namespace {

// Two cells side by side and a third smaller than the waiting picture.
class FakeGrid : public TCompareGridView {
 public:
  FakeGrid() {
    picture = QImage(50, 50, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
  }
  void Lock() override { locks++; }
  void Unlock() override {}
  bool IsMaximised() const override { return maximised; }
  int GetCellCount() const override { return 3; }
  int GetSelected() const override { return 0; }
  TRect GetCellRect(int i) const override {
    const TRect cells[] = {{0, 0, 200, 300}, {200, 0, 400, 200}, {200, 220, 300, 260}};
    return cells[i];
  }
  TRect GetCellImageRect(int) const override { return {20, 20, 120, 120}; }
  const QImage* GetCellPicture(int i) const override { return i == 0 ? &picture : nullptr; }
  CPen* GetCellLayer(int) const override { return nullptr; }
  TRect GetMaxiButtonRect(int) const override { return {20, 220, 80, 280}; }
  TRect GetGridIconRect() const override { return {300, 200, 360, 260}; }

  QImage picture;
  bool maximised = false;
  int locks = 0;
};

TEST_F(CompositionTest, CompareGridCellsPictureSelectionAndWaitingPicture) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 200, 200, 200)));
  FakeGrid grid;
  SetCompareGridView(&grid);
  thread.Repaint();
  SetCompareGridView(nullptr);
  const QImage img = Shown();
  EXPECT_EQ(grid.locks, 1);
  EXPECT_EQ(img.pixel(50, 50), qRgb(0, 0, 255));    // the picture in its image rectangle
  EXPECT_EQ(img.pixel(150, 200), qRgb(0, 0, 0));    // the rest of the cell is black
  EXPECT_EQ(img.pixel(0, 150), qRgb(40, 167, 225)); // the selection frame over the cell
  EXPECT_EQ(img.pixel(33, 233), qRgb(255, 255, 255));  // the maximise icon's corner arm
  // Waiting picture at natural size, centred: its middle dot at the cell's centre.
  EXPECT_EQ(img.pixel(300, 99), qRgb(180, 180, 180));
  // Centred in a cell smaller than itself and clipped to it.
  EXPECT_EQ(img.pixel(250, 240), qRgb(180, 180, 180));
  EXPECT_EQ(img.pixel(310, 240), qRgb(46, 46, 46));
  EXPECT_EQ(img.pixel(190, 240), qRgb(0, 0, 0));  // cell 0, not the waiting picture
}

TEST_F(CompositionTest, MaximisedGridShowsThePictureAndTheBackToGridIcon) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 200, 200, 200)));
  FakeGrid grid;
  grid.maximised = true;
  SetCompareGridView(&grid);
  thread.Repaint();
  SetCompareGridView(nullptr);
  const QImage img = Shown();
  EXPECT_EQ(grid.locks, 0);
  EXPECT_EQ(img.pixel(150, 100), qRgb(200, 200, 200));
  EXPECT_LT(qRed(img.pixel(302, 202)), 46);  // the icon's dark square over the background
  EXPECT_EQ(img.pixel(362, 202), qRgb(46, 46, 46));
}

}  // namespace

namespace {

// --- The layer over the picture ----------------------------------------------

// Strokes across the edges of the shown frame and of the first grid cell,
// overlapping in several colours and widths, with fractional points.
std::unique_ptr<PenStroke> CrossingStroke(int n) {
  std::unique_ptr<PenStroke> s;
  switch (n) {
    case 0:
      s = CPen::NewStroke(2, 20, 1);
      for (int k = 0; k <= 40; ++k) CPen::AddPointF(s.get(), 60 + 6.1f * k, 40 + 4.05f * k);
      break;
    case 1:
      s = CPen::NewStroke(4, 10, 1);
      for (int k = 0; k <= 40; ++k)
        CPen::AddPointF(s.get(), 150 + 5.3f * k, 120 + 30 * std::sin(k * 0.4f));
      break;
    default:
      s = CPen::NewStroke(3, 4, 1);
      for (int k = 0; k <= 40; ++k)
        CPen::AddPointF(s.get(), 200 + 50 * std::cos(k * 0.16f), 110 + 50 * std::sin(k * 0.16f));
      break;
  }
  return s;
}

// The composed area as it must look: `base` (the same composition without
// strokes) with every stroke of the layer drawn afresh and laid on by a
// painter, within `clip`.
QImage WithLayerDrawnWhole(const QImage& base, CPen& layer, const QRect& clip) {
  QImage strokes(layer.GetWidth(), layer.GetHeight(), QImage::Format_ARGB32_Premultiplied);
  layer.RenderTo(strokes);
  QImage out = base.copy();
  QPainter p(&out);
  p.setClipRect(clip);
  p.drawImage(0, 0, strokes);
  return out;
}

// The grid of FakeGrid with a layer on its first cell and no cell selected
// (the selection frame would lie over the strokes).
class LayerGrid : public FakeGrid {
 public:
  int GetSelected() const override { return -1; }
  CPen* GetCellLayer(int i) const override { return i == 0 ? cellLayer : nullptr; }
  CPen* cellLayer = nullptr;
};

TEST_F(CompositionTest, StrokesShownAreAFullRenderingLaidOverThePicture) {
  ASSERT_TRUE(thread.Feed(Numbered(160, 120)));
  using Op = std::function<void(CPen&)>;
  const auto add = [](int n) -> Op { return [n](CPen& l) { l.AddStroke(CrossingStroke(n)); }; };
  const auto erase = [](TRect r) -> Op { return [r](CPen& l) { l.EraseRect(r); }; };
  // Each step is followed by a repaint.
  const std::vector<Op> steps = {
      add(0), add(1), add(2), erase({180, 90, 220, 130}), erase({90, 40, 130, 80}),
      [](CPen& l) { l.Offset(-15, 10); }, add(0), erase({0, 0, 400, 300}), add(1)};
  struct Case {
    const char* name;
    bool grid;  // the layer on the grid's first cell, clipped to it
  };
  for (const Case c : {Case{"live view", false}, Case{"compare cell", true}}) {
    CPen layer(400, 300);
    CPen empty(400, 300);
    LayerGrid grid;
    QRect clip(0, 0, 400, 300);
    if (c.grid) {
      grid.cellLayer = &layer;
      SetCompareGridView(&grid);
      thread.SetPenLayer(&empty);
      clip = QRect(0, 0, 200, 300);
    } else {
      thread.SetPenLayer(&layer);
    }
    thread.Repaint();
    const QImage base = Shown();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i](layer);
      thread.Repaint();
      const QImage expected = WithLayerDrawnWhole(base, layer, clip);
      const QImage shown = Shown();
      int differing = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
      EXPECT_EQ(differing, 0) << c.name << ", step " << i;
    }
    SetCompareGridView(nullptr);
    thread.SetPenLayer(&empty);
  }
}

// A stroke moved behind the layer's back shows whether the frame thread drew
// the layer's strokes again or kept their picture.
TEST_F(CompositionTest, FinishedStrokesKeepTheLayerPictureUntilTheLayerOrPanelChanges) {
  ASSERT_TRUE(thread.Feed(Uniform(160, 120, 200, 200, 200)));
  struct Case {
    const char* name;
    std::function<void(CPen&)> change;
    bool drawnAgain;
  };
  const Case cases[] = {
      {"a stroke finished", [](CPen& l) { l.AddStroke(CrossingStroke(2)); }, false},
      {"the same panel size", [this](CPen&) { thread.SetTargetWindow(&panel, 400, 300); }, false},
      {"the layer set again", [this](CPen& l) { thread.SetPenLayer(&l); }, true},
      {"a new panel size", [this](CPen&) { thread.SetTargetWindow(&panel, 420, 300); }, true},
  };
  for (const auto& c : cases) {
    thread.SetTargetWindow(&panel, 400, 300);
    CPen layer(400, 300);
    auto own = CPen::NewStroke(2, 10, 1);
    CPen::AddPoint(own.get(), 120, 80);
    CPen::AddPoint(own.get(), 160, 80);
    PenStroke* stroke = own.get();
    layer.AddStroke(std::move(own));
    thread.SetPenLayer(&layer);
    thread.Repaint();
    ASSERT_EQ(Shown().pixel(140, 80), qRgb(230, 0, 18)) << c.name;
    for (auto& p : stroke->Points) p.Y += 60;
    c.change(layer);
    thread.Repaint();
    const QImage shown = Shown();
    EXPECT_EQ(shown.pixel(140, 80), c.drawnAgain ? qRgb(200, 200, 200) : qRgb(230, 0, 18)) << c.name;
    EXPECT_EQ(shown.pixel(140, 140), c.drawnAgain ? qRgb(230, 0, 18) : qRgb(200, 200, 200)) << c.name;
    thread.SetPenLayer(nullptr);
  }
}

// The main window adds and erases strokes while the frame thread paints:
// whatever the interleaving, the last repaint shows every stroke as drawn whole.
TEST_F(CompositionTest, StrokesChangedWhileTheFrameThreadPaintsEndAsDrawnWhole) {
  ASSERT_TRUE(thread.Feed(Numbered(160, 120)));
  CPen layer(400, 300);
  thread.SetPenLayer(&layer);
  thread.Repaint();
  const QImage base = Shown();
  std::atomic<bool> done{false};
  std::thread frames([&] {
    while (!done.load()) thread.Repaint();
  });
  for (int i = 0; i < 40; ++i) {
    layer.AddStroke(CrossingStroke(i % 3));
    if (i % 4 == 3) layer.EraseRect({40 + 7 * i, 60, 70 + 7 * i, 160});
    if (i == 20) layer.Offset(3, -2);
  }
  done.store(true);
  frames.join();
  thread.Repaint();
  const QImage expected = WithLayerDrawnWhole(base, layer, QRect(0, 0, 400, 300));
  const QImage shown = Shown();
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

}  // namespace
