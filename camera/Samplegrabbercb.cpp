#include "camera/Samplegrabbercb.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

using namespace platform::capture;

namespace {
// Holding the streaming thread a little after each stored frame caps the
// hand-over at about 100 frames a second and gives the consumer time.
constexpr auto kAfterFramePause = std::chrono::milliseconds(10);
}  // namespace

SampleGrabberCB::SampleGrabberCB() = default;

SampleGrabberCB::~SampleGrabberCB() { FreeSlots(); }

HRESULT SampleGrabberCB::QueryInterface(const Guid& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
    *object = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  if (iid == IID_ISampleGrabberBufferCB) {
    *object = static_cast<ISampleGrabberBufferCB*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT SampleGrabberCB::SampleCB(double, IMediaSample*) { return S_OK; }

HRESULT SampleGrabberCB::BufferCB(double sampleTime, uint8_t* buffer, int32_t length) {
  if (!buffer) return E_POINTER;
  uint8_t* slot = LendBuffer(length);
  if (!slot) return S_OK;
  std::memcpy(slot, buffer, static_cast<size_t>(length));
  ReturnBuffer(sampleTime, true);
  return S_OK;
}

uint8_t* SampleGrabberCB::LendBuffer(int32_t length) {
  LentSlot = -1;
  if (length < 0 || length > FrameSlotSize) return nullptr;
  int slot = -1;
  for (int i = 0; i < 2; ++i) {
    if (!Ready[i].load(std::memory_order_acquire)) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return nullptr;
  if (!Buffers[slot]) {
    Buffers[slot].reset(new (std::nothrow) uint8_t[FrameSlotSize]);
    if (!Buffers[slot]) return nullptr;
  }
  LentSlot = slot;
  LentLength = length;
  return Buffers[slot].get();
}

void SampleGrabberCB::ReturnBuffer(double, bool filled) {
  const int slot = LentSlot;
  LentSlot = -1;
  if (slot < 0 || !filled) return;
  Lengths[slot] = LentLength;
  Ready[slot].store(true, std::memory_order_release);
  std::this_thread::sleep_for(kAfterFramePause);
}

int32_t SampleGrabberCB::TakeFrame(uint8_t*& data, int32_t& length) {
  for (int i = 0; i < 2; ++i) {
    if (Ready[i].load(std::memory_order_acquire)) {
      if (!Buffers[i]) return -1;
      data = Buffers[i].get();
      length = Lengths[i];
      return i;
    }
  }
  return -1;
}

void SampleGrabberCB::ReleaseFrame(int32_t slot) {
  if (slot == 0 || slot == 1) Ready[slot].store(false, std::memory_order_release);
}

void SampleGrabberCB::PrepareFirstSlot(int32_t bytes) {
  if (bytes <= 0) return;
  if (!Buffers[0]) Buffers[0].reset(new (std::nothrow) uint8_t[FrameSlotSize]);
  if (Buffers[0]) std::memset(Buffers[0].get(), 0, static_cast<size_t>(std::min(bytes, FrameSlotSize)));
}

void SampleGrabberCB::FreeSlots() {
  for (int i = 0; i < 2; ++i) {
    if (Buffers[i]) {
      Buffers[i].reset();
      Ready[i].store(false, std::memory_order_release);
    }
  }
}
