#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <thread>

#include "liveview/Videopanel.h"
#include "platform/messages/Messages.h"

namespace {

TEST(VideoPanel, PaintShowsWhatAWorkerComposed) {
  TVideoPanel panel;
  panel.resize(64, 48);
  std::thread worker([&] {
    panel.Compose(64, 48, [](QImage& area) { area.fill(QColor(10, 200, 30)); });
    panel.RequestRepaint();
  });
  worker.join();
  const QImage shown = panel.grab().toImage();
  EXPECT_EQ(shown.pixel(5, 5), qRgb(10, 200, 30));
  EXPECT_EQ(panel.GrabBacking().size(), QSize(64, 48));
}

TEST(VideoPanel, NoComposeForAnEmptyArea) {
  TVideoPanel panel;
  bool called = false;
  panel.Compose(0, 10, [&](QImage&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(panel.GrabBacking().isNull());
}

// An image made ahead is only taken by a Compose of its size; until then
// the panel has nothing to show.
TEST(VideoPanel, APreparedImageWaitsForTheComposeOfItsSize) {
  TVideoPanel panel;
  panel.Prepare(64, 48);
  EXPECT_TRUE(panel.GrabBacking().isNull());
  panel.Compose(32, 24, [](QImage& area) { EXPECT_EQ(area.pixel(0, 0), qRgb(0, 0, 0)); });
  EXPECT_EQ(panel.GrabBacking().size(), QSize(32, 24));
  panel.Prepare(64, 48);
  panel.Compose(64, 48, [](QImage& area) {
    // Cleared as a fresh image is, whatever was prepared.
    EXPECT_EQ(area.pixel(63, 47), qRgb(0, 0, 0));
    area.fill(QColor(1, 2, 3));
  });
  EXPECT_EQ(panel.GrabBacking().pixel(10, 10), qRgb(1, 2, 3));
}

}  // namespace
