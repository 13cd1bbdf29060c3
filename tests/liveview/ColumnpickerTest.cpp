// The shown pixels of a frame row: each takes the frame pixel under its
// centre, as an opaque pixel, by the permuting walk and by the plain one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "liveview/Columnpicker.h"

namespace {

// A frame row of w pixels whose every byte differs from its neighbours',
// in a buffer that ends where the row ends.
std::vector<std::uint8_t> Row(int w) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return row;
}

std::uint32_t Expected(const std::vector<std::uint8_t>& row, int shownAt, int viewWidth, int frameWidth,
                       bool mirrored) {
  int column = static_cast<int>((2LL * shownAt + 1) * frameWidth / (2LL * viewWidth));
  if (mirrored) column = frameWidth - 1 - column;
  const std::uint8_t* p = &row[static_cast<std::size_t>(column) * 3];
  return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

TEST(ColumnPicker, EveryShownPixelTakesTheFramePixelUnderItsCentre) {
  struct Case {
    const char* name;
    int frameWidth, viewWidth, first, count;
  } cases[] = {
      {"1080p camera shrunk to 0.8", 1920, 1536, 0, 1536},
      {"same size", 1920, 1920, 0, 1920},
      {"8 MP camera fitted at 0.8", 3264, 1152, 0, 1152},
      {"shrunk to a quarter", 4000, 1000, 0, 1000},
      {"shrunk to a tenth", 3264, 326, 0, 326},
      {"enlarged three times", 640, 1920, 0, 1920},
      {"enlarged, only the middle shown", 1280, 5000, 1700, 1920},
      {"shrunk, cut at both edges", 3264, 2000, 37, 1921},
      {"fewer pixels than a block", 1920, 1536, 1520, 13},
      {"one pixel", 2, 1, 0, 1},
      {"last pixel of the row only", 1920, 1920, 1919, 1},
  };
  for (const bool permutes : {true, false}) {
    TColumnPicker::AllowPermutes(permutes);
    for (const Case& c : cases) {
      for (const bool mirrored : {false, true}) {
        const auto row = Row(c.frameWidth);
        TColumnPicker picker;
        picker.SetView(c.first, c.count, c.viewWidth, c.frameWidth, mirrored);
        ASSERT_EQ(picker.Count(), c.count);
        // Guard pixels after the shown ones stay as they were.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(c.count) + 16, 0x12345678u);
        picker.PickRow(row.data(), out.data(), row.data());
        int wrong = 0;
        for (int i = 0; i < c.count; ++i)
          if (out[static_cast<std::size_t>(i)] != Expected(row, c.first + i, c.viewWidth, c.frameWidth, mirrored))
            ++wrong;
        EXPECT_EQ(wrong, 0) << c.name << (mirrored ? ", mirrored" : "")
                            << (permutes ? ", permuted" : ", plain");
        for (std::size_t i = static_cast<std::size_t>(c.count); i < out.size(); ++i)
          ASSERT_EQ(out[i], 0x12345678u) << c.name;
      }
    }
  }
  TColumnPicker::AllowPermutes(true);
}

// A picker follows a change of view, and only the shown pixels are written.
TEST(ColumnPicker, ANewViewReplacesTheColumnsOfTheOld) {
  const auto row = Row(1920);
  TColumnPicker picker;
  std::vector<std::uint32_t> out(1920, 0);
  picker.SetView(0, 1536, 1536, 1920, false);
  picker.PickRow(row.data(), out.data());
  picker.SetView(0, 1920, 1920, 1920, true);
  picker.PickRow(row.data(), out.data());
  EXPECT_EQ(out[0], Expected(row, 0, 1920, 1920, true));
  EXPECT_EQ(out[1919], Expected(row, 1919, 1920, 1920, true));
  picker.SetView(0, 0, 1920, 1920, false);
  out.assign(4, 7);
  picker.PickRow(row.data(), out.data());
  EXPECT_EQ(out[0], 7u);
}
