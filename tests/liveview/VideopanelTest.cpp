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

}  // namespace
