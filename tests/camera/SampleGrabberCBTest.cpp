// The two frame slots between the streaming thread and the frame thread.
#include <gtest/gtest.h>

#include <vector>

#include "camera/Samplegrabbercb.h"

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

TEST(FrameSlots, AnswersOnlyItsOwnInterfaces) {
  SampleGrabberCB cb;
  void* out = nullptr;
  EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&cb));
  EXPECT_EQ(cb.QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabber, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(cb.AddRef(), 2u);
  EXPECT_EQ(cb.Release(), 1u);
}
