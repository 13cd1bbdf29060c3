#pragma once
// Turns a camera frame (MJPEG or YUYV) into bottom-up BGR24 rows, the layout
// the sample grabber hands on. One converter per stream: not thread-safe, and
// its buffers are reused from frame to frame.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

#include "platform/capture/CaptureDevice.h"

namespace platform::capture {

// libjpeg's error manager with the jump back into the decode call.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated = false;  // the data ended before the picture did
};

class FrameConverter {
 public:
  FrameConverter();
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts one frame. For MJPEG the picture's own size is used (a camera
  // may send another size than it was set to); YUYV must hold the format's
  // size exactly. On success `out` points at width x height x 3 bytes owned
  // by the converter, valid until the next call. False for a damaged,
  // truncated or unknown frame.
  bool Convert(const uint8_t* data, size_t length, const StreamFormat& format,
               const uint8_t*& out, size_t& outLength);

  // The same conversion in two steps, into memory of the caller's, so that
  // a frame can be written straight where it is kept. Begin reads the
  // frame's header and gives the bytes the picture needs in outLength; false
  // (nothing begun) as Convert fails. The frame's bytes must stay valid until
  // the frame is finished or abandoned.
  bool Begin(const uint8_t* data, size_t length, const StreamFormat& format, size_t& outLength);
  // Converts the begun frame into out (outLength bytes of Begin). False when
  // the frame turns out damaged or truncated; out then holds no picture.
  bool Finish(uint8_t* out);
  // Drops a begun frame unconverted. Harmless when none is begun.
  void Abandon();

 private:
  enum class Pending { None, Jpeg, Yuyv };

  bool FinishJpeg(uint8_t* out);
  void FinishYuyv(uint8_t* out);

  jpeg_decompress_struct jpeg_{};
  JpegErrorManager error_{};
  std::vector<uint8_t> buffer_;
  std::vector<JSAMPROW> rows_;
  // The frame between Begin and Finish.
  Pending pending_ = Pending::None;
  const uint8_t* yuyv_ = nullptr;  // borrowed: the caller's frame
  size_t width_ = 0;
  size_t height_ = 0;
};

}  // namespace platform::capture
