#pragma once
// TColumnPicker: turns rows of a BGR24 frame into rows of shown pixels, each
// shown pixel taking the frame pixel under its centre (no smoothing) as an
// opaque 32-bit pixel (0xFFRRGGBB). The columns are worked out once per view;
// a row is then a walk over ready tables, sixteen pixels at a time with byte
// permutes where the processor has them, else pixel by pixel.
#include <cstddef>
#include <cstdint>
#include <vector>

class TColumnPicker {
 public:
  // The frame position under the centre of shown position `at` when `extent`
  // shown positions cover `frameExtent` frame positions.
  static int Nearest(int at, int extent, int frameExtent);

  // Shown pixels first .. first + count - 1 of a view `viewWidth` pixels
  // wide over frame rows `frameWidth` pixels wide; mirrored, each takes the
  // column at the other end. Nothing is worked out again for the same view.
  void SetView(int first, int count, int viewWidth, int frameWidth, bool mirrored);
  int Count() const { return Shown; }

  // Writes Count() pixels to out, reading only the frame row's own bytes.
  // `ahead`, when given, is a row a later call reads: it is fetched into the
  // cache meanwhile.
  void PickRow(const std::uint8_t* row, std::uint32_t* out, const std::uint8_t* ahead = nullptr) const;

  // Whether rows are picked with byte permutes on this processor; tests turn
  // them off to check the plain walk gives the same pixels.
  static bool UsesPermutes();
  static void AllowPermutes(bool allowed);

 private:
  void BuildBlocks();
  void PickPlain(const std::uint8_t* row, std::uint32_t* out, int from, const std::uint8_t* ahead) const;
  void PickPermuted(const std::uint8_t* row, std::uint32_t* out, const std::uint8_t* ahead) const;

  // Sixteen shown pixels read with one or two masked loads of at most 64
  // bytes each and arranged by one byte permute per load.
  struct alignas(64) Block {
    std::uint8_t Index[2][64];
    std::uint64_t LoadMask[2];
    std::uint32_t Base[2];
    bool Halves;  // two loads: pixels 0-7 from the first, 8-15 from the second
  };

  int First = -1, Shown = 0, ViewWidth = 0, FrameWidth = 0;
  bool Mirrored = false;
  std::vector<std::uint32_t> Offsets;  // byte offset in the row, per shown pixel
  // Leading whole blocks that permutes can read; the rest goes pixel by pixel.
  std::vector<Block> Blocks;
  std::uint32_t LowestOffset = 0, HighestOffset = 0;  // the bytes a row walk reads
};
