#pragma once
// JPEG frames written by libavcodec's own MJPEG encoder, an encoder
// independent of ours that writes its chroma sampling its own way: 4:2:2 as
// Y 2x2 with Cb and Cr 1x2 (where ours writes Y 2x1, Cb and Cr 1x1), 4:2:0
// as Y 2x2 with Cb and Cr 1x1, 4:4:4 as 1x2 for all three.
#include <cstdint>
#include <string>
#include <vector>

enum class FfmpegSampling { k422, k420, k444 };

// Encodes a top-down RGB picture (width x height x 3 bytes) as a full-range
// baseline JPEG at libavcodec's finest quantiser. Empty when libavcodec has
// no MJPEG encoder or refuses the picture.
std::vector<uint8_t> EncodeFfmpegJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                      FfmpegSampling sampling);

// The sampling factors of a baseline frame as "HxV,HxV,HxV" (one per
// component in the frame header's order); empty when there is no frame header.
std::string JpegSamplingFactors(const std::vector<uint8_t>& jpeg);
