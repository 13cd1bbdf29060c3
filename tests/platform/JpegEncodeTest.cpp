// The JPEG encoder written into a growing buffer, from whole pictures and
// from rows made one at a time.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/jpeg/JpegEncode.h"

namespace {

using platform::JpegPixels;
using platform::JpegSampling;

TEST(JpegEncode, RowsGiveTheSameFileAsTheWholePictureAndDecodeBack) {
  // Noise does not compress: the file outgrows the first output buffer.
  constexpr int kWidth = 701, kHeight = 433;
  // The fixed seed gives the same noise, and so the same file, on each run.
  std::mt19937 rng(5);
  // One row more than is encoded, at four bytes a pixel. The widest stride is 701 * 4 + 5 = 2809,
  // so 432 rows take 1,213,488 of the 1,214,132 bytes; encoding all 433 would read past the end.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (uint8_t& b : pixels) b = static_cast<uint8_t>(rng());
  struct Case {
    JpegPixels order;
    size_t pixelBytes;
    JpegSampling sampling;
  };
  const Case cases[] = {{JpegPixels::kRgb, 3, JpegSampling::k420},
                        {JpegPixels::kBgr, 3, JpegSampling::k422},
                        {JpegPixels::kBgrx, 4, JpegSampling::k444}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    const size_t stride = kWidth * c.pixelBytes + 5;  // rows need not be packed
    const std::vector<uint8_t> whole =
        platform::EncodeJpeg(pixels.data(), kWidth, kHeight - 1, stride, c.order, c.sampling, 90);
    // A smaller file would leave the growing of the buffer untested.
    ASSERT_GT(whole.size(), 256u * 1024);
    const QImage decoded = QImage::fromData(whole.data(), static_cast<int>(whole.size()), "JPEG");
    EXPECT_EQ(decoded.size(), QSize(kWidth, kHeight - 1));
    std::vector<int> asked;
    const std::vector<uint8_t> rows = platform::EncodeJpegRows(
        kWidth, kHeight - 1, c.order, c.sampling, 90, [&](int y) {
          asked.push_back(y);
          return pixels.data() + y * stride;
        });
    // Compared as a bool, so a mismatch does not print the files' bytes.
    EXPECT_TRUE(rows == whole);
    // The count is asserted first because the loop below indexes by row. Together they require
    // each row to be asked for once, from the top down.
    ASSERT_EQ(asked.size(), static_cast<size_t>(kHeight - 1));
    for (int y = 0; y < kHeight - 1; ++y) ASSERT_EQ(asked[y], y);
  }
}

TEST(JpegEncode, AMissingRowOrSizeGivesNoFile) {
  // Ten pixels of three bytes: one row, handed out for every y.
  const std::vector<uint8_t> row(30, 128);
  // Rows 0 to 16 are delivered before row 17 fails, so a file already begun must be dropped, not
  // returned cut short.
  EXPECT_TRUE(platform::EncodeJpegRows(10, 20, JpegPixels::kRgb, JpegSampling::k420, 90,
                                       [&](int y) { return y < 17 ? row.data() : nullptr; })
                  .empty());
  EXPECT_TRUE(platform::EncodeJpegRows(0, 20, JpegPixels::kRgb, JpegSampling::k420, 90,
                                       [&](int) { return row.data(); })
                  .empty());
  // The same call with no row missing, which shows that the null row caused the empty result
  // above.
  EXPECT_FALSE(platform::EncodeJpegRows(10, 20, JpegPixels::kRgb, JpegSampling::k420, 90,
                                        [&](int) { return row.data(); })
                   .empty());
  // Beyond the format's size limit libjpeg refuses; the refusal comes back.
  EXPECT_TRUE(platform::EncodeJpegRows(70000, 1, JpegPixels::kRgb, JpegSampling::k420, 90,
                                       [&](int) { return row.data(); })
                  .empty());
}

}  // namespace
