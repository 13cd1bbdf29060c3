#pragma once
// Single byte transfers to the serial flash through the controller's
// serial-flash interface registers, on a camera the burner has open.
#include <cstdint>

#include "flashlib/BurnerApLib.h"

namespace flashlib {

constexpr uint16_t RegFlashMode = 0x1080;
constexpr uint16_t RegTrigger = 0x1081;
constexpr uint16_t RegSendByte = 0x1082;
constexpr uint16_t RegReceivedByte = 0x1083;
constexpr uint16_t RegChipSelect = 0x1091;
constexpr uint8_t TriggerSend = 1;
constexpr uint8_t TriggerReceive = 2;

class SerialFlashPort {
 public:
  SerialFlashPort(BurnerApLib& burner, int index) : burner_(burner), index_(index) {}

  bool Mode(bool on) { return burner_.ProcWriteToASIC(index_, RegFlashMode, on ? 1 : 0); }
  // Select, put the byte, trigger the send, wait for it.
  bool Send(uint8_t byte);
  // Clear the received byte, trigger a receive, wait, read it.
  bool Receive(uint8_t* byte);
  bool Release() { return burner_.ProcWriteToASIC(index_, RegChipSelect, 1); }

 private:
  BurnerApLib& burner_;
  int index_;
};

}  // namespace flashlib
