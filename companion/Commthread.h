#pragma once
// The thread serving one serial port: offers a key pad the handshake and, once
// the pad has answered and this port has become the active one, turns the
// pad's key records into commands for the main program.
#include <atomic>

#include "platform/thread/Thread.h"

namespace qixcom {

class CSerialPort;

// The handshake: the query the program sends and the answer a key pad gives,
// four bytes each, without terminator.
constexpr char KeypadQuery[] = "QIX?";
constexpr char KeypadAnswer[] = "QIX!";
constexpr int kKeypadTokenSize = 4;

// A key record: "KEY" and one digit.
constexpr char kKeyRecordTag[] = "KEY";
constexpr int kKeyRecordSize = 4;

constexpr int kCommBufferSize = 1024;
// A pad must answer the query within this time.
constexpr int kHandshakeWaitMs = 20;
// Pause after a read of the active port that brought nothing.
constexpr int kIdleReadPauseMs = 100;
// Every this many reads the active pad must answer the handshake again.
constexpr int kRecheckEveryReads = 30;

// True when the n bytes a read brought hold the pad's answer anywhere; the
// pad may send anything around it.
bool HasKeypadAnswer(const char* data, int n);

// Calls onKey with the digit of every key record ("KEY" and a character) at
// 4-byte steps of the n bytes read, in order; other bytes are skipped.
template <typename OnKey>
void ScanKeyRecords(const char* data, int n, OnKey&& onKey) {
  for (int at = 0; at + kKeyRecordSize <= n; at += kKeyRecordSize) {
    const char* record = data + at;
    if (record[0] == kKeyRecordTag[0] && record[1] == kKeyRecordTag[1] &&
        record[2] == kKeyRecordTag[2])
      onKey(record[3]);
  }
}

class CommThread : public platform::TThread {
 public:
  // Binds the port of that index (one of the program's ports, not owned).
  CommThread(int portIndex, bool createSuspended);
  ~CommThread() override;

  // True once Execute has ended; the main loop frees the thread then.
  bool Done() const { return done_.load(); }

  // The handshake on the closed port: false when a port is already active
  // (up to the moment the query is written) or the port does not open;
  // otherwise opens, exchanges query and answer, and closes again. Port
  // thread only.
  bool Handshake();
  // The handshake on this thread's open port; false when another port is the
  // active one. Port thread only.
  bool Recheck();

 protected:
  void Execute() override;

 private:
  // Writes the query. False when it could not be written.
  bool Query();
  // Waits for the answer to the query just written and looks for it in what
  // the next read brings.
  bool Answered();
  // Acts on the key records at 4-byte steps of the n bytes read.
  void ActOnRecords(int n);

  const int portIndex_;
  CSerialPort* const port_;  // borrowed: the program's port of that index
  char sendBuffer_[kCommBufferSize] = {};
  char receiveBuffer_[kCommBufferSize] = {};
  int readCount_ = 0;
  std::atomic<bool> done_{false};  // set by the port thread, read by the main loop
};

}  // namespace qixcom
