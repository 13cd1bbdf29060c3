/*
 * Polls the second camera for frames on a worker thread and has the GUI thread show them. Execute
 * takes a frame, lends it to ShowFrame through FrameData and FrameLength while it waits in
 * Synchronize, then gives the slot back. ShowFrame builds the picture with FramePicture. After a
 * long run of empty polls the window is told and the thread parks until it is resumed.
 */
#include "camera/Usbsubcamframethread.h"

#include <cstring>

#include "camera/Subcam.h"
#include "camera/Subcamcalls.h"
#include "imaging/Avdecoder.h"

namespace {

constexpr int PollMs = 10;
constexpr int TicksPerSecond = 100;

}  // namespace

UsbSubCamFrameThread::UsbSubCamFrameThread(TFormSubCam* form)
    : Form(form), Decoder(AvDecoder_Create()) {}

UsbSubCamFrameThread::~UsbSubCamFrameThread() {
  // Stops first, because a running Execute can still reach ShowFrame, which uses the decoder.
  Stop();
  AvDecoder_Destroy(Decoder);
}

bool UsbSubCamFrameThread::ResumeIfParked() {
  if (!ParkedOrParking()) return false;
  Resume();
  return true;
}

bool UsbSubCamFrameThread::IsJpegFrame(const std::uint8_t* data, std::int32_t length) {
  return data && length >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[length - 2] == 0xFF &&
         data[length - 1] == 0xD9;
}

QImage UsbSubCamFrameThread::FramePicture(AvDecoder* decoder, const std::uint8_t* data,
                                          std::int32_t length, std::int32_t w, std::int32_t h,
                                          std::int32_t rotation) {
  if (!data || w <= 0 || h <= 0) return {};
  const std::uint8_t* pixels = data;
  std::int64_t size = length;
  if (IsJpegFrame(data, length)) {
    if (!AvDecoder_Decode(decoder, data, length, w, h)) return {};
    pixels = AvDecoder_GetBuffer(decoder);
    if (!pixels) return {};
    size = AvDecoder_GetBufferSize(decoder);
  }
  const std::int64_t line = std::int64_t{w} * 3;
  // Needs an exact fit: 640 x 480 has lines of 1920 bytes and takes 921600 bytes, nothing else.
  if (size != line * h) return {};
  // The rows come bottom-up: data line i is picture line h - 1 - i.
  QImage upright(w, h, QImage::Format_BGR888);
  if (upright.isNull()) return {};
  // Copied row by row, since QImage pads its rows to four bytes: width 641 has 1923 data bytes in
  // a 1924-byte row.
  for (std::int32_t i = 0; i < h; ++i)
    std::memcpy(upright.scanLine(h - 1 - i), pixels + line * i, static_cast<size_t>(line));
  // The two low bits drop full turns: 5 acts as 1, and -1 as 3.
  switch (rotation & 3) {
    case 1: return upright.transformed(QTransform().rotate(90));
    case 2: return upright.transformed(QTransform().rotate(180));
    case 3: return upright.transformed(QTransform().rotate(270));
    default: return upright;
  }
}

void UsbSubCamFrameThread::ShowFrame() {
  if (Terminated()) return;
  Form->HideConnecting();
  Form->ResetCountdown();
  const TSubCamCalls& cam = SubCamCalls();
  const std::int32_t index = Form->GetResolutionIndex();
  QImage picture = FramePicture(Decoder, FrameData, FrameLength, cam.GetResolutionWidth(index),
                                cam.GetResolutionHeight(index), Rotation.load());
  if (picture.isNull() || !TargetImage) return;
  TargetImage->SetPicture(std::move(picture));
}

void UsbSubCamFrameThread::Execute() {
  const TSubCamCalls& cam = SubCamCalls();
  while (!Terminated()) {
    cam.SleepMs(PollMs);
    if (Form->IsConnectingShown() && ++TickCount >= TicksPerSecond) {
      TickCount = 0;
      Form->LowerCountdown();
      Synchronize([this] { Form->ShowConnecting(); });
    }
    if (Terminated()) break;
    FrameData = nullptr;
    FrameLength = 0;
    const std::int32_t slot = cam.TakeFrame(FrameData, FrameLength);
    if (slot < 0) {
      ++MissCount;
    } else {
      // Frames too short to hold a picture neither count as misses nor
      // reset the count.
      if (FrameLength > kSubCamMinFrameBytes) {
        MissCount = 0;
        Synchronize([this] { ShowFrame(); });
      }
      // Released also when ending: the slot's camera lives on until it is.
      cam.ReleaseFrame(slot);
      FrameData = nullptr;
      FrameLength = 0;
    }
    if (MissCount > kSubCamLostPolls) {
      MissCount = 0;
      // Set before the window hears of the loss, so a ResumeIfParked made while it handles the
      // message already finds the thread on its way to parking.
      ParkPending.store(true);
      SendMessage(Form->Handle(), WM_SUBCAM_LOST, 0, 0);
      Suspend();
      ParkPending.store(false);
    }
  }
}
