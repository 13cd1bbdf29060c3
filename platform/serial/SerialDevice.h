#pragma once
// Serial ports named "COMn", on raw termios. A port name resolves through the
// port folder (ORBIVUE_COM_DIR, entries "com1" ... "com32", usually symlinks)
// or, without it, to /dev/ttyS(n-1). Reads never wait: they return at once
// with what has arrived, possibly nothing.
#include <cstddef>
#include <string>

namespace platform {

// Highest port number a name may carry.
constexpr int kMaxComPort = 32;

// The device path of "COMn" or "\\.\COMn" (case-insensitive, 1 <= n <= 32),
// or "" for any other name. Any thread.
std::string ComDevicePath(const std::string& name);

// One open port. Not shared between threads at the same time.
class SerialDevice {
 public:
  SerialDevice() = default;
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens the port for reading and writing, exclusively (TIOCEXCL), without
  // becoming its controlling terminal and without waiting for carrier; the
  // line is made raw (cfmakeraw, CLOCAL | CREAD, VMIN = 0, VTIME = 0).
  // Returns 0, or an errno value (ENOENT for a name that is no port).
  int Open(const std::string& name);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Sets speed and framing; flow control stays as the driver had it.
  // byteSize 5..8; parity 0 none, 1 odd, 2 even; stopBits 0 one, 2 two.
  // Returns 0, or an errno value (EINVAL for values the line cannot take).
  int Configure(int baudRate, int byteSize, int parity, int stopBits);

  // Discards what is queued in both directions.
  void Purge();

  // Reads up to n bytes of what has arrived. Returns the count (0: nothing
  // arrived), or -1 with errno kept.
  long Read(void* buffer, std::size_t n);

  // Writes all n bytes, waiting a bounded time for room. Returns n, or -1.
  long Write(const void* data, std::size_t n);

 private:
  int fd_ = -1;
};

}  // namespace platform
