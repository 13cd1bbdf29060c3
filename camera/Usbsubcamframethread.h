#pragma once
// UsbSubCamFrameThread: takes the second camera's frames, decodes them and has
// the GUI thread draw them into the second-camera window; after 401 empty
// polls it reports the camera lost and parks until the next connection.
#include <QImage>

#include <atomic>
#include <cstdint>

#include "platform/thread/Thread.h"

struct AvDecoder;
class TFormSubCam;
class TSubCamImage;

// Frames of this many bytes or fewer carry no picture.
constexpr std::int32_t kSubCamMinFrameBytes = 10000;
// Empty polls (10 ms apart) before the camera counts as lost.
constexpr std::int32_t kSubCamLostPolls = 400;

class UsbSubCamFrameThread : public platform::TThread {
 public:
  // Made suspended; the window resumes it once the camera streams.
  explicit UsbSubCamFrameThread(TFormSubCam* form);
  ~UsbSubCamFrameThread() override;

  // Quarter turns applied to the next frames drawn. GUI thread.
  void SetRotation(std::int32_t rotation) { Rotation.store(rotation); }
  // The image frames are drawn into (borrowed). GUI thread.
  void SetTargetImage(TSubCamImage* image) { TargetImage = image; }

  // Resumes the thread when it is parked, or on its way there after a lost
  // camera (then its park returns at once). True when it did. Any thread.
  bool ResumeIfParked();
  bool ParkedOrParking() const { return Suspended() || ParkPending.load(); }

  // One frame as the drawing step turns it into a picture: JPEG frames are
  // decoded to w x h, others taken as bottom-up BGR24 rows; anything that is
  // not w x h x 3 bytes then gives a null image. Rotation in quarter turns
  // clockwise. Any thread; decoder may be null for raw frames.
  static QImage FramePicture(AvDecoder* decoder, const std::uint8_t* data, std::int32_t length,
                             std::int32_t w, std::int32_t h, std::int32_t rotation);
  static bool IsJpegFrame(const std::uint8_t* data, std::int32_t length);

 protected:
  void Execute() override;

 private:
  // The drawing step; GUI thread, while Execute waits in Synchronize.
  void ShowFrame();

  TFormSubCam* Form;  // borrowed: the window that owns this thread
  AvDecoder* Decoder = nullptr;  // owned; used only by the drawing step
  std::atomic<std::int32_t> Rotation{0};
  TSubCamImage* TargetImage = nullptr;  // borrowed; GUI thread only
  std::int32_t MissCount = 0;   // this thread only
  std::int32_t TickCount = 0;   // this thread only: 10 ms polls towards a second
  // The frame last taken: written by Execute, read by ShowFrame only while
  // Execute waits in Synchronize for it.
  std::uint8_t* FrameData = nullptr;
  std::int32_t FrameLength = 0;
  // From the report of a lost camera until the park after it has ended.
  std::atomic<bool> ParkPending{false};
};
