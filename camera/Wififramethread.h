#pragma once
// WifiFrameThread: takes the frame in the middle of the Wi-Fi queue's backlog
// every 5 ms and hands it to frame processing; serves the pause and repaint
// requests; hands over between the USB and the Wi-Fi camera; declares the
// camera lost after 2000 counted empty polls and wakes the connect thread.
#include <atomic>
#include <memory>
#include <mutex>

#include "camera/Wififramequeuethread.h"
#include "liveview/Framethread.h"

class WifiFrameThread : public TFrameThread {
 public:
  static constexpr int PollMs = 5;
  static constexpr int LostAfterMisses = 2000;

  // Creates the queue thread, running, into wifiFrameQueueThread.
  explicit WifiFrameThread(bool createSuspended = true);
  ~WifiFrameThread() override;

  // Around the main window's fit-to-view change. GUI thread.
  void Freeze();
  void Unfreeze();
  // Waits, serving incoming sends, until the loop has paused, then resumes
  // the queue and clears the pause state; a request the loop cannot serve
  // (parked, or blocked in a send to the waiting GUI) is withdrawn. GUI thread.
  void ResumeFromPause();
  bool IsPaused() const { return Paused.load(); }
  int MissCount() const { return Misses.load(); }
  WifiFrameQueueThread* Queue() const { return QueueThread.get(); }

 protected:
  void Execute() override;

 private:
  void ServePause();
  void CountMiss();
  void DeclareLost();

  std::unique_ptr<WifiFrameQueueThread> QueueThread;
  std::mutex PauseLock;  // orders the loop's pause against ResumeFromPause
  std::atomic<int> Misses{0};
};

extern std::atomic<WifiFrameThread*> wifiFrameThread;

// Resumes the Wi-Fi frame thread when parked, then has the GUI thread enable
// the palette's tool bar. Called by the connect thread.
void ResumeWifiFrameThread();
