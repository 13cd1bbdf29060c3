#include "platform/capture/FrameConverter.h"
#include "platform/types/Types.h"

#include <algorithm>

#include <jerror.h>

namespace platform::capture {

namespace {

// Largest picture accepted; bounds the buffer a damaged header could ask for.
constexpr unsigned kMaxSide = 8192;
constexpr unsigned long long kMaxJpegPixels = MaxCameraFramePixels;
// How much of each output row is fetched ahead of the decoder's writes.
constexpr size_t kRowStartFetchBytes = 1024;

void JpegErrorExit(j_common_ptr cinfo) {
  // base is the first member, so the error pointer is the manager's address.
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings stay silent, but a frame cut short is noted: libjpeg only warns
// and fills the missing part grey, which is no picture of the camera's.
void JpegSilent(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<JpegErrorManager*>(cinfo->err)->truncated = true;
}
void JpegSilentOutput(j_common_ptr) {}

}  // namespace

FrameConverter::FrameConverter() {
  jpeg_.err = jpeg_std_error(&error_.base);
  error_.base.error_exit = JpegErrorExit;
  error_.base.emit_message = JpegSilent;
  error_.base.output_message = JpegSilentOutput;
  jpeg_create_decompress(&jpeg_);
}

FrameConverter::~FrameConverter() { jpeg_destroy_decompress(&jpeg_); }

bool FrameConverter::Convert(const uint8_t* data, size_t length, const StreamFormat& format,
                             const uint8_t*& out, size_t& outLength) {
  out = nullptr;
  outLength = 0;
  size_t needed = 0;
  if (!Begin(data, length, format, needed)) return false;
  if (buffer_.size() < needed) buffer_.resize(needed);
  if (!Finish(buffer_.data())) return false;
  out = buffer_.data();
  outLength = needed;
  return true;
}

// Only plain data lives across setjmp in Begin and Finish, so the jump back
// on a libjpeg error skips no destructor.
bool FrameConverter::Begin(const uint8_t* data, size_t length, const StreamFormat& format,
                           size_t& outLength) {
  Abandon();
  outLength = 0;
  if (!data || length == 0) return false;
  if (format.subtype == MEDIASUBTYPE_YUY2) {
    const int width = format.width, height = format.height;
    if (width <= 0 || height <= 0 || width % 2 != 0 || static_cast<unsigned>(width) > kMaxSide ||
        static_cast<unsigned>(height) > kMaxSide)
      return false;
    width_ = static_cast<size_t>(width);
    height_ = static_cast<size_t>(height);
    if (length < width_ * height_ * 2) return false;
    yuyv_ = data;
    pending_ = Pending::Yuyv;
    outLength = width_ * height_ * 3;
    return true;
  }
  if (format.subtype != MEDIASUBTYPE_MJPG) return false;
  if (setjmp(error_.jump)) {
    jpeg_abort_decompress(&jpeg_);
    return false;
  }
  error_.truncated = false;
  jpeg_mem_src(&jpeg_, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(&jpeg_, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(&jpeg_);
    return false;
  }
  if (jpeg_.image_width == 0 || jpeg_.image_height == 0 || jpeg_.image_width > kMaxSide ||
      jpeg_.image_height > kMaxSide ||
      static_cast<unsigned long long>(jpeg_.image_width) * jpeg_.image_height > kMaxJpegPixels) {
    jpeg_abort_decompress(&jpeg_);
    return false;
  }
  jpeg_.out_color_space = JCS_EXT_BGR;
  jpeg_.dct_method = JDCT_IFAST;
  // Full size, three bytes a pixel: the output size is the image size.
  width_ = jpeg_.image_width;
  height_ = jpeg_.image_height;
  pending_ = Pending::Jpeg;
  outLength = width_ * height_ * 3;
  return true;
}

bool FrameConverter::Finish(uint8_t* out) {
  const Pending pending = pending_;
  pending_ = Pending::None;
  if (!out) {
    if (pending == Pending::Jpeg) jpeg_abort_decompress(&jpeg_);
    return false;
  }
  if (pending == Pending::Jpeg) return FinishJpeg(out);
  if (pending == Pending::Yuyv) {
    FinishYuyv(out);
    return true;
  }
  return false;
}

void FrameConverter::Abandon() {
  if (pending_ == Pending::Jpeg) jpeg_abort_decompress(&jpeg_);
  pending_ = Pending::None;
  yuyv_ = nullptr;
}

bool FrameConverter::FinishJpeg(uint8_t* out) {
  if (setjmp(error_.jump)) {
    jpeg_abort_decompress(&jpeg_);
    return false;
  }
  jpeg_start_decompress(&jpeg_);
  const size_t w = jpeg_.output_width, h = jpeg_.output_height;
  if (w != width_ || h != height_) {
    jpeg_abort_decompress(&jpeg_);
    return false;
  }
  const size_t stride = w * 3;
  if (rows_.size() < h) rows_.resize(h);
  // Bottom-up: picture line y goes to buffer line h-1-y.
  for (size_t y = 0; y < h; ++y) rows_[y] = out + (h - 1 - y) * stride;
  // One band of rows at a time, the start of each of its rows fetched for
  // writing first: written bottom-up, every row begins a new stream of
  // stores that the processor would otherwise only pick up after misses.
  const size_t band = static_cast<size_t>(jpeg_.max_v_samp_factor) * DCTSIZE;
  const size_t fetched = std::min<size_t>(stride, kRowStartFetchBytes);
  while (jpeg_.output_scanline < jpeg_.output_height) {
    const size_t at = jpeg_.output_scanline;
    const size_t rows = std::min(band, h - at);
    for (size_t r = at; r < at + rows; ++r)
      for (size_t o = 0; o < fetched; o += 64) __builtin_prefetch(rows_[r] + o, 1);
    jpeg_read_scanlines(&jpeg_, rows_.data() + at, static_cast<JDIMENSION>(rows));
  }
  jpeg_finish_decompress(&jpeg_);
  return !error_.truncated;
}

void FrameConverter::FinishYuyv(uint8_t* out) {
  const size_t w = width_, h = height_;
  const uint8_t* data = yuyv_;
  yuyv_ = nullptr;
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = data + y * w * 2;
    uint8_t* dst = out + (h - 1 - y) * w * 3;
    for (size_t x = 0; x < w; x += 2, src += 4, dst += 6) {
      // BT.601 studio range to full-range BGR, in 8.8 fixed point.
      int u = src[1] - 128, v = src[3] - 128;
      int rv = 409 * v, guv = -100 * u - 208 * v, bu = 516 * u;
      for (int k = 0; k < 2; ++k) {
        int c = 298 * (src[k * 2] - 16) + 128;
        dst[k * 3 + 0] = clamp((c + bu) >> 8);
        dst[k * 3 + 1] = clamp((c + guv) >> 8);
        dst[k * 3 + 2] = clamp((c + rv) >> 8);
      }
    }
  }
}

}  // namespace platform::capture
