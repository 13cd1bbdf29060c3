#include "platform/jpeg/JpegDecode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/jpeg/JpegError.h"

namespace platform {
namespace {

using jpegerror::ErrorManager;
using jpegerror::OnError;

// Warnings (a damaged stream decoded as far as it goes) are not printed.
void OnMessage(j_common_ptr, int) {}

// Rows handed to libjpeg per call: fancy 4:2:0 upsampling makes two rows at a
// time, and a single row would be copied through its spare buffer.
constexpr int kRowsPerCall = 16;

}  // namespace

// No C++ object with a destructor lives in this frame across the setjmp; the
// callbacks run only between libjpeg calls, never while one can jump.
bool DecodeJpeg(const std::uint8_t* data, std::size_t length, JpegPixels order,
                const JpegSizeSink& start, const JpegRowTarget& rowAt) {
  if (!data || length == 0 || !rowAt) return false;
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE &&
       cinfo.jpeg_color_space != JCS_RGB)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = order == JpegPixels::kBgrx ? JCS_EXT_BGRX
                          : order == JpegPixels::kBgr ? JCS_EXT_BGR
                                                      : JCS_EXT_RGB;
  const int width = static_cast<int>(cinfo.image_width);
  const int height = static_cast<int>(cinfo.image_height);
  if (start && !start(width, height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  JSAMPROW rows[kRowsPerCall];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int first = static_cast<int>(cinfo.output_scanline);
    const int count = std::min<int>(kRowsPerCall, height - first);
    for (int i = 0; i < count; ++i) {
      rows[i] = rowAt(first + i);
      if (!rows[i]) {
        jpeg_destroy_decompress(&cinfo);
        return false;
      }
    }
    jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace platform
