/*
 * Turns packed RGB into planar YCbCr, has libavcodec compress it as a single MJPEG frame, and
 * reads the sampling factors back out of a JPEG's frame header. Luma is written per pixel and
 * chroma per block, with the block size following the chosen sampling. The encoder objects are
 * held by unique_ptr, so each early return frees them.
 */
#include "support/FfmpegJpeg.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

struct ContextDeleter {
  // The libavcodec free functions take the address of a pointer and null it; here that is the
  // deleter's own copy.
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Rounding can leave the byte range: pure red gives a Cr of 255.5, which rounds to 256 and is cut
// to 255.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Full-range BT.601, as JFIF defines it.
void ToYCbCr(const uint8_t* p, double& y, double& cb, double& cr) {
  y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  cb = 128 - 0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
  cr = 128 + 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
}

}  // namespace

std::vector<uint8_t> EncodeFfmpegJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                      FfmpegSampling sampling) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  // The size test widens to size_t before multiplying, so large dimensions do not overflow int.
  if (!codec || width <= 0 || height <= 0 ||
      rgb.size() != static_cast<size_t>(width) * height * 3)
    return {};
  const AVPixelFormat format = sampling == FfmpegSampling::k422   ? AV_PIX_FMT_YUVJ422P
                               : sampling == FfmpegSampling::k420 ? AV_PIX_FMT_YUVJ420P
                                                                  : AV_PIX_FMT_YUVJ444P;
  // Chroma sample size in pixels.
  const int cw = sampling == FfmpegSampling::k444 ? 1 : 2;
  const int ch = sampling == FfmpegSampling::k420 ? 2 : 1;

  std::unique_ptr<AVCodecContext, ContextDeleter> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!ctx || !frame || !packet) return {};
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = format;
  ctx->color_range = AVCOL_RANGE_JPEG;
  ctx->time_base = AVRational{1, 25};
  // The fixed quantiser needs this flag, with the quality given in lambda units both here and on
  // the frame.
  ctx->flags |= AV_CODEC_FLAG_QSCALE;
  ctx->global_quality = FF_QP2LAMBDA * 2;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return {};

  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->color_range = AVCOL_RANGE_JPEG;
  frame->quality = ctx->global_quality;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double l, cb, cr;
      ToYCbCr(&rgb[(static_cast<size_t>(y) * width + x) * 3], l, cb, cr);
      // Rows are linesize bytes apart, which may exceed the width because of alignment padding.
      frame->data[0][y * frame->linesize[0] + x] = Clamp(l);
    }
  }
  // Each chroma sample is the mean over the pixels it covers.
  for (int y = 0; y < height; y += ch) {
    for (int x = 0; x < width; x += cw) {
      double sumB = 0, sumR = 0;
      int n = 0;
      // Blocks at the right and bottom edges are cut to the picture, and n counts the pixels
      // really there. At width 5 with 4:2:2, the third sample averages column 4 alone.
      for (int dy = 0; dy < ch && y + dy < height; ++dy)
        for (int dx = 0; dx < cw && x + dx < width; ++dx) {
          double l, cb, cr;
          ToYCbCr(&rgb[(static_cast<size_t>(y + dy) * width + x + dx) * 3], l, cb, cr);
          sumB += cb;
          sumR += cr;
          ++n;
        }
      frame->data[1][(y / ch) * frame->linesize[1] + x / cw] = Clamp(sumB / n);
      frame->data[2][(y / ch) * frame->linesize[2] + x / cw] = Clamp(sumR / n);
    }
  }
  if (avcodec_send_frame(ctx.get(), frame.get()) < 0) return {};
  if (avcodec_receive_packet(ctx.get(), packet.get()) < 0) return {};
  return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

std::string JpegSamplingFactors(const std::vector<uint8_t>& jpeg) {
  // Starts after the two-byte start-of-image marker.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const int marker = jpeg[i + 1];
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (marker == 0xC0 || marker == 0xC1) {
      if (i + 10 > jpeg.size()) return {};
      const int components = jpeg[i + 9];
      std::string factors;
      // Entries are three bytes, with the factors in the second; a header cut short gives only the
      // entries that fit.
      for (int c = 0; c < components && i + 12 + 3 * c <= jpeg.size(); ++c) {
        const uint8_t f = jpeg[i + 11 + 3 * c];
        if (c) factors += ",";
        // The high four bits are horizontal and the low four vertical, so 0x21 becomes "2x1".
        factors += std::to_string(f >> 4) + "x" + std::to_string(f & 15);
      }
      return factors;
    }
    // The stored length counts its own two bytes but not the marker's two.
    i += 2 + length;
  }
  return {};
}
