/*
 * Draws a test picture into a BGR buffer with a small built-in font and hands it out as JPEG or
 * YUYV. RenderTestCard paints through Canvas, and its result goes either to EncodeJpeg422 or to
 * BgrToYuyv. The two in-memory caches, one per format and keyed by size, share one mutex and keep
 * their entries for the life of the process. StoredTestCardMjpeg puts a file in front of the JPEG
 * cache: it tries the disk first, then falls back to the cache and writes the result out for the
 * next start.
 */
#include "platform/capture/TestCard.h"

#include "platform/jpeg/JpegEncode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace platform::capture {

namespace {

// 5x7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
// Holds capitals, digits, a lower-case x for the size label and three punctuation marks. Example:
// T starts with 0x1F, all five columns set, then repeats 0x04, the middle column only.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
};

const Glyph* FindGlyph(char c) {
  for (const auto& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

// Borrows the pixel vector, which must hold w * h * 3 bytes and outlive the canvas.
struct Canvas {
  int w, h;
  std::vector<uint8_t>& px;
  void Put(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    // Clips single pixels, so shapes may run over the edge without writing outside the buffer.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  // The right and bottom edges are exclusive. Clamping first keeps the loops within the picture,
  // and a rectangle that is empty or wholly outside draws nothing.
  void Fill(int x0, int y0, int x1, int y1, uint8_t b, uint8_t g, uint8_t r) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, b, g, r);
  }
  // Text with its top-left corner at (x, y), each font pixel scale x scale.
  void Text(int x, int y, const std::string& s, int scale, uint8_t b, uint8_t g, uint8_t r) {
    for (char c : s) {
      if (const Glyph* gl = FindGlyph(c)) {
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (gl->rows[row] & (0x10 >> col))
              Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, b,
                   g, r);
      }
      // Five columns plus one blank. Characters without a glyph, such as the space, advance too
      // and so leave a gap.
      x += 6 * scale;
    }
  }
};

}  // namespace

// Starts from mid-grey (96) and paints in layers; later shapes cover earlier ones, so the order of
// the steps below matters.
std::vector<uint8_t> RenderTestCard(int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3, 96);
  Canvas cv{width, height, px};
  const int barsBottom = height / 4;
  // Colour bars at 75 %: white, yellow, cyan, green, magenta, red, blue, black (BGR).
  static constexpr uint8_t bars[8][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                         {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};
  // Multiplying before dividing makes each bar end exactly where the next begins, and the last end
  // at the full width. At width 100 the edges are 0, 12, 25, 37 and so on up to 100.
  for (int i = 0; i < 8; ++i)
    cv.Fill(width * i / 8, 0, width * (i + 1) / 8, barsBottom, bars[i][0], bars[i][1], bars[i][2]);
  // Grey ramp of 16 steps under the bars.
  const int rampBottom = barsBottom + height / 16;
  for (int i = 0; i < 16; ++i) {
    // 15 * 17 = 255, so the ramp runs from full black to full white.
    auto v = static_cast<uint8_t>(i * 17);
    cv.Fill(width * i / 16, barsBottom, width * (i + 1) / 16, rampBottom, v, v, v);
  }
  // Grid and rings below; thin lines so a zoomed picture shows them sharp.
  const int cell = std::max(8, width / 32);
  // One pixel up to width 3199; a 3264 wide card gets 2.
  const int line = std::max(1, width / 1600);
  // The rings are centred on the area below the ramp, not on the whole picture.
  const double cx = width / 2.0, cy = (rampBottom + height) / 2.0;
  const double ringStep = std::max(8.0, height / 20.0);
  for (int y = rampBottom; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool grid = (x % cell) < line || ((y - rampBottom) % cell) < line;
      double d = std::hypot(x - cx, y - cy);
      // A ring covers the first 2 * line pixels of each step in distance, which also gives a
      // filled dot at the centre. Rings win over grid lines where they cross.
      bool ring = std::fmod(d, ringStep) < 2.0 * line;
      if (ring) cv.Put(x, y, 0, 215, 255);
      else if (grid) cv.Put(x, y, 230, 230, 230);
    }
  }
  // A diagonal from the top-left corner and coloured corners show rotation and mirroring.
  for (int i = 0; i < std::min(width, height); ++i) cv.Fill(i, i, i + 3 * line, i + line, 0, 0, 255);
  const int corner = std::max(8, width / 24);
  cv.Fill(0, height - corner, corner, height, 255, 0, 0);
  cv.Fill(width - corner, height - corner, width, height, 0, 255, 255);
  // Large size label and lines of 5x7 fine print, readable only when zoomed in.
  const std::string label = std::to_string(width) + "x" + std::to_string(height);
  const int big = std::max(2, width / 160);
  // The white panel leaves a margin of one font pixel around the text. At 640x480 big is 4, so the
  // seven characters of "640x480" need 6 * 4 * 7 + 8 = 176 by 36 pixels.
  cv.Fill(corner * 2, rampBottom + corner, corner * 2 + 6 * big * static_cast<int>(label.size()) + 2 * big,
          rampBottom + corner + 9 * big, 255, 255, 255);
  cv.Text(corner * 2 + big, rampBottom + corner + big, label, big, 0, 0, 0);
  const std::string fine = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
  const int fineTop = height - height / 6;
  cv.Fill(corner * 2, fineTop, width - corner * 2, fineTop + 10 * 9, 255, 255, 255);
  for (int row = 0; row < 10; ++row) {
    std::string text;
    while (static_cast<int>(text.size()) * 6 < width - corner * 4 - 12) text += fine;
    // The loop has made the text at least this long, so resize only cuts it. At width 640, corner
    // is 26 and 524 / 6 gives 87 characters. The max with 0 keeps a narrow card from turning a
    // negative count into a huge size.
    text.resize(std::max(0, (width - corner * 4 - 12) / 6));
    cv.Text(corner * 2 + 2, fineTop + 1 + row * 9, text, 1, 0, 0, 0);
  }
  return px;
}

std::vector<uint8_t> EncodeJpeg422(const uint8_t* bgr, int width, int height, int quality) {
  return EncodeJpeg(bgr, width, height, static_cast<size_t>(width) * 3, JpegPixels::kBgr,
                    JpegSampling::k422, quality);
}

namespace {

// Packs each horizontal pair of pixels into four bytes: Y0 U Y1 V. The loop condition x + 1 <
// width keeps the second pixel of a pair inside its row.
std::vector<uint8_t> BgrToYuyv(const std::vector<uint8_t>& bgr, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 2);
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x + 1 < width; x += 2) {
      const uint8_t* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
      int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[3], g1 = p[4], r1 = p[5];
      // BT.601 studio range, the range YUYV cameras send.
      int y0 = ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8) + 16;
      int y1 = ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16;
      // Both pixels share one U and V, taken from their average colour; each keeps its own
      // brightness. White gives Y 235, black 16, and any grey gives U and V of 128.
      int r = (r0 + r1) / 2, g = (g0 + g1) / 2, b = (b0 + b1) / 2;
      int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
      int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
      uint8_t* q = &out[(static_cast<size_t>(y) * width + x) * 2];
      q[0] = clamp(y0);
      q[1] = clamp(u);
      q[2] = clamp(y1);
      q[3] = clamp(v);
    }
  }
  return out;
}

std::mutex cacheMutex;  // guards the two caches
std::map<std::pair<int, int>, std::shared_ptr<const std::vector<uint8_t>>> mjpegCache;
std::map<std::pair<int, int>, std::shared_ptr<const std::vector<uint8_t>>> yuyvCache;

constexpr int kCardJpegQuality = 85;

}  // namespace

std::shared_ptr<const std::vector<uint8_t>> TestCardMjpeg(int width, int height) {
  std::lock_guard<std::mutex> lock(cacheMutex);
  // Creates an empty slot for a new size. The lock stays held while the card is drawn and encoded,
  // so simultaneous callers wait instead of repeating the work, even those asking for another size
  // or format.
  auto& slot = mjpegCache[{width, height}];
  if (!slot) {
    auto bgr = RenderTestCard(width, height);
    slot = std::make_shared<const std::vector<uint8_t>>(
        EncodeJpeg422(bgr.data(), width, height, kCardJpegQuality));
  }
  return slot;
}

std::shared_ptr<const std::vector<uint8_t>> TestCardYuyv(int width, int height) {
  std::lock_guard<std::mutex> lock(cacheMutex);
  auto& slot = yuyvCache[{width, height}];
  if (!slot) slot = std::make_shared<const std::vector<uint8_t>>(BgrToYuyv(RenderTestCard(width, height), width, height));
  return slot;
}

namespace {

// Checks only the start and end markers, which catches a missing, empty or cut-off file but not
// damage in between. The size test must come first, as it guards the indexing from the end.
bool LooksLikeJpeg(const std::vector<uint8_t>& b) {
  return b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF &&
         b[b.size() - 1] == 0xD9;
}

// Written beside the card and renamed over it: a reader sees a whole card or none.
void StoreCard(const std::string& path, const std::vector<uint8_t>& card) {
  std::string temp = path + ".XXXXXX";
  // Replaces the X characters in place with a unique suffix, so processes storing the same card at
  // once do not share a temporary file.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  size_t done = 0;
  // A write may take only part of the data, so continue from where it stopped.
  while (done < card.size()) {
    const ssize_t n = ::write(fd, card.data() + done, card.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that the descriptor is released even after a short
  // write.
  const bool written = ::close(fd) == 0 && done == card.size();
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace

// A card found on disk is returned as a fresh copy and does not enter the in-memory cache, so each
// such call reads the file again.
std::shared_ptr<const std::vector<uint8_t>> StoredTestCardMjpeg(const std::string& folder, int width,
                                                                int height) {
  const std::string path =
      folder + "/card-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
  {
    // A file that cannot be opened yields no bytes, which fails the check below and leads to
    // drawing the card.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (LooksLikeJpeg(stored)) return std::make_shared<const std::vector<uint8_t>>(std::move(stored));
  }
  auto card = TestCardMjpeg(width, height);
  // An empty result from a failed encode is not stored, though the caller still receives it.
  if (LooksLikeJpeg(*card)) StoreCard(path, *card);
  return card;
}

}  // namespace platform::capture
