#pragma once
// A pseudo-terminal standing in for a serial line: the program under test
// opens the slave side by its path (or through a link in a port folder); the
// test plays the device on the master side.
#include <string>

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // Makes `link` a symlink to the slave side.
  bool LinkAs(const std::string& link) const;

  // Writes bytes as the device. True when all were written.
  bool Write(const std::string& bytes) const;

  // What the program has written since the last call; "" when nothing.
  std::string ReadAvailable() const;

  // Bytes written by the device that the program has not read yet.
  int PendingForProgram() const;

  // True while the program holds the line in exclusive mode (TIOCEXCL).
  bool HeldExclusive() const;

 private:
  int master_ = -1;
  // Held open so the master never sees a hang-up between the program's opens.
  int slave_ = -1;
  std::string slavePath_;
};
