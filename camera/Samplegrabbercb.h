#pragma once
// The frame slots of one USB camera: every frame goes into the first free of
// two slots (the grabber converts it straight into the slot it lends, or the
// callback copies it there), and the camera's frame thread takes a ready
// slot, uses its bytes and releases it.
#include <atomic>
#include <cstdint>

#include "platform/capture/FilterGraph.h"
#include "platform/memory/FrameBuffer.h"

// Size of one slot buffer, and the largest frame accepted (40 MiB).
constexpr int32_t FrameSlotSize = 41943040;

class SampleGrabberCB : public platform::capture::ISampleGrabberCB,
                        public platform::capture::ISampleGrabberBufferCB {
 public:
  // Both slots empty: no buffer, length 0, not ready.
  SampleGrabberCB();
  // Frees both slot buffers.
  ~SampleGrabberCB() override;
  SampleGrabberCB(const SampleGrabberCB&) = delete;
  SampleGrabberCB& operator=(const SampleGrabberCB&) = delete;

  // The object itself for IID_ISampleGrabberCB, IID_ISampleGrabberBufferCB
  // and IID_IUnknown, else E_NOINTERFACE.
  platform::capture::HRESULT QueryInterface(const platform::capture::Guid& iid, void** object) override;
  // No reference counting: the owning camera object deletes this one.
  unsigned long AddRef() override { return 2; }
  unsigned long Release() override { return 1; }
  // Not used: the grabber is set to call BufferCB. Returns 0.
  platform::capture::HRESULT SampleCB(double sampleTime, platform::capture::IMediaSample* sample) override;
  // The producer, on the streaming thread: copies the frame into the first
  // free slot (0 before 1), then sleeps 10 ms. E_POINTER for a null buffer;
  // a frame of a negative length or longer than FrameSlotSize, one arriving
  // while both slots are ready, or one whose slot buffer cannot be allocated
  // is dropped with S_OK.
  platform::capture::HRESULT BufferCB(double sampleTime, uint8_t* buffer, int32_t length) override;

  // The same hand-over without the copy, on the streaming thread: lends the
  // first free slot's buffer for a frame of `length` bytes; null (the frame
  // is dropped) under the same conditions as BufferCB's.
  uint8_t* LendBuffer(int32_t length) override;
  // A filled loan makes the slot ready with that length and sleeps 10 ms as
  // BufferCB does; an unfilled one leaves the slot free.
  void ReturnBuffer(double sampleTime, bool filled) override;

  // The consumer: index of the first ready slot (0 before 1) with its bytes
  // and length, or -1. The slot stays ready, and its bytes unchanged, until
  // ReleaseFrame. One consumer thread.
  int32_t TakeFrame(uint8_t*& data, int32_t& length);
  // Hands slot 0 or 1 back to the producer; other values are ignored.
  void ReleaseFrame(int32_t slot);
  // Hands slot 0 or 1 back by exchanging buffers: `buffer` receives the
  // slot's frame (sized to its length) and the slot keeps `buffer`'s old
  // storage for a later frame. Spares the consumer a copy of a frame it
  // keeps. False (nothing exchanged, the slot still taken) for a slot that
  // is not ready.
  bool ExchangeFrame(int32_t slot, platform::FrameBytes& buffer);
  // Makes the first slot's buffer and touches its first `bytes` bytes, so
  // the first frame is not slowed by fresh memory. Only while no frame is
  // being produced (graph stopped).
  void PrepareFirstSlot(int32_t bytes);
  // Frees both buffers and clears both ready flags. Only while no frame is
  // being produced (graph stopped) and the consumer holds no slot.
  void FreeSlots();

 private:
  // Gives a slot a buffer of at least `length` bytes (one at least); false
  // when it cannot be had.
  bool MakeBuffer(int slot, int32_t length);

  // Ready is the hand-over: the producer writes Lengths and the bytes before
  // it sets the flag (release); the consumer reads the flag (acquire) before
  // it reads them, and clears it only when done.
  // A slot's buffer is at least one byte once made, so a made slot is never
  // empty; it grows for a longer frame and comes from the consumer after an
  // exchange.
  platform::FrameBytes Buffers[2];
  int32_t Lengths[2] = {0, 0};
  std::atomic<bool> Ready[2] = {false, false};
  // The slot lent and the length lent for, between LendBuffer and
  // ReturnBuffer; streaming thread only.
  int LentSlot = -1;
  int32_t LentLength = 0;
};
