/*
 * Checks how the frame thread turns a photo request into files and a report. A test feeds raw
 * frames straight into the thread, requests a photo and takes the thread's turns itself through
 * SavePendingPhoto(), since the thread's own loop does nothing here. A separate writer then saves
 * the frame and sends WM_PHOTO_SAVED, which the fixture collects in kinds_ and results_. A request
 * therefore needs a processed frame before it and a turn after it, and it stays pending while the
 * writer is busy with an earlier photo.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "liveview/Videopanel.h"
#include "support/FakeMainView.h"
#include "support/TempDir.h"
#include "support/Umask.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame thread with an empty loop, so frames are processed only when a test feeds them, on the
// test's own thread.
class PhotoFrameThread : public TFrameThread {
 public:
  // Stopped here, while the derived part with its Execute() still exists; the base destructor runs
  // only after that part is gone.
  ~PhotoFrameThread() override { Stop(); }
  void Feed(const Bytes& frame) {
    RawFrame = frame.data();
    RawFrameLength = static_cast<int>(frame.size());
    ProcessFrame();
    // The frame is only borrowed and is often a temporary, so the pointer must not outlast the
    // call.
    RawFrame = nullptr;
    RawFrameLength = 0;
  }

 protected:
  void Execute() override {}
};

// Bottom-up BGR24: the left half red, the right half blue.
Bytes RedLeftBlueRight(int w, int h) {
  Bytes f(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Every row is the same, so the bottom-up order does not affect what the tests expect. Byte
      // 0 is blue and byte 2 is red.
      std::uint8_t* p = &f[(static_cast<std::size_t>(y) * w + x) * 3];
      const bool left = x < w / 2;
      p[0] = left ? 0 : 255;
      p[2] = left ? 255 : 0;
    }
  return f;
}

Bytes Green(int w, int h) {
  Bytes f(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 1; i < f.size(); i += 3) f[i] = 255;
  return f;
}

// A missing folder counts as empty. Subfolders are listed as well, so one made by mistake shows
// up.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The test colours are 0 or 255 in each channel, so a margin of 40 cannot confuse two of them.
bool Near(QRgb c, int r, int g, int b) {
  return std::abs(qRed(c) - r) < 40 && std::abs(qGreen(c) - g) < 40 && std::abs(qBlue(c) - b) < 40;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test writes its photos into a folder of its own, with the temporary
// pictures in another, so leftovers show.
class PhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // Set before any photo is requested, so that temporary pictures land where TempLeftovers()
    // looks.
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    view_.onMessage = [this](TMessage& m) {
      if (m.Msg != WM_PHOTO_SAVED) return;
      kinds_.push_back(static_cast<int>(m.WParam));
      // The result is copied during the message, so the tests do not depend on how long the sender
      // keeps it.
      results_.push_back(*reinterpret_cast<TPhotoResult*>(m.LParam));
    };
  }
  // The variable belongs to the whole process, so later tests must find it as it was.
  void TearDown() override {
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
  }
  // The frame thread's turns, as its loop takes them, until the photo writer
  // has reported one more photo (a turn while the writer still holds the last
  // photo leaves the request pending).
  void SaveAndWait() {
    // The report is looked for before each turn, so a second pending request is not started once
    // the first is reported. A failed ASSERT leaves only this helper, not the test, which is why
    // callers check results_ themselves.
    const std::size_t before = results_.size();
    ASSERT_TRUE(WaitServing(
        [&] {
          if (results_.size() > before) return true;
          thread_.SavePendingPhoto();
          return false;
        },
        20000));
  }
  // The target has a backslash and always ends in .jpg; the reported files show the native path
  // and the ending of the chosen format.
  std::string Target(const std::string& name = "20261217101500") const {
    return photos_.path() + "\\" + name + ".jpg";
  }
  // Temporary pictures left in the private temporary folder.
  std::set<std::string> TempLeftovers() const {
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(tmp_.path()))
      if (e.is_regular_file()) left.insert(e.path().string());
    return left;
  }

  // Members are destroyed in reverse order, so the view and the folders outlive the thread that
  // reports and writes to them.
  FakeMainView view_;
  TempDir photos_, tmp_;
  std::string oldTmp_;
  PhotoFrameThread thread_;
  std::vector<int> kinds_;
  std::vector<TPhotoResult> results_;
};

TEST_F(PhotoTest, EachFormatWritesItsFilesAtTheFrameSize) {
  struct Case {
    const char* name;
    TPictureFormat format;
    std::set<std::string> files;
    std::string shown;
  };
  const Case cases[] = {
      {"jpg", fmtJpg, {"p.jpg"}, "p.jpg"},
      {"bmp", fmtBmp, {"p.bmp"}, "p.bmp"},
      {"png", fmtPng, {"p.png"}, "p.png"},
      {"pdf", fmtPdf, {"p.jpg", "p.pdf"}, "p.jpg"},
  };
  // One frame serves all the formats: a photo does not use up the kept frame.
  thread_.Feed(RedLeftBlueRight(640, 480));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the p.jpg of an earlier case would still hold the name, and the PDF's pair
    // would get another stem.
    for (const auto& e : fs::directory_iterator(photos_.path())) fs::remove(e.path());
    results_.clear();
    thread_.RequestPhoto(PhotoForStrip, Target("p"), c.format);
    SaveAndWait();
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_TRUE(results_[0].Saved);
    EXPECT_EQ(results_[0].File, photos_.file(c.shown));
    EXPECT_EQ(FilesIn(photos_.path()), c.files);
    const QImage back(QString::fromStdString(photos_.file(c.shown)));
    EXPECT_EQ(back.size(), QSize(640, 480));
    EXPECT_TRUE(TempLeftovers().empty());
  }
}

TEST_F(PhotoTest, PdfOfATurnedFrameHasTheTurnedSize) {
  // Set before the frame arrives, so the frame is turned as it is processed and 640 x 480 becomes
  // 480 x 640.
  thread_.SetRotation(1);
  thread_.Feed(RedLeftBlueRight(640, 480));
  thread_.RequestPhoto(PhotoForStrip, Target("turned"), fmtPdf);
  SaveAndWait();
  const std::string pdf = ReadAll(photos_.file("turned.pdf"));
  EXPECT_NE(pdf.find("/Width 480"), std::string::npos);
  EXPECT_NE(pdf.find("/Height 640"), std::string::npos);
}

// Rotation, mirror and colour effects are in the photo; what is only drawn
// on screen (zoom, pan, strokes, spotlight) is not.
TEST_F(PhotoTest, PhotoIsTheProcessedFrameWithoutTheView) {
  struct Case {
    const char* name;
    int rotation;
    bool mirror, negative;
    QSize size;
    // Colours as red, green, blue, sampled a quarter and three quarters of the way across and
    // down, well away from the seam. A clockwise turn brings the red left half to the top, so the
    // turned case expects the same colours as the plain one; the negative of red is 0, 255, 255.
    int topLeft[3], bottomRight[3];
  };
  const Case cases[] = {
      {"plain", 0, false, false, {640, 480}, {255, 0, 0}, {0, 0, 255}},
      {"turned", 1, false, false, {480, 640}, {255, 0, 0}, {0, 0, 255}},
      {"mirrored", 0, true, false, {640, 480}, {0, 0, 255}, {255, 0, 0}},
      {"negative", 0, false, true, {640, 480}, {0, 255, 255}, {255, 255, 0}},
  };
  CPen layer(640, 480);
  auto stroke = CPen::NewStroke(1, 20, 1);
  CPen::AddPoint(stroke.get(), 0, 0);
  // The diagonal passes through both sampled points of an upright photo, (160, 120) and (480,
  // 360), so a stroke that got into the photo would show.
  CPen::AddPoint(stroke.get(), 639, 479);
  layer.AddStroke(std::move(stroke));
  TVideoPanel panel;
  thread_.SetTargetWindow(&panel, 640, 480);
  thread_.SetPenLayer(&layer);
  thread_.SetViewRect(TRect{100, 100, 200, 180});
  thread_.SetSpotlight(true);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thread_.SetRotation(c.rotation);
    view_.mirror = c.mirror;
    view_.negative = c.negative;
    thread_.Feed(RedLeftBlueRight(640, 480));
    const std::string name = "v" + std::to_string(n++);
    thread_.RequestPhoto(PhotoForStrip, Target(name), fmtPng);
    SaveAndWait();
    const QImage back(QString::fromStdString(photos_.file(name + ".png")));
    ASSERT_EQ(back.size(), c.size);
    const QRgb tl = back.pixel(back.width() / 4, back.height() / 4);
    const QRgb br = back.pixel(back.width() * 3 / 4, back.height() * 3 / 4);
    EXPECT_TRUE(Near(tl, c.topLeft[0], c.topLeft[1], c.topLeft[2])) << std::hex << tl;
    EXPECT_TRUE(Near(br, c.bottomRight[0], c.bottomRight[1], c.bottomRight[2])) << std::hex << br;
  }
}

TEST_F(PhotoTest, FrozenPhotoIsTheFrozenFrame) {
  thread_.FreezeAfterNextFrame();
  thread_.Feed(RedLeftBlueRight(640, 480));
  // The picture is already frozen by the first frame, so this green one must not replace it.
  thread_.Feed(Green(640, 480));
  thread_.RequestPhoto(PhotoWithFlash, Target("frozen"), fmtPng);
  SaveAndWait();
  const QImage back(QString::fromStdString(photos_.file("frozen.png")));
  EXPECT_TRUE(Near(back.pixel(10, 10), 255, 0, 0));
  EXPECT_EQ(kinds_, std::vector<int>{PhotoWithFlash});
}

TEST_F(PhotoTest, BeforeTheFirstFrameTheRequestIsDropped) {
  thread_.RequestPhoto(PhotoForStrip, Target(), fmtJpg);
  EXPECT_EQ(thread_.GetPhotoRequest(), PhotoForStrip);
  // Called directly because no report will come, and SaveAndWait() would wait for one in vain.
  thread_.SavePendingPhoto();
  EXPECT_EQ(thread_.GetPhotoRequest(), 0);
  EXPECT_EQ(view_.receivedCount.load(), 0);
  EXPECT_TRUE(FilesIn(photos_.path()).empty());
  EXPECT_TRUE(TempLeftovers().empty());
}

// Photos of one second never overwrite each other, and a request made while
// another waits is written as well, each to the target it was made with.
TEST_F(PhotoTest, RequestsOfOneSecondGetFreeNames) {
  thread_.Feed(RedLeftBlueRight(640, 480));
  // Only the PDF name is taken, so a JPEG may still be called same.jpg.
  std::ofstream(photos_.file("same.pdf")) << "earlier";
  thread_.RequestPhoto(PhotoForStrip, Target("same"), fmtJpg);
  thread_.RequestPhoto(PhotoWithFlash, Target("same"), fmtJpg);
  // The older request is served first; the second waits behind it instead of replacing it.
  EXPECT_EQ(thread_.GetPhotoRequest(), PhotoForStrip);
  SaveAndWait();
  EXPECT_EQ(thread_.GetPhotoRequest(), PhotoWithFlash);
  SaveAndWait();
  EXPECT_EQ(thread_.GetPhotoRequest(), 0);
  thread_.RequestPhoto(PhotoForStrip, Target("same"), fmtPdf);
  SaveAndWait();
  EXPECT_EQ(kinds_, (std::vector<int>{PhotoForStrip, PhotoWithFlash, PhotoForStrip}));
  ASSERT_EQ(results_.size(), 3u);
  EXPECT_EQ(results_[0].File, photos_.file("same.jpg"));
  EXPECT_EQ(results_[1].File, photos_.file("same_1.jpg"));
  // The PDF's pair needs a stem free for both names.
  EXPECT_EQ(results_[2].File, photos_.file("same_2.jpg"));
  // For the PDF, "same" is taken by both files and "same_1" by a JPEG, so "same_2" is the first
  // stem free for the pair.
  EXPECT_EQ(FilesIn(photos_.path()),
            (std::set<std::string>{"same.jpg", "same.pdf", "same_1.jpg", "same_2.jpg",
                                   "same_2.pdf"}));
  EXPECT_EQ(ReadAll(photos_.file("same.pdf")), "earlier");
}

TEST_F(PhotoTest, FailuresAreReportedAndLeaveNothing) {
  thread_.Feed(RedLeftBlueRight(640, 480));
  struct Case {
    const char* name;
    std::string target;
    TPictureFormat format;
    // The path reported on failure carries the ending of the format, not the .jpg of the request.
    std::string failed;
  };
  const Case cases[] = {
      {"missing folder", photos_.path() + "/gone/x.jpg", fmtJpg, photos_.path() + "/gone/x.jpg"},
      {"bmp into a missing folder", photos_.path() + "/gone/x.jpg", fmtBmp,
       photos_.path() + "/gone/x.bmp"},
      {"png into a missing folder", photos_.path() + "/gone/x.jpg", fmtPng,
       photos_.path() + "/gone/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results_.clear();
    thread_.RequestPhoto(PhotoWithFlash, c.target, c.format);
    SaveAndWait();
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_FALSE(results_[0].Saved);
    EXPECT_EQ(results_[0].FailedFile, c.failed);
    EXPECT_TRUE(FilesIn(photos_.path()).empty());
    EXPECT_TRUE(TempLeftovers().empty());
  }
}

// Kept photos are documents like any other: 0666 less the user's mask, in
// every format.
TEST_F(PhotoTest, PhotosTakeTheUsersNormalFileMode) {
  thread_.Feed(RedLeftBlueRight(640, 480));
  int n = 0;
  for (mode_t mask : {002, 027}) {
    // The mask holds for the whole process, the photo writer included, so it must stay set until
    // SaveAndWait() returns.
    ScopedUmask umask(mask);
    for (TPictureFormat format : {fmtJpg, fmtBmp, fmtPng, fmtPdf}) {
      SCOPED_TRACE("umask " + OctalMode(mask) + ", format " + std::to_string(format));
      const std::string name = "m" + std::to_string(n++);
      thread_.RequestPhoto(PhotoForStrip, Target(name), format);
      SaveAndWait();
      ASSERT_FALSE(results_.empty());
      ASSERT_TRUE(results_.back().Saved);
      // A PDF request leaves two files and both are checked. The expected modes are 0664 for mask
      // 002 and 0640 for mask 027.
      for (const std::string& file : FilesIn(photos_.path()))
        if (file.rfind(name + ".", 0) == 0)
          EXPECT_EQ(PermissionsOf(photos_.file(file)), OctalMode(0666 & ~mask)) << file;
    }
  }
}

// The frame thread only hands the frame over: it is back for the next frame
// before the photo is written and reported. A request made meanwhile waits
// until that report, and each photo is the frame of its own turn.
TEST_F(PhotoTest, FrameThreadGoesOnWhileThePhotoIsWritten) {
  thread_.Feed(RedLeftBlueRight(640, 480));
  thread_.RequestPhoto(PhotoForStrip, Target("first"), fmtPng);
  thread_.SavePendingPhoto();
  EXPECT_TRUE(results_.empty());
  thread_.Feed(Green(640, 480));
  thread_.RequestPhoto(PhotoWithFlash, Target("second"), fmtPng);
  // The first photo is not reported yet, so this turn must leave the second request pending.
  thread_.SavePendingPhoto();
  EXPECT_EQ(thread_.GetPhotoRequest(), PhotoWithFlash);
  // Waits without taking turns, so the second photo cannot start before SaveAndWait().
  ASSERT_TRUE(WaitServing([&] { return results_.size() == 1; }, 20000));
  SaveAndWait();
  EXPECT_EQ(thread_.GetPhotoRequest(), 0);
  EXPECT_EQ(kinds_, (std::vector<int>{PhotoForStrip, PhotoWithFlash}));
  const QImage first(QString::fromStdString(photos_.file("first.png")));
  const QImage second(QString::fromStdString(photos_.file("second.png")));
  // Red, although a green frame was processed before this photo was reported: the writer keeps the
  // frame it was handed.
  EXPECT_TRUE(Near(first.pixel(10, 10), 255, 0, 0));
  EXPECT_TRUE(Near(second.pixel(10, 10), 0, 255, 0));
}

// A photo handed over is written and reported before its frame thread is
// gone, even when nobody waited for it.
TEST_F(PhotoTest, PhotoHandedOverIsWrittenBeforeTheThreadEnds) {
  {
    // A thread of its own, because the fixture's thread ends only after the checks. The closing
    // brace destroys it with the photo handed over but not waited for.
    PhotoFrameThread ending;
    ending.Feed(RedLeftBlueRight(640, 480));
    ending.RequestPhoto(PhotoWithFlash, Target("last"), fmtJpg);
    ending.SavePendingPhoto();
  }
  // Checked without any waiting: the report must have arrived by the time the destructor returned.
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].Saved);
  EXPECT_EQ(FilesIn(photos_.path()), std::set<std::string>{"last.jpg"});
  EXPECT_TRUE(TempLeftovers().empty());
}

}  // namespace
