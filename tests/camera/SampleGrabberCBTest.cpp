// The two frame slots between the streaming thread and the frame thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera/Samplegrabbercb.h"
#include "platform/capture/FrameConverter.h"
#include "platform/capture/TestCard.h"
#include "support/FfmpegJpeg.h"
#include "support/TestJpeg.h"

using namespace platform::capture;

namespace {

std::vector<uint8_t> Frame(size_t size, uint8_t fill) { return std::vector<uint8_t>(size, fill); }

HRESULT Deliver(SampleGrabberCB& cb, std::vector<uint8_t>& f) {
  return cb.BufferCB(0.0, f.data(), static_cast<int32_t>(f.size()));
}

}  // namespace

TEST(FrameSlots, FrameGoesToTheFirstFreeSlotAndIsDroppedWhenBothAreFull) {
  SampleGrabberCB cb;
  uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(cb.TakeFrame(data, length), -1);

  auto first = Frame(20000, 1), second = Frame(30000, 2), third = Frame(40000, 3), fourth = Frame(50000, 4);
  EXPECT_EQ(Deliver(cb, first), S_OK);
  EXPECT_EQ(Deliver(cb, second), S_OK);
  EXPECT_EQ(Deliver(cb, third), S_OK);  // both full: dropped

  ASSERT_EQ(cb.TakeFrame(data, length), 0);
  EXPECT_EQ(length, 20000);
  EXPECT_EQ(data[0], 1);
  cb.ReleaseFrame(0);
  // Slot 0 is refilled with the newest frame and is answered before the older slot 1.
  EXPECT_EQ(Deliver(cb, fourth), S_OK);
  ASSERT_EQ(cb.TakeFrame(data, length), 0);
  EXPECT_EQ(length, 50000);
  EXPECT_EQ(data[0], 4);
  cb.ReleaseFrame(0);
  ASSERT_EQ(cb.TakeFrame(data, length), 1);
  EXPECT_EQ(length, 30000);
  EXPECT_EQ(data[0], 2);
  cb.ReleaseFrame(1);
  EXPECT_EQ(cb.TakeFrame(data, length), -1);
  cb.ReleaseFrame(7);  // outside 0..1: ignored
}

TEST(FrameSlots, FrameLengthsAreCheckedBeforeCopying) {
  struct Case {
    const char* name;
    int32_t length;
    bool stored;
  } cases[] = {
      {"empty frame", 0, true},
      {"largest frame", FrameSlotSize, true},
      {"one byte too long", FrameSlotSize + 1, false},
      {"negative length", -1, false},
  };
  std::vector<uint8_t> bytes(static_cast<size_t>(FrameSlotSize) + 1, 7);
  for (const auto& c : cases) {
    SampleGrabberCB cb;
    EXPECT_EQ(cb.BufferCB(0.0, bytes.data(), c.length), S_OK) << c.name;
    uint8_t* data = nullptr;
    int32_t length = -5;
    int32_t slot = cb.TakeFrame(data, length);
    EXPECT_EQ(slot >= 0, c.stored) << c.name;
    if (c.stored) {
      EXPECT_EQ(length, c.length) << c.name;
    }
  }
  SampleGrabberCB cb;
  EXPECT_EQ(cb.BufferCB(0.0, nullptr, 100), E_POINTER);
}

TEST(FrameSlots, FreedSlotsAreAllocatedAgainOnTheNextFrame) {
  SampleGrabberCB cb;
  auto f = Frame(12000, 9);
  Deliver(cb, f);
  cb.FreeSlots();
  uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(cb.TakeFrame(data, length), -1);
  Deliver(cb, f);
  ASSERT_EQ(cb.TakeFrame(data, length), 0);
  EXPECT_EQ(data[11999], 9);
}

// The consumer keeps a frame by exchanging buffers: it gets the slot's bytes
// where they lie, and the slot takes the consumer's old buffer for a later
// frame, growing it when that frame is longer.
TEST(FrameSlots, AnExchangedFrameIsTheConsumersAndItsSlotTakesTheOldBuffer) {
  SampleGrabberCB cb;
  auto first = Frame(20000, 1);
  Deliver(cb, first);
  uint8_t* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(cb.TakeFrame(data, length), 0);

  platform::FrameBytes kept(30000, 9);
  const uint8_t* oldKept = kept.data();
  EXPECT_FALSE(cb.ExchangeFrame(1, kept));  // not taken: nothing changes
  EXPECT_FALSE(cb.ExchangeFrame(7, kept));
  EXPECT_EQ(kept.data(), oldKept);
  ASSERT_TRUE(cb.ExchangeFrame(0, kept));
  EXPECT_EQ(kept.data(), data);  // the frame itself, not a copy
  ASSERT_EQ(kept.size(), 20000u);
  EXPECT_EQ(kept[19999], 1);
  EXPECT_FALSE(cb.ExchangeFrame(0, kept));  // handed back already

  // The slot is free again and the next frame goes into the old buffer.
  auto second = Frame(25000, 2);
  Deliver(cb, second);
  ASSERT_EQ(cb.TakeFrame(data, length), 0);
  EXPECT_EQ(data, oldKept);
  EXPECT_EQ(length, 25000);
  EXPECT_EQ(data[24999], 2);
  EXPECT_EQ(kept[0], 1);  // the kept frame is untouched by it

  // A buffer too short for the next frame is grown by the slot.
  platform::FrameBytes small;
  ASSERT_TRUE(cb.ExchangeFrame(0, small));
  EXPECT_EQ(small.size(), 25000u);
  auto third = Frame(40000, 3);
  Deliver(cb, third);
  ASSERT_EQ(cb.TakeFrame(data, length), 0);
  EXPECT_EQ(length, 40000);
  EXPECT_EQ(data[39999], 3);
  cb.ReleaseFrame(0);
}

// A slot made ahead of the stream holds no frame; the first frame goes into
// it as into any free slot, and a size beyond a slot is only made so far.
TEST(FrameSlots, APreparedSlotIsEmptyUntilTheFirstFrame) {
  for (const int32_t prepared : {0, 12000, 4, FrameSlotSize + 1}) {
    SampleGrabberCB cb;
    cb.PrepareFirstSlot(prepared);
    uint8_t* data = nullptr;
    int32_t length = 0;
    EXPECT_EQ(cb.TakeFrame(data, length), -1) << prepared;
    auto f = Frame(12000, 7);
    Deliver(cb, f);
    ASSERT_EQ(cb.TakeFrame(data, length), 0) << prepared;
    EXPECT_EQ(length, 12000);
    EXPECT_EQ(data[11999], 7);
  }
}

TEST(FrameSlots, AnswersOnlyItsOwnInterfaces) {
  SampleGrabberCB cb;
  void* out = nullptr;
  EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&cb));
  EXPECT_EQ(cb.QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabberBufferCB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberBufferCB*>(&cb));
  EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabber, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(cb.AddRef(), 2u);
  EXPECT_EQ(cb.Release(), 1u);
}

TEST(FrameSlots, GrabberConvertsStraightIntoTheFreeSlot) {
  SampleGrabber grabber;
  SampleGrabberCB cb;
  ASSERT_EQ(grabber.SetCallback(&cb, 1), S_OK);
  FrameConverter converter, reference;
  const StreamFormat format{MEDIASUBTYPE_MJPG, 640, 480, 30};
  auto card = TestCardMjpeg(640, 480);
  auto small = TestCardMjpeg(320, 240);
  const std::vector<uint8_t> cut(card->begin(), card->begin() + card->size() / 2);
  const uint8_t* expected = nullptr;
  size_t expectedLength = 0;
  ASSERT_TRUE(reference.Convert(card->data(), card->size(), format, expected, expectedLength));

  uint8_t* data = nullptr;
  int32_t length = 0;
  // A frame damaged in its scan is written into the slot, which stays free.
  grabber.Deliver(converter, cut.data(), cut.size(), format, 0.0);
  EXPECT_EQ(cb.TakeFrame(data, length), -1);

  grabber.Deliver(converter, card->data(), card->size(), format, 0.0);
  grabber.Deliver(converter, small->data(), small->size(), format, 0.0);
  grabber.Deliver(converter, card->data(), card->size(), format, 0.0);  // both full: dropped
  ASSERT_EQ(cb.TakeFrame(data, length), 0);
  ASSERT_EQ(static_cast<size_t>(length), expectedLength);
  EXPECT_TRUE(std::equal(data, data + length, expected));
  cb.ReleaseFrame(0);
  ASSERT_EQ(cb.TakeFrame(data, length), 1);
  EXPECT_EQ(length, 320 * 240 * 3);
  cb.ReleaseFrame(1);
  EXPECT_EQ(cb.TakeFrame(data, length), -1);
}

// A USB camera's frames are decoded by the grabber whatever their chroma
// sampling and however it is noted: the picture reaches the slot whole.
TEST(FrameSlots, GrabberShowsFramesOfEveryChromaSampling) {
  const int w = 640, h = 480;
  const auto blocks = ColourBlocksRgb(w, h);
  const struct {
    const char* name;
    std::vector<uint8_t> jpeg;
  } cases[] = {
      {"4:2:2 as Y 2x1 (the camera's)", EncodeTestJpeg(blocks, w, h, JpegSampling::k422, 95)},
      {"4:2:2 as Y 2x2, C 1x2", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k422)},
      {"4:2:0", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k420)},
      {"4:4:4", EncodeFfmpegJpeg(blocks, w, h, FfmpegSampling::k444)},
  };
  const StreamFormat format{MEDIASUBTYPE_MJPG, w, h, 30};
  for (const auto& c : cases) {
    ASSERT_FALSE(c.jpeg.empty()) << c.name;
    SampleGrabber grabber;
    SampleGrabberCB cb;
    ASSERT_EQ(grabber.SetCallback(&cb, 1), S_OK);
    FrameConverter converter;
    grabber.Deliver(converter, c.jpeg.data(), c.jpeg.size(), format, 0.0);
    uint8_t* data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(cb.TakeFrame(data, length), 0) << c.name;
    ASSERT_EQ(length, w * h * 3) << c.name;
    // Block centres, bottom line first in the slot.
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 4; ++bx) {
        const int x = bx * w / 4 + w / 8, y = by * h / 2 + h / 4;
        const uint8_t* want = BlockColourAt(w, h, x, y);
        const uint8_t* bgr = data + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
        EXPECT_NEAR(bgr[2], want[0], 8) << c.name << " block " << bx << "," << by;
        EXPECT_NEAR(bgr[1], want[1], 8) << c.name << " block " << bx << "," << by;
        EXPECT_NEAR(bgr[0], want[2], 8) << c.name << " block " << bx << "," << by;
      }
    }
    cb.ReleaseFrame(0);
  }
}
