#pragma once
// Lets a test choose the screen size the scaling code sees, and puts the
// real one back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/Scale.h"

class ScreenFixture : public ::testing::Test {
 protected:
  static void UseScreen(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    setenv("ORBIVUE_SCREEN", size.c_str(), 1);
    InitScaleFactors();
  }
  void TearDown() override {
    unsetenv("ORBIVUE_SCREEN");
    InitScaleFactors();
  }
};
