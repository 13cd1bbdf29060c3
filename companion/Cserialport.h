#pragma once
// One serial port of the companion, kept closed until a probe or a key pad
// thread opens it.
#include <string>

#include "platform/serial/SerialDevice.h"

namespace qixcom {

class CSerialPort {
 public:
  // Stores the settings; opens nothing. parity 0 = none, stopBits 0 = one.
  CSerialPort(const std::string& name, int baudRate, unsigned char byteSize,
              unsigned char parity, unsigned char stopBits);

  // Opens the port, sets speed and framing and discards both queues. False
  // when the port does not open or does not take the settings (it is then
  // closed again).
  bool Open();
  void Close();

  // Writes count bytes. False for a null buffer, a count of 0 or a failed write.
  bool Write(const char* data, int count);

  // Reads up to count bytes of what has arrived, without waiting, into buffer
  // (which holds count + 1 bytes: a zero byte follows what was read) and gives
  // the number read in *got. False for a null buffer, a count of 0 or a failed read.
  bool Read(char* buffer, int count, int* got);

  const std::string& Name() const { return name_; }

 private:
  platform::SerialDevice device_;
  std::string name_;
  int baudRate_;
  unsigned char byteSize_;
  unsigned char parity_;
  unsigned char stopBits_;
};

}  // namespace qixcom
