/*
 * Turns rows of packed three-byte pixels into opaque 32-bit pixels by looking up a source column
 * for each shown pixel. SetView stores each pixel's byte offset, and BuildBlocks packs leading
 * groups of sixteen into permute tables; PickRow only reads these, so SetView must come first.
 * PickRow takes PickPermuted when blocks exist and permutes are usable, and PickPlain does the
 * rest of that row or the whole of it.
 */
#include "liveview/Columnpicker.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int BlockPixels = 16;
constexpr std::uint32_t Opaque = 0xFF000000u;
constexpr std::size_t CacheLine = 64;

bool ProcessorPermutes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

std::atomic<bool>& PermutesAllowed() {
  static std::atomic<bool> allowed{true};
  return allowed;
}

// The lowest n bits set; 64 stands apart because shifting a 64-bit value by 64 is undefined.
std::uint64_t LowBytes(std::uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

}  // namespace

int TColumnPicker::Nearest(int at, int extent, int frameExtent) {
  // Doubling keeps the half-pixel centre in integers: position 1 of 4 over 8 columns gives 3 * 8 /
  // 8 = 3. The extent must not be 0.
  return static_cast<int>((2 * static_cast<std::int64_t>(at) + 1) * frameExtent /
                          (2 * static_cast<std::int64_t>(extent)));
}

bool TColumnPicker::UsesPermutes() {
  static const bool has = ProcessorPermutes();
  return has && PermutesAllowed().load(std::memory_order_relaxed);
}

void TColumnPicker::AllowPermutes(bool allowed) { PermutesAllowed().store(allowed); }

void TColumnPicker::SetView(int first, int count, int viewWidth, int frameWidth, bool mirrored) {
  count = std::max(count, 0);
  if (first == First && count == Shown && viewWidth == ViewWidth && frameWidth == FrameWidth &&
      mirrored == Mirrored)
    return;
  First = first;
  Shown = count;
  ViewWidth = viewWidth;
  FrameWidth = frameWidth;
  Mirrored = mirrored;
  Offsets.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int column = Nearest(first + i, viewWidth, frameWidth);
    if (mirrored) column = frameWidth - 1 - column;
    Offsets[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(column) * 3;
  }
  // Mirrored offsets run downwards, so both ends are searched for; the + 3 makes the upper end
  // exclusive.
  LowestOffset = count ? *std::min_element(Offsets.begin(), Offsets.end()) : 0;
  HighestOffset = count ? *std::max_element(Offsets.begin(), Offsets.end()) + 3 : 0;
  BuildBlocks();
}

void TColumnPicker::BuildBlocks() {
  Blocks.clear();
  // A load covers the bytes of the pixels it serves and nothing beyond, so no
  // read leaves the row whatever lies after it.
  const auto span = [&](int from, int n, std::uint32_t& base) {
    const auto begin = Offsets.begin() + from;
    base = *std::min_element(begin, begin + n);
    return *std::max_element(begin, begin + n) + 3 - base;
  };
  for (int b = 0; b + BlockPixels <= Shown; b += BlockPixels) {
    Block block{};
    std::uint32_t base = 0;
    const std::uint32_t whole = span(b, BlockPixels, base);
    const auto fill = [&](int half, int from, int n, std::uint32_t at, std::uint32_t bytes) {
      block.Base[half] = at;
      block.LoadMask[half] = LowBytes(bytes);
      // A pixel at offset 30 with base 24 gets indexes 6, 7, 8. Its fourth index stays 0, and the
      // byte that fetches is covered by the opaque one.
      for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c)
          block.Index[half][(from + k) * 4 + c] =
              static_cast<std::uint8_t>(Offsets[static_cast<std::size_t>(b + from + k)] - at + c);
    };
    // Sixteen pixels at full size span 48 bytes, one load. At half size they span 15 * 6 + 3 = 93,
    // but each half only 45, so two loads do.
    if (whole <= 64) {
      block.Halves = false;
      fill(0, 0, BlockPixels, base, whole);
    } else {
      std::uint32_t base0 = 0, base1 = 0;
      const std::uint32_t span0 = span(b, BlockPixels / 2, base0);
      const std::uint32_t span1 = span(b + BlockPixels / 2, BlockPixels / 2, base1);
      // Shrunk below about a third, eight pixels span more than one load:
      // from here on the row goes pixel by pixel.
      if (span0 > 64 || span1 > 64) break;
      block.Halves = true;
      fill(0, 0, BlockPixels / 2, base0, span0);
      fill(1, BlockPixels / 2, BlockPixels / 2, base1, span1);
    }
    // Blocks stay a gapless run from pixel 0, so their number alone tells PickPermuted where the
    // plain walk resumes.
    Blocks.push_back(block);
  }
}

void TColumnPicker::PickRow(const std::uint8_t* row, std::uint32_t* out, const std::uint8_t* ahead) const {
  if (Shown <= 0) return;
  // The check for blocks also keeps PickPermuted from dividing by zero when it spreads its
  // fetches.
  if (!Blocks.empty() && UsesPermutes()) {
    PickPermuted(row, out, ahead);
    return;
  }
  PickPlain(row, out, 0, ahead);
}

void TColumnPicker::PickPlain(const std::uint8_t* row, std::uint32_t* out, int from,
                              const std::uint8_t* ahead) const {
  if (ahead) {
    for (std::size_t o = LowestOffset & ~(CacheLine - 1); o < HighestOffset; o += CacheLine)
      __builtin_prefetch(ahead + o);
  }
  const std::uint32_t* offsets = Offsets.data();
  const std::size_t rowBytes = static_cast<std::size_t>(FrameWidth) * 3;
  for (int i = from; i < Shown; ++i) {
    const std::uint8_t* p = row + offsets[i];
    // With 8 columns a row has 24 bytes: the last pixel, at 21, has no fourth byte to read and is
    // put together bytewise.
    if (offsets[i] + 4 <= rowBytes) {
      // A word read takes the pixel and one byte of the next, which the
      // opaque top byte then covers.
      std::uint32_t pixel;
      std::memcpy(&pixel, p, 4);
      out[i] = Opaque | pixel;
    } else {
      out[i] = Opaque | (static_cast<std::uint32_t>(p[2]) << 16) |
               (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
  }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void TColumnPicker::PickPermuted(
    const std::uint8_t* row, std::uint32_t* out, const std::uint8_t* ahead) const {
  // The next row is fetched a few lines per block, so the fetches spread
  // over the walk instead of queueing at its start.
  std::size_t fetch = LowestOffset & ~(CacheLine - 1);
  const std::size_t fetchEnd = ahead ? HighestOffset : 0;
  const std::size_t lines = (HighestOffset - fetch + CacheLine - 1) / CacheLine;
  // Rounded up so the blocks cover every line: 10 lines over 4 blocks make 3 each.
  const std::size_t perBlock = (lines + Blocks.size() - 1) / Blocks.size();
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(Opaque));
  std::uint32_t* d = out;
  for (const Block& block : Blocks) {
    for (std::size_t n = 0; n < perBlock && fetch < fetchEnd; ++n, fetch += CacheLine)
      __builtin_prefetch(ahead + fetch);
    // Bytes masked off are not accessed, so this cannot fault past the row's end.
    const __m512i first = _mm512_maskz_loadu_epi8(block.LoadMask[0], row + block.Base[0]);
    __m512i pixels = _mm512_permutexvar_epi8(_mm512_load_si512(block.Index[0]), first);
    if (block.Halves) {
      const __m512i second = _mm512_maskz_loadu_epi8(block.LoadMask[1], row + block.Base[1]);
      // The mask's upper 32 bits are pixels 8-15, four bytes each; the lower ones keep the first
      // load's result.
      pixels = _mm512_mask_permutexvar_epi8(pixels, 0xFFFFFFFF00000000ull,
                                            _mm512_load_si512(block.Index[1]), second);
    }
    _mm512_storeu_si512(d, _mm512_or_si512(pixels, opaque));
    d += BlockPixels;
  }
  for (; fetch < fetchEnd; fetch += CacheLine) __builtin_prefetch(ahead + fetch);
  const int done = static_cast<int>(Blocks.size()) * BlockPixels;
  // No row ahead is passed, since the fetches above already cover these pixels too.
  if (done < Shown) PickPlain(row, out, done, nullptr);
}
