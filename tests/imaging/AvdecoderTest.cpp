/*
 * Tests two ways of turning JPEG frames into BGR pixels, stored bottom line first.
 * AvDecoder_Decode keeps the picture inside the decoder, to be read through AvDecoder_GetBuffer
 * and AvDecoder_GetBufferSize, while AvDecoder_DecodeFrame writes into a buffer of the caller and
 * leaves the decoder's picture alone. The frames are encoded here from pictures of known colours
 * and compared within a small tolerance, since JPEG is lossy. Several tests send a series of
 * frames to one decoder, because a refused frame must neither spoil the earlier picture nor stop
 * later decoding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/Avdecoder.h"
#include "support/FfmpegJpeg.h"
#include "support/TestJpeg.h"

namespace {

// Frees the decoder through its own destroy function, also when a failed ASSERT leaves the test
// early.
struct DecoderDeleter {
  void operator()(AvDecoder* d) const { AvDecoder_Destroy(d); }
};
using DecoderPtr = std::unique_ptr<AvDecoder, DecoderDeleter>;

// Red and blue mirror each other, so a swapped byte order or an upside-down picture shows up as
// the wrong colour.
constexpr uint8_t kRed[3] = {220, 30, 30};
constexpr uint8_t kBlue[3] = {30, 30, 220};
constexpr uint8_t kWhite[3] = {255, 255, 255};
constexpr uint8_t kBlack[3] = {0, 0, 0};

// Encodes a picture with one colour above the other. The default sampling is 4:2:2, which both
// ways of decoding accept.
std::vector<uint8_t> Halves(int w, int h, const uint8_t top[3], const uint8_t bottom[3],
                            JpegSampling sampling = JpegSampling::k422) {
  return EncodeTestJpeg(TwoHalvesRgb(w, h, top, bottom), w, h, sampling, 95);
}

// Compares the BGR pixel at (x, line) of the decoder's buffer with an RGB colour.
void ExpectPixel(const uint8_t* buffer, int width, int line, int x, const uint8_t rgb[3]) {
  const uint8_t* p = buffer + (static_cast<size_t>(line) * width + x) * 3;
  EXPECT_NEAR(p[0], rgb[2], 6) << "blue at line " << line;
  EXPECT_NEAR(p[1], rgb[1], 6) << "green at line " << line;
  EXPECT_NEAR(p[2], rgb[0], 6) << "red at line " << line;
}

class AvDecoderTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so every test starts with a decoder that holds
  // no picture.
  DecoderPtr decoder{AvDecoder_Create()};
};

TEST_F(AvDecoderTest, FullHdFrameComesOutBottomLineFirst) {
  const auto jpeg = Halves(1920, 1080, kRed, kBlue);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), static_cast<int32_t>(jpeg.size()), 1920, 1080));
  EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 6220800);
  const uint8_t* buffer = AvDecoder_GetBuffer(decoder.get());
  ASSERT_NE(buffer, nullptr);
  // The first, middle and last columns together reveal a wrong line size, which would shift pixels
  // sideways.
  for (int x : {0, 960, 1919}) {
    ExpectPixel(buffer, 1920, 0, x, kBlue);     // bottom line of the picture
    ExpectPixel(buffer, 1920, 1079, x, kRed);   // top line of the picture
  }
}

TEST_F(AvDecoderTest, FullRangeBlackAndWhiteStayAtTheEnds) {
  const auto jpeg = Halves(640, 480, kWhite, kBlack);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), static_cast<int32_t>(jpeg.size()), 640, 480));
  const uint8_t* buffer = AvDecoder_GetBuffer(decoder.get());
  // Black raised to 16 or white lowered to 235, as in limited-range video, would miss the
  // tolerance of 6.
  ExpectPixel(buffer, 640, 10, 320, kBlack);
  ExpectPixel(buffer, 640, 470, 320, kWhite);
}

TEST_F(AvDecoderTest, ScaledRequestReportsTheDecodedHeight) {
  const auto jpeg = Halves(1920, 1080, kRed, kBlue);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), static_cast<int32_t>(jpeg.size()), 1280, 720));
  // Line size of the request times the camera's height, so callers see the mismatch.
  EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 3840 * 1080);
  EXPECT_NE(AvDecoder_GetBufferSize(decoder.get()), 1280 * 720 * 3);
  const uint8_t* buffer = AvDecoder_GetBuffer(decoder.get());
  ExpectPixel(buffer, 1280, 0, 640, kBlue);
  ExpectPixel(buffer, 1280, 719, 640, kRed);
}

TEST_F(AvDecoderTest, NewCameraSizeRemakesThePicture) {
  const auto big = Halves(1920, 1080, kRed, kBlue);
  const auto small = Halves(1280, 720, kBlue, kRed);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), big.data(), static_cast<int32_t>(big.size()), 1920, 1080));
  // The first pass has to change from the big picture to the small one, the second decodes again
  // with the size unchanged.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(AvDecoder_Decode(decoder.get(), small.data(), static_cast<int32_t>(small.size()), 1280, 720));
    EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 1280 * 720 * 3);
    const uint8_t* buffer = AvDecoder_GetBuffer(decoder.get());
    // The small frame has its colours the other way round, so pixels left over from the big one
    // would fail here.
    ExpectPixel(buffer, 1280, 0, 1279, kRed);
    ExpectPixel(buffer, 1280, 719, 1279, kBlue);
  }
}

TEST_F(AvDecoderTest, OnlyFourTwoTwoIsAcceptedAndARefusalKeepsThePicture) {
  const auto good = Halves(320, 240, kRed, kBlue);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), good.data(), static_cast<int32_t>(good.size()), 320, 240));
  // The same address, the same size and, at the end, the same colour show that a refused frame
  // neither replaces nor overwrites the picture.
  const uint8_t* before = AvDecoder_GetBuffer(decoder.get());
  const struct {
    const char* name;
    JpegSampling sampling;
  } refused[] = {{"4:2:0", JpegSampling::k420}, {"4:4:4", JpegSampling::k444}};
  for (const auto& c : refused) {
    const auto jpeg = Halves(640, 480, kBlue, kRed, c.sampling);
    EXPECT_FALSE(AvDecoder_Decode(decoder.get(), jpeg.data(), static_cast<int32_t>(jpeg.size()), 640, 480))
        << c.name;
    EXPECT_EQ(AvDecoder_GetBuffer(decoder.get()), before) << c.name;
    EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 320 * 240 * 3) << c.name;
  }
  // The refused frames have red at the bottom, so blue here can only come from the first frame.
  ExpectPixel(before, 320, 0, 0, kBlue);
}

TEST_F(AvDecoderTest, BadInputIsRefusedWithoutHarm) {
  const auto jpeg = Halves(640, 480, kRed, kBlue);
  const int32_t n = static_cast<int32_t>(jpeg.size());
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + n / 2);
  std::vector<uint8_t> headerOnly(jpeg.begin(), jpeg.begin() + 200);
  std::vector<uint8_t> scrambled = jpeg;
  // Overwrites 64 bytes a third of the way in and leaves the start of the file intact, so the
  // damage has to be noticed while decoding and not from the headers.
  for (int32_t i = n / 3; i < n / 3 + 64; ++i) scrambled[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> noise(4096);
  // A fixed seed repeats the same noise on each run.
  srand(7);
  for (auto& b : noise) b = static_cast<uint8_t>(rand());
  // Start and end markers with no frame between them.
  const uint8_t soiEoi[] = {0xFF, 0xD8, 0xFF, 0xD9};

  const struct {
    const char* name;
    const uint8_t* data;
    int32_t length;
    int32_t width, height;
  } cases[] = {
      {"null data", nullptr, n, 640, 480},
      {"length 0", jpeg.data(), 0, 640, 480},
      {"negative length", jpeg.data(), -5, 640, 480},
      {"width 0", jpeg.data(), n, 0, 480},
      {"negative height", jpeg.data(), n, 640, -480},
      {"huge request", jpeg.data(), n, 100000, 100000},
      {"truncated", truncated.data(), static_cast<int32_t>(truncated.size()), 640, 480},
      {"header only", headerOnly.data(), static_cast<int32_t>(headerOnly.size()), 640, 480},
      {"scrambled scan", scrambled.data(), n, 640, 480},
      {"noise", noise.data(), static_cast<int32_t>(noise.size()), 640, 480},
      {"markers only", soiEoi, 4, 640, 480},
  };
  // The decoder has not decoded anything yet, so a null buffer and size 0 after each case prove
  // that no refusal leaves part of a picture behind.
  for (const auto& c : cases) {
    EXPECT_FALSE(AvDecoder_Decode(decoder.get(), c.data, c.length, c.width, c.height)) << c.name;
    EXPECT_EQ(AvDecoder_GetBuffer(decoder.get()), nullptr) << c.name;
    EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 0) << c.name;
  }
  // The decoder is still usable afterwards.
  EXPECT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), n, 640, 480));
}

// A frame declaring a picture far beyond any camera is refused before
// libavcodec sets memory aside for it; the largest camera size still decodes.
TEST_F(AvDecoderTest, FrameLargerThanAnyCameraIsRefused) {
  const auto camera = Halves(3264, 2448, kRed, kBlue);
  EXPECT_TRUE(AvDecoder_Decode(decoder.get(), camera.data(), static_cast<int32_t>(camera.size()),
                               640, 480));
  // About 17.8 million pixels against 8.0 million for the camera frame. The request stays at
  // 640x480, so the refusal must come from the frame's own size.
  const auto oversized = Halves(4352, 4096, kRed, kBlue);
  EXPECT_FALSE(AvDecoder_Decode(decoder.get(), oversized.data(),
                                static_cast<int32_t>(oversized.size()), 640, 480));
  // The buffer would be null here if the refusal had dropped the camera's picture.
  ExpectPixel(AvDecoder_GetBuffer(decoder.get()), 640, 0, 0, kBlue);
}

TEST_F(AvDecoderTest, ResetDropsThePictureUntilTheNextDecode) {
  const auto jpeg = Halves(640, 480, kRed, kBlue);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), static_cast<int32_t>(jpeg.size()), 640, 480));
  // Pointer and size must go together: a size left over beside a null buffer would lead a caller
  // to read from null. The decoder itself stays usable, unlike after AvDecoder_Destroy.
  AvDecoder_Reset(decoder.get());
  EXPECT_EQ(AvDecoder_GetBuffer(decoder.get()), nullptr);
  EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 0);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), static_cast<int32_t>(jpeg.size()), 640, 480));
  EXPECT_EQ(AvDecoder_GetBufferSize(decoder.get()), 640 * 480 * 3);
}

// Decoding straight into the caller's buffer: a frame of the requested size
// lands there bottom line first, without touching the decoder's own picture;
// any other size or layout leaves the buffer alone; damaged frames are
// refused, as AvDecoder_Decode refuses them.
TEST_F(AvDecoderTest, FrameOfTheRequestedSizeIsDecodedIntoTheCallersBuffer) {
  const auto jpeg = Halves(640, 480, kRed, kBlue);
  const int32_t n = static_cast<int32_t>(jpeg.size());
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + n / 2);
  // The end marker is put back after the cut, so the frame must be refused for its missing picture
  // data and not for a missing end.
  truncated.push_back(0xFF);
  truncated.push_back(0xD9);
  std::vector<uint8_t> scrambled = jpeg;
  for (int32_t i = n / 3; i < n / 3 + 64; ++i) scrambled[i] = static_cast<uint8_t>(i * 37 + 11);
  const auto other = Halves(320, 240, kRed, kBlue);
  const auto fourTwoZero = Halves(640, 480, kRed, kBlue, JpegSampling::k420);
  const auto fourFourFour = Halves(640, 480, kRed, kBlue, JpegSampling::k444);
  const auto oversized = Halves(4352, 4096, kRed, kBlue);
  const uint8_t soiEoi[] = {0xFF, 0xD8, 0xFF, 0xD9};

  const struct {
    const char* name;
    const uint8_t* data;
    int32_t length;
    int32_t width, height;
    AvFrameResult result;
  } cases[] = {
      {"requested size", jpeg.data(), n, 640, 480, AvFrameResult::Decoded},
      {"another size", other.data(), static_cast<int32_t>(other.size()), 640, 480,
       AvFrameResult::OtherSize},
      {"4:2:0", fourTwoZero.data(), static_cast<int32_t>(fourTwoZero.size()), 640, 480,
       AvFrameResult::OtherLayout},
      {"4:4:4", fourFourFour.data(), static_cast<int32_t>(fourFourFour.size()), 640, 480,
       AvFrameResult::OtherLayout},
      {"cut short", truncated.data(), static_cast<int32_t>(truncated.size()), 640, 480,
       AvFrameResult::Refused},
      {"scrambled scan", scrambled.data(), n, 640, 480, AvFrameResult::Refused},
      {"beyond any camera", oversized.data(), static_cast<int32_t>(oversized.size()), 4352, 4096,
       AvFrameResult::Refused},
      {"markers only", soiEoi, 4, 640, 480, AvFrameResult::Refused},
      {"null data", nullptr, n, 640, 480, AvFrameResult::Refused},
      {"width 0", jpeg.data(), n, 0, 480, AvFrameResult::Refused},
  };
  for (const auto& c : cases) {
    // With width 0 the product would be 0, and an empty vector may give a null pointer. Three
    // bytes keep the pointer real, so the width alone causes the refusal.
    const size_t bytes = c.width > 0 ? static_cast<size_t>(c.width) * c.height * 3 : 3;
    // The fill value makes any write visible in the cases where the buffer must stay untouched.
    std::vector<uint8_t> dst(bytes, 0x5A);
    EXPECT_EQ(AvDecoder_DecodeFrame(decoder.get(), c.data, c.length, c.width, c.height, dst.data()),
              c.result)
        << c.name;
    if (c.result == AvFrameResult::Decoded) {
      for (int x : {0, 320, 639}) {
        ExpectPixel(dst.data(), 640, 0, x, kBlue);
        ExpectPixel(dst.data(), 640, 479, x, kRed);
      }
    }
    // Only these two results promise an untouched buffer, which lets the caller try another way.
    // After Refused the contents are not checked, so callers should not rely on them.
    if (c.result == AvFrameResult::OtherSize || c.result == AvFrameResult::OtherLayout) {
      EXPECT_EQ(std::count(dst.begin(), dst.end(), 0x5A), static_cast<std::ptrdiff_t>(dst.size()))
          << c.name;
    }
    EXPECT_EQ(AvDecoder_GetBuffer(decoder.get()), nullptr) << c.name;
    if (c.result == AvFrameResult::Refused) {
      // Only refused frames go to AvDecoder_Decode as well. A frame it accepted would leave a
      // picture in the shared decoder and break the null check of the next case.
      EXPECT_FALSE(AvDecoder_Decode(decoder.get(), c.data, c.length, c.width, c.height)) << c.name;
    }
  }
}

// Frames of another encoder: the fast path takes only the camera's own
// layout and hands the others on; the general path shows full-range 4:2:2
// however its sampling is written and refuses 4:2:0 and 4:4:4.
TEST_F(AvDecoderTest, OtherEncodersFramesAreJudgedByTheGeneralPath) {
  const int w = 640, h = 480;
  const auto blocks = ColourBlocksRgb(w, h);
  const struct {
    const char* name;
    std::vector<uint8_t> jpeg;
    // Horizontal by vertical factors of the three components. Only their ratio sets the layout:
    // 2x2,1x2,1x2 gives chroma half the width and the full height, just as 2x1,1x1,1x1 does, yet
    // the fast path takes only the latter.
    const char* factors;
    AvFrameResult fast;
    bool shown;
  } cases[] = {
      {"4:2:2 as Y 2x1 (the camera's)", EncodeTestJpeg(blocks, w, h, JpegSampling::k422, 95),
       "2x1,1x1,1x1", AvFrameResult::Decoded, true},
      {"4:2:2 as Y 2x2, C 1x2 (libavcodec)", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k422),
       "2x2,1x2,1x2", AvFrameResult::OtherLayout, true},
      {"4:2:0 (libavcodec)", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k420), "2x2,1x1,1x1",
       AvFrameResult::OtherLayout, false},
      {"4:4:4 (libavcodec)", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k444), "1x2,1x2,1x2",
       AvFrameResult::OtherLayout, false},
  };
  for (const auto& c : cases) {
    // Makes sure that the encoder really wrote these factors, since otherwise the case would test
    // another layout than its name says.
    ASSERT_EQ(JpegSamplingFactors(c.jpeg), c.factors) << c.name;
    const int32_t n = static_cast<int32_t>(c.jpeg.size());
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3, 0x5A);
    // A new decoder for each case, so that an earlier picture cannot pass for this one's.
    DecoderPtr d{AvDecoder_Create()};
    EXPECT_EQ(AvDecoder_DecodeFrame(d.get(), c.jpeg.data(), n, w, h, dst.data()), c.fast) << c.name;
    if (c.fast != AvFrameResult::Decoded) {
      EXPECT_EQ(std::count(dst.begin(), dst.end(), 0x5A), static_cast<std::ptrdiff_t>(dst.size()))
          << c.name;
    }
    ASSERT_EQ(AvDecoder_Decode(d.get(), c.jpeg.data(), n, w, h), c.shown) << c.name;
    if (!c.shown) continue;
    ASSERT_EQ(AvDecoder_GetBufferSize(d.get()), w * h * 3) << c.name;
    const uint8_t* picture = AvDecoder_GetBuffer(d.get());
    // Every pixel away from the block edges, where the transforms ring and
    // chroma is shared across them.
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      // The blocks are 240 lines high and 160 pixels wide, and 8 pixels are skipped on each side.
      // Of the lines, 0 to 7, 232 to 247 and 472 to 479 drop out.
      if (y % (h / 2) < 8 || y % (h / 2) >= h / 2 - 8) continue;
      for (int x = 0; x < w; ++x) {
        if (x % (w / 4) < 8 || x % (w / 4) >= w / 4 - 8) continue;
        const uint8_t* rgb = BlockColourAt(w, h, x, y);
        const uint8_t* bgr = picture + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(bgr[2 - k] - rgb[k]));
      }
    }
    EXPECT_LE(worst, 4) << c.name;
  }
}

// Both ways of decoding show the same picture, within the rounding of their
// colour conversions: chroma repeated, not interpolated, at sharp edges too.
TEST_F(AvDecoderTest, DecodeIntoTheCallersBufferMatchesTheConvertedPicture) {
  const int w = 320, h = 240;
  const auto jpeg = EncodeTestJpeg(TestCardRgb(w, h), w, h, JpegSampling::k422, 95);
  const int32_t n = static_cast<int32_t>(jpeg.size());
  std::vector<uint8_t> direct(static_cast<size_t>(w) * h * 3);
  // Both calls can share one decoder, because decoding into the caller's buffer does not use the
  // decoder's own picture.
  ASSERT_EQ(AvDecoder_DecodeFrame(decoder.get(), jpeg.data(), n, w, h, direct.data()),
            AvFrameResult::Decoded);
  ASSERT_TRUE(AvDecoder_Decode(decoder.get(), jpeg.data(), n, w, h));
  const uint8_t* converted = AvDecoder_GetBuffer(decoder.get());
  int worst = 0;
  // Both buffers hold 320 * 240 * 3 = 230400 bytes in the same line and colour order, so equal
  // indexes mean the same channel of the same pixel. No edges are skipped, because interpolated
  // chroma would differ most there.
  for (size_t i = 0; i < direct.size(); ++i)
    worst = std::max(worst, std::abs(int{direct[i]} - int{converted[i]}));
  EXPECT_LE(worst, 6);
}

// Needs no fixture, as there is no decoder. The last three calls return nothing to check, so they
// pass by not crashing.
TEST(AvDecoderNull, NullDecoderIsHarmless) {
  const uint8_t soi[] = {0xFF, 0xD8};
  EXPECT_FALSE(AvDecoder_Decode(nullptr, soi, 2, 640, 480));
  EXPECT_EQ(AvDecoder_GetBuffer(nullptr), nullptr);
  EXPECT_EQ(AvDecoder_GetBufferSize(nullptr), 0);
  AvDecoder_Reset(nullptr);
  AvDecoder_FreePicture(nullptr);
  AvDecoder_Destroy(nullptr);
}

}  // namespace
