#pragma once
// Baseline JFIF encoding through libjpeg-turbo: three YCbCr components, the
// chroma layout chosen by the caller. Any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// kBgrx: 4-byte pixels B, G, R, unused (a little-endian 0xAARRGGBB word).
enum class JpegPixels { kRgb, kBgr, kBgrx };
// Chroma subsampling: 4:4:4, 4:2:2 (what UVC cameras send), 4:2:0 (libjpeg's default).
enum class JpegSampling { k444, k422, k420 };

// Encodes width x height top-down rows, `stride` bytes apart, of 3-byte pixels
// (4-byte for kBgrx).
// Returns the JPEG file's bytes, or an empty vector when libjpeg fails.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, size_t stride,
                                JpegPixels order, JpegSampling sampling, int quality);

// The same encoding of rows made one at a time, top-down: rowAt(y) returns row
// y, which must stay readable until the next call, so a producer can fill one
// row buffer the encoder reads while it is still in cache. rowAt must not
// throw; a null row ends the encoding with an empty result.
using JpegRowSource = std::function<const uint8_t*(int y)>;
std::vector<uint8_t> EncodeJpegRows(int width, int height, JpegPixels order,
                                    JpegSampling sampling, int quality, const JpegRowSource& rowAt);

}  // namespace platform
