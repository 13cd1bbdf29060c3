#pragma once
// WifiFrameQueueThread: fetches Wi-Fi camera frames every 10 ms into a ring
// of 20 buffers; the Wi-Fi frame thread reads the middle of the backlog.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/thread/Thread.h"

class WifiFrameQueueThread : public platform::TThread {
 public:
  static constexpr int SlotCount = 20;
  static constexpr int PollMs = 10;

  // Allocates the buffers (stopping at the first that cannot be had) and runs.
  WifiFrameQueueThread();
  ~WifiFrameQueueThread() override;

  // Parks a running loop and empties the ring; nothing on a parked thread.
  // The slot the reader holds stays valid until its Pop. Any thread but this.
  void SuspendAndClear();
  // The reader's take: the frame in the middle of the backlog; false when
  // empty. The frame stays untouched until Pop. Frame thread.
  bool Peek(const std::uint8_t** data, int* length);
  void Pop();
  bool IsEmpty();
  bool IsFull();

  // Sets and reads the indexes (tests of the ring's arithmetic).
  void SetIndexesForTest(int r, int w);
  int ReadIndex();
  int WriteIndex();

 protected:
  void Execute() override;

 private:
  // Empties the ring, keeping the slot the reader holds. Caller holds QueueLock.
  void ClearLocked();

  std::array<std::unique_ptr<std::uint8_t[]>, SlotCount> Buffers;
  std::array<int, SlotCount> Lengths{};
  std::mutex QueueLock;  // guards R, W, Reading
  int R = 0;
  int W = 0;
  bool Reading = false;  // the reader holds slot R between Peek and Pop
  std::atomic<bool> SuspendRequest{false};
  bool FullNoted = false;  // this thread only
  std::atomic<int> ParksBegun{0};
};

extern std::atomic<WifiFrameQueueThread*> wifiFrameQueueThread;

// Resumes a parked thread. Any thread.
void ResumeThreadIfSuspended(platform::TThread* thread);
