#pragma once
// Integer rectangles and points in the shape the system's code uses them:
// Left/Top inclusive, Right/Bottom exclusive.

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// A rectangle from its origin and size.
constexpr TRect RectFromSize(int left, int top, int width, int height) {
  return TRect{left, top, left + width, top + height};
}
