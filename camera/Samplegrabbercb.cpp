/*
 * Passes frames from the streaming thread to one consumer through two buffers, each with its own
 * ready flag. The producer borrows a slot whose flag is clear, fills it and sets the flag; the
 * consumer clears it by releasing or exchanging the slot. With both flags set a frame is dropped,
 * so the producer waits only for its fixed pause.
 */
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
  // IUnknown is answered through the first base, so that asking for it gives the same pointer each
  // time.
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
  // Forgets any earlier loan first, so a refusal below leaves ReturnBuffer nothing to publish.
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
  if (!MakeBuffer(slot, length)) return nullptr;
  LentSlot = slot;
  LentLength = length;
  return Buffers[slot].data();
}

bool SampleGrabberCB::MakeBuffer(int slot, int32_t length) {
  platform::FrameBytes& buffer = Buffers[slot];
  // A zero-length frame still gets one byte, because TakeFrame and ExchangeFrame take an empty
  // buffer to mean no frame.
  const size_t needed = std::max<size_t>(static_cast<size_t>(length), 1);
  if (buffer.size() >= needed) return true;
  try {
    platform::SizeFrameBuffer(buffer, needed);  // grows without copying
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void SampleGrabberCB::ReturnBuffer(double, bool filled) {
  const int slot = LentSlot;
  LentSlot = -1;
  if (slot < 0 || !filled) return;
  Lengths[slot] = LentLength;
  Ready[slot].store(true, std::memory_order_release);
  // The pause comes after the flag is set, so the consumer can already work on this frame
  // meanwhile.
  std::this_thread::sleep_for(kAfterFramePause);
}

int32_t SampleGrabberCB::TakeFrame(uint8_t*& data, int32_t& length) {
  for (int i = 0; i < 2; ++i) {
    if (Ready[i].load(std::memory_order_acquire)) {
      if (Buffers[i].empty()) return -1;
      data = Buffers[i].data();
      length = Lengths[i];
      return i;
    }
  }
  return -1;
}

void SampleGrabberCB::ReleaseFrame(int32_t slot) {
  if (slot == 0 || slot == 1) Ready[slot].store(false, std::memory_order_release);
}

bool SampleGrabberCB::ExchangeFrame(int32_t slot, platform::FrameBytes& buffer) {
  if (slot != 0 && slot != 1) return false;
  if (!Ready[slot].load(std::memory_order_acquire) || Buffers[slot].empty()) return false;
  Buffers[slot].swap(buffer);
  buffer.resize(static_cast<size_t>(Lengths[slot]));  // shrinks only: no copy, no fill
  // Cleared last: from here on the streaming thread may overwrite this slot's length and buffer.
  Ready[slot].store(false, std::memory_order_release);
  return true;
}

// Prepares slot 0 because LendBuffer tries it first; a failed allocation is ignored, as LendBuffer
// tries again.
void SampleGrabberCB::PrepareFirstSlot(int32_t bytes) {
  if (bytes <= 0) return;
  // A buffer is made zeroed, so every byte up to the largest frame is touched here.
  MakeBuffer(0, std::min(bytes, FrameSlotSize));
}

void SampleGrabberCB::FreeSlots() {
  for (int i = 0; i < 2; ++i) {
    Buffers[i] = platform::FrameBytes();
    Ready[i].store(false, std::memory_order_release);
  }
}
