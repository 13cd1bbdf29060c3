#pragma once
// The small value types the system's code passes around: rectangles and points
// in integer pixels, sizes, and colours in the 0x00BBGGRR layout the system
// stores and compares. Header only; any thread.
#include <cstdint>

// A rectangle by its edges; Right and Bottom lie just outside it, so the
// width is Right - Left.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  constexpr std::int32_t Width() const { return Right - Left; }
  constexpr std::int32_t Height() const { return Bottom - Top; }
  constexpr bool operator==(const TRect&) const = default;
};

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  constexpr bool operator==(const TPoint&) const = default;
};

struct TSize {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  constexpr bool operator==(const TSize&) const = default;
};

// Red in bits 0-7, green in 8-15, blue in 16-23.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The largest picture a camera frame may declare: twice the largest camera
// picture (3264 x 2448), room for 4K. A frame's header alone costs a sender
// nothing, but a decoder sets aside and clears memory for the whole picture it
// declares before it reads any data.
constexpr std::int64_t MaxCameraFramePixels = 4096LL * 4096;
