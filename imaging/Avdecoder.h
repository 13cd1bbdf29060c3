#pragma once
// AvDecoder: turns one MJPEG camera frame (a full-range 4:2:2 JPEG) into a
// 24-bit BGR picture of a requested size with its rows stored bottom-up, the
// layout the frame processing copies into bitmaps. A frame of the requested
// size is decoded by libjpeg-turbo straight into the caller's buffer
// (AvDecoder_DecodeFrame); other sizes go through libavcodec and libswscale
// (AvDecoder_Decode). Each decoder belongs to the one thread that uses it; it
// has no lock.
#include <cstdint>
#include <memory>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferPool;
struct SwsContext;

namespace avdecoder_detail {
struct CodecContextDeleter { void operator()(AVCodecContext* p) const; };
struct FrameDeleter { void operator()(AVFrame* p) const; };
struct PacketDeleter { void operator()(AVPacket* p) const; };
struct ScalerDeleter { void operator()(SwsContext* p) const; };
struct BufferDeleter { void operator()(uint8_t* p) const; };
struct PoolDeleter { void operator()(AVBufferPool* p) const; };
struct JpegReader;
struct JpegReaderDeleter { void operator()(JpegReader* p) const; };
}  // namespace avdecoder_detail

// The converted picture: Width x 3 bytes a line with no gaps, Height lines,
// the camera picture's bottom line first. It remembers the decoded size it
// was made for, so the scaler and buffer are reused while both sizes hold.
struct AvPicture {
  std::unique_ptr<uint8_t, avdecoder_detail::BufferDeleter> Data;
  int LineSize = 0;
  int Width = 0;   // requested size
  int Height = 0;
  int SourceWidth = 0;  // decoded size the scaler was made for
  int SourceHeight = 0;
};

struct AvDecoder {
  std::unique_ptr<AVCodecContext, avdecoder_detail::CodecContextDeleter> Context;
  const AVCodec* Codec = nullptr;  // borrowed: libavcodec's static decoder description
  std::unique_ptr<AvPicture> Picture;  // null until the first successful decode
  std::unique_ptr<SwsContext, avdecoder_detail::ScalerDeleter> Scaler;  // as Picture
  // Height of the last decoded picture; GetBufferSize multiplies by it.
  int DecodedHeight = 0;
  // Reused from frame to frame; emptied after every decode.
  std::unique_ptr<AVPacket, avdecoder_detail::PacketDeleter> Packet;
  // Padded copies of the caller's frames, recycled so that a frame costs no
  // fresh allocation; PacketPoolSize is the size of every buffer in it.
  std::unique_ptr<AVBufferPool, avdecoder_detail::PoolDeleter> PacketPool;
  int PacketPoolSize = 0;
  std::unique_ptr<AVFrame, avdecoder_detail::FrameDeleter> Frame;
  // libjpeg-turbo's decompressor for AvDecoder_DecodeFrame; made on first use.
  std::unique_ptr<avdecoder_detail::JpegReader, avdecoder_detail::JpegReaderDeleter> Jpeg;
};

// Makes a decoder with an open MJPEG decoder context. When libavcodec cannot
// provide the decoder, the decoder is still made and every decode fails.
// Returns null only when memory runs out.
AvDecoder* AvDecoder_Create();

// Decodes one JPEG frame and converts it to `width` x `height` bottom-up BGR24.
// True when a converted picture exists. False for a null decoder or data, a
// length of 0 or less, a size out of range, data that is no decodable JPEG,
// and any JPEG that is not full-range 4:2:2; a failure leaves the previous
// picture in place.
bool AvDecoder_Decode(AvDecoder* decoder, const uint8_t* data, int32_t length, int32_t width,
                      int32_t height);

enum class AvFrameResult { Decoded, Refused, OtherSize, OtherLayout };

// Decodes one JPEG frame of exactly `width` x `height` into dst (width x 3
// bytes a line without gaps, bottom line first, BGR24), with no picture in
// between. It takes only the camera's own layout (Y sampled 2x1, Cb and Cr
// 1x1); every other frame is AvDecoder_Decode's to judge:
// OtherSize: a JPEG of the camera's layout but of another size;
// OtherLayout: a JPEG noted another way (4:2:2 written as Y 2x2, Cb and Cr
// 1x2 by other encoders, or no 4:2:2 at all); dst is untouched for both.
// Refused: no JPEG, damaged (libjpeg warned), too large; dst may then be
// partly written. AvDecoder_Decode refuses such frames too, except those
// libjpeg only warns about and libavcodec bears (padding before the end
// marker), so a caller that must not lose a frame asks it. The decoder's own
// picture is left as it was.
AvFrameResult AvDecoder_DecodeFrame(AvDecoder* decoder, const uint8_t* data, int32_t length,
                                    int32_t width, int32_t height, uint8_t* dst);

// First byte of the converted picture; null for a null decoder and before the
// first successful decode. Valid until the next Decode, Reset or Destroy.
uint8_t* AvDecoder_GetBuffer(AvDecoder* decoder);

// Line size of the converted picture times the height of the last decoded
// picture (not the requested height): it equals width x height x 3 of the
// request only when the camera delivered the requested height. 0 for a null
// decoder and while there is no converted picture.
int32_t AvDecoder_GetBufferSize(AvDecoder* decoder);

// Drops the converted picture and the scaler; a null decoder is ignored.
void AvDecoder_Reset(AvDecoder* decoder);
void AvDecoder_FreePicture(AvDecoder* decoder);

// Frees everything the decoder owns and the decoder; a null decoder is ignored.
void AvDecoder_Destroy(AvDecoder* decoder);
