#include "imaging/Avdecoder.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/types/Types.h"

namespace avdecoder_detail {
void CodecContextDeleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void FrameDeleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void PacketDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void ScalerDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void BufferDeleter::operator()(uint8_t* p) const { av_free(p); }
// Buffers still referenced by libavcodec keep the pool alive until they return.
void PoolDeleter::operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the decode. Any warning (damaged or cut-short data, which
// libjpeg conceals) marks the frame as damaged.
struct JpegReader {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Errors{};
  std::jmp_buf Jump{};
  bool Damaged = false;
  std::vector<JSAMPROW> Rows;
};

void JpegReaderDeleter::operator()(JpegReader* p) const {
  jpeg_destroy_decompress(&p->Info);
  delete p;
}
}  // namespace avdecoder_detail

namespace {

// Largest requested side: keeps line size x height inside an int32 buffer size.
constexpr int32_t kMaxOutputSide = 16384;

// Pool buffers grow in steps of this size, with a quarter of headroom, so
// frames of a varying length reuse the same pool.
constexpr int kPacketPoolStep = 64 * 1024;

// Empties the per-call packet and frame whatever way a decode ends.
struct PerCallCleanup {
  AvDecoder* decoder;
  ~PerCallCleanup() {
    av_packet_unref(decoder->Packet.get());
    av_frame_unref(decoder->Frame.get());
  }
};

// A scaler from the decoded planes to BGR24. The source is named by its
// limited-range twin with the range set explicitly, which is what the
// deprecated full-range JPEG formats mean and spares swscale's warning about them.
SwsContext* MakeScaler(int srcW, int srcH, int dstW, int dstH) {
  SwsContext* sws = sws_alloc_context();
  if (!sws) return nullptr;
  const bool ok = av_opt_set_int(sws, "srcw", srcW, 0) >= 0 &&
                  av_opt_set_int(sws, "srch", srcH, 0) >= 0 &&
                  av_opt_set_int(sws, "src_format", AV_PIX_FMT_YUV422P, 0) >= 0 &&
                  av_opt_set_int(sws, "src_range", 1, 0) >= 0 &&
                  av_opt_set_int(sws, "dstw", dstW, 0) >= 0 &&
                  av_opt_set_int(sws, "dsth", dstH, 0) >= 0 &&
                  av_opt_set_int(sws, "dst_format", AV_PIX_FMT_BGR24, 0) >= 0 &&
                  av_opt_set_int(sws, "dst_range", 1, 0) >= 0 &&
                  av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                  sws_init_context(sws, nullptr, nullptr) >= 0;
  if (!ok) {
    sws_freeContext(sws);
    return nullptr;
  }
  return sws;
}

// Makes the scaler and the converted picture for these sizes unless the
// current ones were made for exactly them.
bool PrepareScaler(AvDecoder* d, int srcW, int srcH, int dstW, int dstH) {
  const AvPicture* p = d->Picture.get();
  if (p && d->Scaler && p->SourceWidth == srcW && p->SourceHeight == srcH && p->Width == dstW &&
      p->Height == dstH)
    return true;

  std::unique_ptr<SwsContext, avdecoder_detail::ScalerDeleter> scaler(
      MakeScaler(srcW, srcH, dstW, dstH));
  if (!scaler) return false;
  auto picture = std::make_unique<AvPicture>();
  // Align 1: lines follow each other without gaps, as the bitmap copies expect.
  const int lineSize = av_image_get_linesize(AV_PIX_FMT_BGR24, dstW, 0);
  const int bytes = av_image_get_buffer_size(AV_PIX_FMT_BGR24, dstW, dstH, 1);
  if (lineSize <= 0 || bytes <= 0) return false;
  picture->Data.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes))));
  if (!picture->Data) return false;
  picture->LineSize = lineSize;
  picture->Width = dstW;
  picture->Height = dstH;
  picture->SourceWidth = srcW;
  picture->SourceHeight = srcH;

  AvDecoder_FreePicture(d);
  d->Scaler = std::move(scaler);
  d->Picture = std::move(picture);
  return true;
}

bool CopyIntoPacket(AvDecoder* d, const uint8_t* data, int32_t length) {
  if (length > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE - kPacketPoolStep) return false;
  const int needed = length + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!d->PacketPool || d->PacketPoolSize < needed) {
    const long long grown = static_cast<long long>(needed) + needed / 4;
    const long long size = (grown + kPacketPoolStep - 1) / kPacketPoolStep * kPacketPoolStep;
    const int poolSize = size > INT32_MAX ? needed : static_cast<int>(size);
    d->PacketPool.reset(av_buffer_pool_init(static_cast<size_t>(poolSize), nullptr));
    d->PacketPoolSize = d->PacketPool ? poolSize : 0;
    if (!d->PacketPool) return false;
  }
  AVBufferRef* buffer = av_buffer_pool_get(d->PacketPool.get());
  if (!buffer) return false;
  std::memcpy(buffer->data, data, static_cast<size_t>(length));
  std::memset(buffer->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* packet = d->Packet.get();
  packet->buf = buffer;  // the packet owns this reference; unref gives it back
  packet->data = buffer->data;
  packet->size = length;
  return true;
}

using avdecoder_detail::JpegReader;

JpegReader* ReaderOf(j_common_ptr info) { return static_cast<JpegReader*>(info->client_data); }

void JpegErrorExit(j_common_ptr info) { std::longjmp(ReaderOf(info)->Jump, 1); }

void JpegMessage(j_common_ptr info, int level) {
  if (level < 0) ReaderOf(info)->Damaged = true;
}

void JpegNoOutput(j_common_ptr) {}

JpegReader* MakeJpegReader() {
  auto* r = new (std::nothrow) JpegReader();
  if (!r) return nullptr;
  r->Info.err = jpeg_std_error(&r->Errors);
  r->Errors.error_exit = JpegErrorExit;
  r->Errors.emit_message = JpegMessage;
  r->Errors.output_message = JpegNoOutput;
  jpeg_create_decompress(&r->Info);
  r->Info.client_data = r;
  return r;
}

// The camera's own format: three components, Y sampled 2x1, Cb and Cr 1x1.
bool IsCameraLayout(const jpeg_decompress_struct& info) {
  if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr) return false;
  const jpeg_component_info* c = info.comp_info;
  return c[0].h_samp_factor == 2 && c[0].v_samp_factor == 1 && c[1].h_samp_factor == 1 &&
         c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

// Only plain data and the reader live across the setjmp, so the jump back
// skips no destructor. The row pointers are set up before it.
AvFrameResult ReadJpeg(JpegReader* r, const uint8_t* data, int32_t length, int32_t width,
                       int32_t height, uint8_t* dst) {
  jpeg_decompress_struct* info = &r->Info;
  r->Damaged = false;
  if (setjmp(r->Jump)) {
    jpeg_abort_decompress(info);
    return AvFrameResult::Refused;
  }
  jpeg_mem_src(info, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || r->Damaged) {
    jpeg_abort_decompress(info);
    return AvFrameResult::Refused;
  }
  if (static_cast<long long>(info->image_width) * info->image_height > MaxCameraFramePixels) {
    jpeg_abort_decompress(info);
    return AvFrameResult::Refused;
  }
  // Another notation of 4:2:2, or another sampling: libavcodec tells which
  // it is, and the general path shows it or not by that.
  if (!IsCameraLayout(*info)) {
    jpeg_abort_decompress(info);
    return AvFrameResult::OtherLayout;
  }
  if (static_cast<int32_t>(info->image_width) != width ||
      static_cast<int32_t>(info->image_height) != height) {
    jpeg_abort_decompress(info);
    return AvFrameResult::OtherSize;
  }
  // Each chroma sample repeated over its two pixels and the accurate
  // transform, as libavcodec and libswscale have it: the picture matches the
  // converted one within rounding, sharp colour edges included.
  info->out_color_space = JCS_EXT_BGR;
  info->dct_method = JDCT_ISLOW;
  info->do_fancy_upsampling = FALSE;
  jpeg_start_decompress(info);
  if (static_cast<int32_t>(info->output_width) != width ||
      static_cast<int32_t>(info->output_height) != height || info->output_components != 3) {
    jpeg_abort_decompress(info);
    return AvFrameResult::Refused;
  }
  JSAMPROW* rows = r->Rows.data();
  while (info->output_scanline < info->output_height && !r->Damaged) {
    const JDIMENSION done = jpeg_read_scanlines(info, rows + info->output_scanline,
                                                info->output_height - info->output_scanline);
    if (done == 0) break;
  }
  if (r->Damaged || info->output_scanline < info->output_height) {
    jpeg_abort_decompress(info);
    return AvFrameResult::Refused;
  }
  jpeg_finish_decompress(info);
  // Damage found while reading the end of the frame refuses it as well.
  return r->Damaged ? AvFrameResult::Refused : AvFrameResult::Decoded;
}

}  // namespace

AvFrameResult AvDecoder_DecodeFrame(AvDecoder* d, const uint8_t* data, int32_t length,
                                    int32_t width, int32_t height, uint8_t* dst) {
  if (!d || !data || !dst || length <= 0) return AvFrameResult::Refused;
  if (width <= 0 || height <= 0 || width > kMaxOutputSide || height > kMaxOutputSide)
    return AvFrameResult::Refused;
  if (!d->Jpeg) {
    d->Jpeg.reset(MakeJpegReader());
    if (!d->Jpeg) return AvFrameResult::Refused;
  }
  JpegReader* r = d->Jpeg.get();
  // The picture's top line goes last in dst.
  r->Rows.resize(static_cast<size_t>(height));
  const size_t line = static_cast<size_t>(width) * 3;
  for (int32_t y = 0; y < height; ++y)
    r->Rows[static_cast<size_t>(y)] = dst + static_cast<size_t>(height - 1 - y) * line;
  return ReadJpeg(r, data, length, width, height, dst);
}

AvDecoder* AvDecoder_Create() {
  auto* d = new (std::nothrow) AvDecoder();
  if (!d) return nullptr;
  d->Codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  d->Packet.reset(av_packet_alloc());
  d->Frame.reset(av_frame_alloc());
  if (d->Codec) {
    d->Context.reset(avcodec_alloc_context3(d->Codec));
    // A broken scan is an error, not a concealed picture: a corrupt frame must
    // not reach the screen or a photo.
    if (d->Context) d->Context->err_recognition |= AV_EF_EXPLODE;
    if (d->Context) d->Context->max_pixels = MaxCameraFramePixels;
    // A context that does not open is dropped: every decode then fails.
    if (d->Context && avcodec_open2(d->Context.get(), d->Codec, nullptr) < 0) d->Context.reset();
  }
  return d;
}

bool AvDecoder_Decode(AvDecoder* d, const uint8_t* data, int32_t length, int32_t width,
                      int32_t height) {
  if (!d || !data || length <= 0) return false;
  if (width <= 0 || height <= 0 || width > kMaxOutputSide || height > kMaxOutputSide) return false;
  if (!d->Context || !d->Packet || !d->Frame) return false;

  AVCodecContext* ctx = d->Context.get();
  AVPacket* packet = d->Packet.get();
  AVFrame* frame = d->Frame.get();
  PerCallCleanup cleanup{d};

  // libavcodec reads a little past the end of a packet and may hold on to it
  // beyond the call, so the frame goes into a padded, reference-counted buffer
  // of our own; taken from a pool, it costs a copy into warm memory and no
  // fresh allocation (which for multi-megabyte frames meant page faults).
  if (!CopyIntoPacket(d, data, length)) return false;
  if (avcodec_send_packet(ctx, packet) < 0) {
    avcodec_flush_buffers(ctx);
    return false;
  }
  if (avcodec_receive_frame(ctx, frame) < 0) {
    avcodec_flush_buffers(ctx);
    return false;
  }
  // Damage libavcodec still concealed is flagged on the frame; such a frame is
  // not the camera's picture and is refused.
  if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) return false;
  if (frame->format != AV_PIX_FMT_YUVJ422P) return false;
  const int srcW = frame->width;
  const int srcH = frame->height;
  if (srcW <= 0 || srcH <= 0) return false;

  if (!PrepareScaler(d, srcW, srcH, width, height)) return false;

  // Upside down without copying: start each plane at its last line and walk
  // backwards. In 4:2:2 all three planes have the full height.
  const uint8_t* src[4] = {};
  int srcStride[4] = {};
  for (int plane = 0; plane < 3; ++plane) {
    src[plane] = frame->data[plane] + static_cast<ptrdiff_t>(frame->linesize[plane]) * (srcH - 1);
    srcStride[plane] = -frame->linesize[plane];
  }
  uint8_t* dst[4] = {d->Picture->Data.get(), nullptr, nullptr, nullptr};
  int dstStride[4] = {d->Picture->LineSize, 0, 0, 0};
  if (sws_scale(d->Scaler.get(), src, srcStride, 0, srcH, dst, dstStride) <= 0) {
    // The picture may be half written or new: hand out none rather than that.
    AvDecoder_FreePicture(d);
    return false;
  }
  d->DecodedHeight = srcH;
  return true;
}

uint8_t* AvDecoder_GetBuffer(AvDecoder* d) {
  if (!d || !d->Picture) return nullptr;
  return d->Picture->Data.get();
}

int32_t AvDecoder_GetBufferSize(AvDecoder* d) {
  if (!d || !d->Picture) return 0;
  const long long size = static_cast<long long>(d->Picture->LineSize) * d->DecodedHeight;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void AvDecoder_FreePicture(AvDecoder* d) {
  if (!d) return;
  d->Picture.reset();
  d->Scaler.reset();
}

void AvDecoder_Reset(AvDecoder* d) { AvDecoder_FreePicture(d); }

void AvDecoder_Destroy(AvDecoder* d) { delete d; }
