/*
 * Fetches camera frames into a ring of buffers that a slower reader samples. R is the oldest slot
 * and W the next to write: R == W means empty and W + 1 == R full, so 20 slots hold at most 19
 * frames. The indexes change under QueueLock, while the fetch runs outside it. The reader pairs
 * each successful Peek with a Pop, and Reading protects its slot from a clear in between.
 */
#include "camera/Wififramequeuethread.h"

#include <cstdio>
#include <new>

#include "camera/Wificamcalls.h"
#include "platform/messages/Messages.h"
#include "platform/wifisdk/WifiSdk.h"

std::atomic<WifiFrameQueueThread*> wifiFrameQueueThread{nullptr};

namespace {
constexpr int ClearWaitStepMs = 1;
}

WifiFrameQueueThread::WifiFrameQueueThread() {
  for (auto& b : Buffers) {
    b.reset(new (std::nothrow) std::uint8_t[WifiFrameBufferBytes]);
    if (!b) break;
  }
  // Runs last, because Execute uses the buffers without a lock.
  Resume();
}

WifiFrameQueueThread::~WifiFrameQueueThread() { Stop(); }

void WifiFrameQueueThread::ClearLocked() {
  if (Reading) {
    W = (R + 1) % SlotCount;  // only the slot being read is left
  } else {
    R = W = 0;
  }
}

void WifiFrameQueueThread::SuspendAndClear() {
  if (Suspended() || Finished()) return;
  const int begun = ParksBegun.load();
  SuspendRequest.store(true);
  auto parked = [&] { return Suspended() || Finished() || ParksBegun.load() != begun; };
  // The GUI thread has to go on serving sends while it waits, or a thread blocked in a send to it
  // would never move on.
  if (IsGuiThread()) {
    WaitServing(parked);
  } else {
    while (!parked()) WifiCamCalls().SleepMs(ClearWaitStepMs);
  }
  std::lock_guard lock(QueueLock);
  ClearLocked();
}

bool WifiFrameQueueThread::Peek(const std::uint8_t** data, int* length) {
  std::lock_guard lock(QueueLock);
  if (R == W) return false;
  int m;
  if (W > R) {
    // With R = 2 and W = 7 this gives 2 + 5 / 2 = 4: slots 2 and 3 are dropped, and 4 to 6 remain.
    m = R + (W - R) / 2;
    if (m == W) m -= 1;
  } else {
    // Wrapped backlog: R = 17 and W = 3 give 17 + 6 / 2 = 20, which becomes slot 0.
    m = R + (SlotCount - R + W) / 2;
    if (m >= SlotCount) m -= SlotCount;
    if (m == W) m -= 1;
    if (m < 0) m = SlotCount - 1;
  }
  R = m;
  Reading = true;
  *data = Buffers[m].get();
  *length = Lengths[m];
  return true;
}

void WifiFrameQueueThread::Pop() {
  std::lock_guard lock(QueueLock);
  Reading = false;
  // The test keeps an empty ring empty; stepping R past W would make it look nearly full.
  if (R != W) R = (R + 1) % SlotCount;
}

bool WifiFrameQueueThread::IsEmpty() {
  std::lock_guard lock(QueueLock);
  return R == W;
}

bool WifiFrameQueueThread::IsFull() {
  std::lock_guard lock(QueueLock);
  return (W + 1) % SlotCount == R;
}

void WifiFrameQueueThread::SetIndexesForTest(int r, int w) {
  std::lock_guard lock(QueueLock);
  R = r;
  W = w;
}

int WifiFrameQueueThread::ReadIndex() {
  std::lock_guard lock(QueueLock);
  return R;
}

int WifiFrameQueueThread::WriteIndex() {
  std::lock_guard lock(QueueLock);
  return W;
}

void WifiFrameQueueThread::Execute() {
  const TWifiCamCalls& cam = WifiCamCalls();
  while (!Terminated()) {
    if (SuspendRequest.exchange(false)) {
      ParksBegun++;
      Suspend();
      continue;
    }
    cam.SleepMs(PollMs);
    if (Terminated()) break;
    int slot;
    {
      std::lock_guard lock(QueueLock);
      // A full ring drops its backlog instead of overwriting the oldest frame, which may be the
      // one being read.
      if ((W + 1) % SlotCount == R) {
        // A note for whoever debugs a slow reader; once is enough.
        if (!FullNoted) std::fputs("Frame Buf is full!!!!!!!!!!!!!!!\n", stderr);
        FullNoted = true;
        ClearLocked();
      }
      slot = W;
    }
    // Slot W is the writer's alone (the reader only takes slots before it),
    // so the fetch runs without the queue lock and the reader never waits
    // on the camera.
    if (!Buffers[slot]) continue;
    int length = 0;
    if (!cam.GetFrame(Buffers[slot].get(), length)) continue;
    std::lock_guard lock(QueueLock);
    if (W != slot || (W + 1) % SlotCount == R) continue;  // cleared meanwhile
    Lengths[slot] = length;
    // Only this step shows the frame to the reader; after a failed fetch the same slot is filled
    // again.
    W = (W + 1) % SlotCount;
  }
}

void ResumeThreadIfSuspended(platform::TThread* thread) {
  if (thread && thread->Suspended()) thread->Resume();
}
