#pragma once
// JPEG decoding through libjpeg-turbo into rows the caller places, so a
// writer can have the pixels land where its file wants them (a BMP's
// bottom-up rows, an image's scan lines) without a copy. Any thread.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/jpeg/JpegEncode.h"

namespace platform {

// Called once the header is read, with the picture's size; false stops the
// decoding (too large for the caller, memory short).
using JpegSizeSink = std::function<bool(int width, int height)>;
// Where row y (top-down) goes: width x 3 bytes (4 for kBgrx). A null row stops
// the decoding (the caller gave up). Must not throw.
using JpegRowTarget = std::function<std::uint8_t*(int y)>;

// Decodes a whole JPEG file's bytes (baseline or progressive; grey pictures
// are given as colour) in the pixel order asked. True when every row was
// written; false when the data cannot be decoded, the picture is not
// grey or YCbCr/RGB, or the caller stopped it.
bool DecodeJpeg(const std::uint8_t* data, std::size_t length, JpegPixels order,
                const JpegSizeSink& start, const JpegRowTarget& rowAt);

}  // namespace platform
