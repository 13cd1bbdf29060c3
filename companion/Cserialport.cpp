/*
 * Wraps one serial device whose settings are fixed at construction and applied at each Open, so a
 * port can be closed and reopened freely.
 */
#include "companion/Cserialport.h"

namespace qixcom {

CSerialPort::CSerialPort(const std::string& name, int baudRate, unsigned char byteSize,
                         unsigned char parity, unsigned char stopBits)
    : name_(name), baudRate_(baudRate), byteSize_(byteSize), parity_(parity), stopBits_(stopBits) {}

bool CSerialPort::Open() {
  if (device_.Open(name_) != 0) return false;
  if (device_.Configure(baudRate_, byteSize_, parity_, stopBits_) != 0) {
    device_.Close();
    return false;
  }
  // Drops bytes queued earlier, so they are not taken for a reply.
  device_.Purge();
  return true;
}

void CSerialPort::Close() { device_.Close(); }

bool CSerialPort::Write(const char* data, int count) {
  if (!data || count <= 0) return false;
  return device_.Write(data, static_cast<std::size_t>(count)) == count;
}

bool CSerialPort::Read(char* buffer, int count, int* got) {
  if (got) *got = 0;
  if (!buffer || count <= 0) return false;
  long n = device_.Read(buffer, static_cast<std::size_t>(count));
  if (n < 0) return false;
  // n may equal count: a read of 1023 bytes puts the zero at index 1023, the last of a 1024-byte
  // buffer.
  buffer[n] = '\0';
  if (got) *got = static_cast<int>(n);
  return true;
}

}  // namespace qixcom
