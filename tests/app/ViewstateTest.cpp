/*
 * Checks the view arithmetic on plain numbers, with no window or camera: zoom steps and their
 * limits, fitting a source into a panel, zooming about the screen centre, quarter turns and
 * keeping the picture over the panel's centre. The tests share no state, so their order does not
 * matter. Functions that can refuse say so by returning false, and a refusal must leave the
 * caller's values as they were.
 */
#include <gtest/gtest.h>

#include "liveview/Viewstate.h"

namespace {

// The step changes the zoom in place and returns whether it did, so a refused row has the same
// from and to.
struct StepCase {
  const char* name;
  bool (*step)(float&);
  float from;
  bool changed;
  float to;
};

TEST(ViewGeometry, ZoomStepsStopAtTheLimits) {
  const StepCase cases[] = {
      {"wheel in refuses past 5", StepZoomIn, 4.9f, false, 4.9f},
      {"wheel in", StepZoomIn, 1.0f, true, 1.1f},
      {"wheel out refuses below 0.1", StepZoomOut, 0.105f, false, 0.105f},
      {"wheel out", StepZoomOut, 1.1f, true, 1.0f},
      {"key in clamps to 5", KeyStepZoomIn, 4.9f, true, 5.0f},
      {"key in refuses at 5", KeyStepZoomIn, 5.0f, false, 5.0f},
      {"key in", KeyStepZoomIn, 1.0f, true, 1.3f},
      {"key out refuses at 0.1", KeyStepZoomOut, 0.1f, false, 0.1f},
      {"key out clamps to 0.1", KeyStepZoomOut, 0.12f, true, 0.1f},
      {"key out", KeyStepZoomOut, 1.3f, true, 1.0f},
  };
  for (const auto& c : cases) {
    float zoom = c.from;
    EXPECT_EQ(c.step(zoom), c.changed) << c.name;
    EXPECT_FLOAT_EQ(zoom, c.to) << c.name;
  }
}

TEST(ViewGeometry, KeyZoomOutReachesTheLimitAndThenRefuses) {
  float zoom = 1.0f;
  int steps = 0;
  while (KeyStepZoomOut(zoom)) ASSERT_LT(++steps, 20);
  // Compared exactly: the last step has to land on the limit itself, not on a rounding remainder
  // beside it.
  EXPECT_EQ(zoom, MinZoom);
}

TEST(ViewGeometry, FitThenZoomOfALargeSourceReachesBeyondThePanel) {
  float fit = 0;
  TRect fitted;
  ASSERT_TRUE(FitToPanel(TSize{3264, 2448}, TSize{1920, 1080}, &fit, &fitted));
  EXPECT_EQ(fitted, (TRect{240, 0, 1680, 1080}));
  TRect zoomed;
  TPoint shift;
  ASSERT_TRUE(ZoomAboutScreenCentre(fitted, TSize{3264, 2448}, FitZoom, TSize{1920, 1080}, &zoomed,
                                    &shift));
  // About 0.8 of the source's 3264 x 2448, not of the fitted 1440 x 1080, with the fraction
  // dropped.
  EXPECT_EQ(zoomed.Width(), 2611);
  EXPECT_EQ(zoomed.Height(), 1958);
  EXPECT_EQ(CentreOf(zoomed), (TPoint{960, 540}));
  EXPECT_EQ(shift, (TPoint{0, 0}));
}

TEST(ViewGeometry, ZoomKeepsThePictureUnderTheScreenCentre) {
  // A 1000 x 500 source at zoom 1, its left part on the screen centre.
  const TRect rect{660, 290, 1660, 790};
  TRect zoomed;
  TPoint shift;
  ASSERT_TRUE(
      ZoomAboutScreenCentre(rect, TSize{1000, 500}, 2.0f, TSize{1920, 1080}, &zoomed, &shift));
  // The picture point at x 960 was 300 from the left edge; now 600.
  EXPECT_EQ(zoomed, (TRect{360, 40, 2360, 1040}));
  // The rectangle's centre moves from x 1160 to 1360; vertically it was already on 540.
  EXPECT_EQ(shift, (TPoint{200, 0}));
}

TEST(ViewGeometry, EmptySourceOrRectangleIsNotZoomedOrFitted) {
  // Marker values, which show at the end that no refused call wrote to its outputs.
  TRect out{1, 2, 3, 4};
  TPoint shift;
  float fit = 7;
  EXPECT_FALSE(ZoomAboutScreenCentre(TRect{0, 0, 100, 100}, TSize{0, 1080}, 1.0f,
                                     TSize{1920, 1080}, &out, &shift));
  EXPECT_FALSE(ZoomAboutScreenCentre(TRect{5, 5, 5, 100}, TSize{1920, 1080}, 1.0f,
                                     TSize{1920, 1080}, &out, &shift));
  EXPECT_FALSE(FitToPanel(TSize{1920, 0}, TSize{1920, 1080}, &fit, &out));
  EXPECT_EQ(out, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(fit, 7);
}

TEST(ViewGeometry, QuarterTurnSwapsSidesAboutTheCentre) {
  const TRect r{192, 108, 1728, 972};
  // 1536 x 864 about (960, 540) becomes 864 x 1536, so the top may lie above the panel: 540 - 768
  // = -228.
  EXPECT_EQ(SwapSidesAboutCentre(r), (TRect{528, -228, 1392, 1308}));
  EXPECT_TRUE(IsQuarterTurnChange(0, 1));
  EXPECT_TRUE(IsQuarterTurnChange(3, 0));
  // A half turn keeps width and height as they are.
  EXPECT_FALSE(IsQuarterTurnChange(1, 3));
  EXPECT_FALSE(IsQuarterTurnChange(2, 2));
}

TEST(ViewGeometry, CoveringKeepsThePanelCentreOnThePicture) {
  EXPECT_EQ(CoveringStart(1000, 500, 1920), 960);   // left edge past the centre
  // The second argument is a length: the right edge is at 900, so the start moves to 960 - 1900.
  EXPECT_EQ(CoveringStart(-1000, 1900, 1920), -940);  // right edge before the centre
  EXPECT_EQ(CoveringStart(100, 1000, 1920), 100);
}

}  // namespace
