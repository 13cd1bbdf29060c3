/*
 * Compresses rows of pixels to a JPEG held in a vector. Both entry points check their arguments
 * and meet in Run, which owns the vector while Encode drives libjpeg; EncodeJpeg merely wraps its
 * pixel block as a row source. libjpeg calls back into the three destination functions to open,
 * grow and trim the vector, and its errors return to Encode through a jump.
 */
#include "platform/jpeg/JpegEncode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/jpeg/JpegError.h"

namespace platform {
namespace {

using jpegerror::ErrorManager;
using jpegerror::OnError;

// The encoder writes straight into the caller's vector, which grows by
// doubling; the file is cut to its length at the end, so no copy is made.
struct VectorDestination {
  // First member, so the cinfo->dest pointer libjpeg keeps can be cast back to the whole struct.
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* bytes;
};

constexpr size_t kFirstOutputSize = 64 * 1024;

// False when the vector cannot grow (no exception may cross libjpeg's frames).
bool Grow(VectorDestination* dest, size_t size) {
  try {
    dest->bytes->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // ERREXIT does not return: it ends in the longjmp to Encode's setjmp.
  if (!Grow(dest, kFirstOutputSize)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->bytes->data();
  dest->pub.free_in_buffer = dest->bytes->size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // libjpeg calls this with the buffer full, so the whole size counts as written: 65536 bytes grow
  // to 131072, and output resumes at offset 65536 with as many free. The pointer is taken anew
  // because resize may move the bytes.
  const size_t used = dest->bytes->size();
  if (!Grow(dest, used * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->bytes->data() + used;
  dest->pub.free_in_buffer = dest->bytes->size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // With 131072 bytes and 31072 free, 100000 remain.
  dest->bytes->resize(dest->bytes->size() - dest->pub.free_in_buffer);
}

// Runs the encoder into out. No C++ object with a destructor lives across the
// setjmp; out is the caller's.
bool Encode(int width, int height, JpegPixels order, JpegSampling sampling, int quality,
            const JpegRowSource& rowAt, std::vector<uint8_t>* out) {
  // Zeroed, so a destroy after creation itself failed finds no memory manager to tear down.
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  VectorDestination dest{};
  dest.bytes = out;
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest.pub;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = order == JpegPixels::kBgrx ? 4 : 3;
  cinfo.in_color_space = order == JpegPixels::kBgrx ? JCS_EXT_BGRX
                         : order == JpegPixels::kBgr ? JCS_EXT_BGR
                                                     : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Chroma stays at 1x1, so the luma factors set the ratio: 2x2 gives 4:2:0, 2x1 gives 4:2:2, 1x1
  // gives 4:4:4. They go after jpeg_set_defaults, which fills in comp_info itself.
  cinfo.comp_info[0].h_samp_factor = sampling == JpegSampling::k444 ? 1 : 2;
  cinfo.comp_info[0].v_samp_factor = sampling == JpegSampling::k420 ? 2 : 1;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rowAt(static_cast<int>(cinfo.next_scanline)));
    if (!row) {
      jpeg_destroy_compress(&cinfo);
      return false;
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

std::vector<uint8_t> Run(int width, int height, JpegPixels order, JpegSampling sampling,
                         int quality, const JpegRowSource& rowAt) {
  std::vector<uint8_t> bytes;
  // A failed run can leave a partial, untrimmed stream in bytes, so it is dropped.
  if (!Encode(width, height, order, sampling, quality, rowAt, &bytes)) return {};
  return bytes;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, size_t stride,
                                JpegPixels order, JpegSampling sampling, int quality) {
  const size_t pixelBytes = order == JpegPixels::kBgrx ? 4 : 3;
  // Rows may carry padding but not overlap: 640 kBgrx pixels need a stride of at least 2560.
  if (!pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width) * pixelBytes)
    return {};
  return Run(width, height, order, sampling, quality,
             [&](int y) { return pixels + static_cast<size_t>(y) * stride; });
}

std::vector<uint8_t> EncodeJpegRows(int width, int height, JpegPixels order,
                                    JpegSampling sampling, int quality, const JpegRowSource& rowAt) {
  if (width <= 0 || height <= 0 || !rowAt) return {};
  return Run(width, height, order, sampling, quality, rowAt);
}

}  // namespace platform
