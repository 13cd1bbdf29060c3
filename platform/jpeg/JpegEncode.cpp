#include "platform/jpeg/JpegEncode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace platform {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg's own handler ends the process; ours returns to the caller.
[[noreturn]] void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Runs the encoder into a buffer libjpeg allocates. No C++ object with a
// destructor lives across the setjmp.
bool Encode(const uint8_t* pixels, int width, int height, size_t stride, JpegPixels order,
            JpegSampling sampling, int quality, unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = order == JpegPixels::kBgrx ? 4 : 3;
  cinfo.in_color_space = order == JpegPixels::kBgrx ? JCS_EXT_BGRX
                         : order == JpegPixels::kBgr ? JCS_EXT_BGR
                                                     : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = sampling == JpegSampling::k444 ? 1 : 2;
  cinfo.comp_info[0].v_samp_factor = sampling == JpegSampling::k420 ? 2 : 1;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, size_t stride,
                                JpegPixels order, JpegSampling sampling, int quality) {
  const size_t pixelBytes = order == JpegPixels::kBgrx ? 4 : 3;
  if (!pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width) * pixelBytes)
    return {};
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const bool ok = Encode(pixels, width, height, stride, order, sampling, quality, &raw, &size);
  std::vector<uint8_t> bytes;
  if (ok && raw) bytes.assign(raw, raw + size);
  std::free(raw);
  return bytes;
}

}  // namespace platform
