// The drawing save: composition of the picture with its strokes, the file
// written for each format, free names and failures.
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/Drawingsave.h"
#include "liveview/Cpen.h"
#include "support/TempDir.h"
#include "support/Umask.h"

namespace {

namespace fs = std::filesystem;

// A 1280 x 720 picture shown at zoom 0.8 about the centre of a 1920 x 1080 panel.
const TRect kView{448, 252, 1472, 828};
constexpr float kZoom = 0.8f;

QImage Picture() {
  QImage p(1280, 720, QImage::Format_RGB32);
  p.fill(QColor(200, 200, 200));
  return p;
}

// A short stroke at zoom 0.8 from panel x `x`, in red (colour 2).
std::unique_ptr<CPen> StrokeAt(int x, int y) {
  auto layer = std::make_unique<CPen>(1920, 1080);
  auto s = CPen::NewStroke(2, 4.0f, kZoom);
  CPen::AddPoint(s.get(), x, y);
  CPen::AddPoint(s.get(), x + 40, y);
  layer->AddStroke(std::move(s));
  return layer;
}

TEST(DrawingSave, PictureRectangleUsesSinglePrecision) {
  const TRect p = UnzoomedRect(kView, kZoom);
  // In double precision 1024 / 0.8f is 1279.99..., which would give 1278 x 718.
  EXPECT_EQ(p.Width(), 1280);
  EXPECT_EQ(p.Height(), 720);
  EXPECT_EQ(p, (TRect{320, 180, 1600, 900}));
}

TEST(DrawingSave, ComposedSizeGrowsWithStrokesBeyondThePicture) {
  struct Case {
    const char* name;
    bool picture;
    int strokeX;  // panel x of a stroke at zoom 0.8; 0: none
    int width, height;
  };
  const Case cases[] = {
      {"picture alone", true, 0, 1280, 720},
      {"stroke inside", true, 700, 1280, 720},
      // 408 at zoom 0.8 is 270 at zoom 1: 50 left of the picture's left edge 320.
      {"stroke 50 px left", true, 408, 1330, 720},
      {"strokes without a picture", false, 408, 1330, 720},
  };
  const QImage picture = Picture();
  for (const Case& c : cases) {
    std::unique_ptr<CPen> strokes = c.strokeX ? StrokeAt(c.strokeX, 540) : nullptr;
    const QImage out = ComposeDrawing(c.picture ? &picture : nullptr, strokes.get(), kView, kZoom, 1920, 1080);
    ASSERT_FALSE(out.isNull()) << c.name;
    EXPECT_EQ(out.size(), QSize(c.width, c.height)) << c.name;
    if (c.strokeX == 408) {
      // Left of the picture only the stroke: transparent, black once a JPEG.
      EXPECT_EQ(qAlpha(out.pixel(0, 10)), 0) << c.name;
      EXPECT_EQ(QColor(out.pixel(25, 360)).red(), 0xE6) << c.name;
    }
    EXPECT_EQ(qAlpha(out.pixel(c.width - 1, 10)), c.picture ? 255 : 0) << c.name;
  }
}

TEST(DrawingSave, TooLargeForJpegIsNoDrawing) {
  // 1000 / 0.01 = 100,000 source pixels wide: beyond JPEG's 65,535.
  EXPECT_TRUE(ComposeDrawing(nullptr, nullptr, TRect{0, 0, 1000, 500}, 0.01f, 1920, 1080).isNull());
}

TEST(DrawingSave, EachFormatWritesOneFileUnderAFreeName) {
  TempDir dir;
  QImage drawing = Picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  struct Case {
    TPictureFormat format;
    const char* ext;
  };
  for (const Case& c : {Case{fmtJpg, ".jpg"}, Case{fmtBmp, ".bmp"}, Case{fmtPng, ".png"}, Case{fmtPdf, ".pdf"}}) {
    const std::string stem = dir.file(std::string("draw") + c.ext);
    const std::string target = stem + ".jpg";
    const TDrawSaveResult first = WriteDrawing(drawing, target, c.format);
    const TDrawSaveResult second = WriteDrawing(drawing, target, c.format);
    ASSERT_TRUE(first.Saved) << c.ext << " " << first.FailedFile;
    ASSERT_TRUE(second.Saved) << c.ext;
    EXPECT_EQ(first.File, stem + c.ext);
    EXPECT_EQ(second.File, stem + "_1" + c.ext);
    EXPECT_GT(fs::file_size(first.File), 0u) << c.ext;
    if (c.format != fmtJpg) EXPECT_FALSE(fs::exists(target)) << c.ext << ": only its own file";
  }
}

TEST(DrawingSave, FailedSaveNamesTheFileAndLeavesNothing) {
  TempDir dir;
  const QImage drawing = Picture();
  const std::string missing = dir.file("no-such-folder") + "/draw.jpg";
  const TDrawSaveResult r = WriteDrawing(drawing, missing, fmtPng);
  EXPECT_FALSE(r.Saved);
  EXPECT_EQ(r.FailedFile, dir.file("no-such-folder") + "/draw.png");
  const TDrawSaveResult none = WriteDrawing(QImage(), dir.file("draw.jpg"), fmtJpg);
  EXPECT_FALSE(none.Saved);
  EXPECT_EQ(none.FailedFile, dir.file("draw.jpg"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A kept drawing is a document like any other: 0666 less the user's mask.
TEST(DrawingSave, DrawingsTakeTheUsersNormalFileMode) {
  TempDir dir;
  const QImage drawing = Picture();
  int n = 0;
  for (mode_t mask : {002, 027}) {
    ScopedUmask umask(mask);
    for (TPictureFormat format : {fmtJpg, fmtBmp, fmtPng, fmtPdf}) {
      SCOPED_TRACE("umask " + OctalMode(mask) + ", format " + std::to_string(format));
      const TDrawSaveResult r = WriteDrawing(drawing, dir.file("d" + std::to_string(n++) + ".jpg"), format);
      ASSERT_TRUE(r.Saved);
      EXPECT_EQ(PermissionsOf(r.File), OctalMode(0666 & ~mask));
    }
  }
}

}  // namespace
