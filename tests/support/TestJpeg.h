#pragma once
// Baseline JPEGs made on the spot with libjpeg-turbo, for tests and benches
// that feed the decoders. Header-only so that bench programs can use it too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/jpeg/JpegEncode.h"

using platform::JpegSampling;

// Encodes a top-down RGB picture (width x height x 3 bytes) as a baseline
// YCbCr JPEG with the given chroma subsampling.
inline std::vector<uint8_t> EncodeTestJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                           JpegSampling sampling, int quality = 90) {
  return platform::EncodeJpeg(rgb.data(), width, height, static_cast<size_t>(width) * 3,
                              platform::JpegPixels::kRgb, sampling, quality);
}

// A picture whose top half is one colour and bottom half another.
inline std::vector<uint8_t> TwoHalvesRgb(int width, int height, const uint8_t top[3],
                                         const uint8_t bottom[3]) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* c = y < height / 2 ? top : bottom;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
  return rgb;
}

// A test card with colour gradients and fine print-like strokes, so that a
// frame costs what a page under the camera costs to decode.
inline std::vector<uint8_t> TestCardRgb(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>(255 - (x + y) * 255 / (width + height));
      // Rows of small "glyphs": a stroke pattern that changes every cell.
      const int cellX = x / 12, cellY = y / 20;
      const int gx = x % 12, gy = y % 20;
      const unsigned bits = (cellX * 2654435761u) ^ (cellY * 40503u);
      if (gy >= 3 && gy < 17 && gx >= 2 && gx < 10 && ((bits >> ((gx + gy) % 16)) & 1)) {
        p[0] = p[1] = p[2] = 20;
      }
    }
  }
  return rgb;
}

// Eight colour blocks, four across and two down: a picture that tells which
// way up and round it came out and whether its colours survived.
inline constexpr uint8_t kBlockColours[8][3] = {
    {220, 30, 30},  {30, 200, 40},  {30, 40, 220},   {225, 215, 40},
    {40, 210, 215}, {210, 40, 200}, {225, 225, 225}, {50, 50, 50}};

// The colour of the block under (x, y), y counted from the top.
inline const uint8_t* BlockColourAt(int width, int height, int x, int y) {
  return kBlockColours[(y * 2 / height) * 4 + x * 4 / width];
}

// The blocks as a top-down RGB picture. jitter > 0 adds a fixed noise of up
// to that much to every channel, so that a frame of it is not tiny.
inline std::vector<uint8_t> ColourBlocksRgb(int width, int height, int jitter = 0) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  unsigned seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = BlockColourAt(width, height, x, y);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      for (int k = 0; k < 3; ++k) {
        int v = c[k];
        if (jitter > 0) {
          seed = seed * 1103515245u + 12345u;
          v += static_cast<int>((seed >> 16) % (2 * jitter + 1)) - jitter;
        }
        p[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return rgb;
}
