#include "companion/Commthread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "companion/Cserialport.h"
#include "companion/Qixcom.h"

namespace qixcom {

bool HasKeypadAnswer(const char* data, int n) {
  if (!data || n < kKeypadTokenSize) return false;
  const char* end = data + n;
  return std::search(data, end, KeypadAnswer, KeypadAnswer + kKeypadTokenSize) != end;
}

CommThread::CommThread(int portIndex, bool createSuspended)
    : portIndex_(portIndex), port_(&Port(portIndex)) {
  if (!createSuspended) Resume();
}

CommThread::~CommThread() { Stop(); }

namespace {

// Held by a handshake from its look at the active port until its query is
// written, and by a port while it becomes the active one: however the port
// threads are scheduled, no other port is asked once a pad is active.
std::mutex queryLock;

}  // namespace

bool CommThread::Query() {
  std::memcpy(sendBuffer_, KeypadQuery, kKeypadTokenSize);
  return port_->Write(sendBuffer_, kKeypadTokenSize);
}

bool CommThread::Answered() {
  std::this_thread::sleep_for(std::chrono::milliseconds(kHandshakeWaitMs));
  int got = 0;
  if (!port_->Read(receiveBuffer_, kCommBufferSize - 1, &got)) return false;
  // Only the bytes this read brought count.
  return HasKeypadAnswer(receiveBuffer_, got);
}

bool CommThread::Handshake() {
  if (activePort.load() != -1) return false;
  if (!port_->Open()) return false;
  bool asked = false;
  {
    std::lock_guard lock(queryLock);
    asked = activePort.load() == -1 && Query();
  }
  const bool ok = asked && Answered();
  port_->Close();
  return ok;
}

bool CommThread::Recheck() {
  const int active = activePort.load();
  if (active != -1 && active != portIndex_) return false;
  return Query() && Answered();
}

void CommThread::ActOnRecords(int n) {
  ScanKeyRecords(receiveBuffer_, n, [](char key) {
    switch (key) {
      case '1': SendToMainProgram(WM_KEY_ZOOM_IN); break;
      case '2': SendToMainProgram(WM_KEY_ZOOM_OUT); break;
      case '3': ActivateOrLaunchMainProgram(); break;
      case '4': SendToMainProgram(WM_KEY_ROTATE); break;
      case '5': SendToMainProgram(WM_KEY_PHOTO); break;
      default: break;
    }
  });
}

void CommThread::Execute() {
  if (!Handshake() || !port_->Open()) {
    done_.store(true);
    return;
  }
  // Two pads may pass their handshakes together; only the first becomes active.
  bool won = false;
  {
    std::lock_guard lock(queryLock);
    int none = -1;
    won = activePort.compare_exchange_strong(none, portIndex_);
  }
  if (!won) {
    port_->Close();
    done_.store(true);
    return;
  }
  while (!Terminated()) {
    if (++readCount_ == kRecheckEveryReads) {
      readCount_ = 0;
      if (!Recheck()) break;
    }
    int got = 0;
    if (!port_->Read(receiveBuffer_, kCommBufferSize - 1, &got)) break;
    if (got == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleReadPauseMs));
      continue;
    }
    ActOnRecords(got);
  }
  port_->Close();
  int mine = portIndex_;
  activePort.compare_exchange_strong(mine, -1);
  done_.store(true);
}

}  // namespace qixcom
