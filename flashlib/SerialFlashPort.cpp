/*
 * Builds one-byte serial-flash transfers from ordered register accesses, stopping at the first
 * that fails.
 */
#include "flashlib/SerialFlashPort.h"

namespace flashlib {

bool SerialFlashPort::Send(uint8_t byte) {
  return burner_.ProcWriteToASIC(index_, RegChipSelect, 0) && burner_.ProcWriteToASIC(index_, RegSendByte, byte) &&
         burner_.ProcWriteToASIC(index_, RegTrigger, TriggerSend) && burner_.SF_WaitReady(index_);
}

// If a step before the final read fails, byte keeps the value the caller preset.
bool SerialFlashPort::Receive(uint8_t* byte) {
  return burner_.ProcWriteToASIC(index_, RegReceivedByte, 0) &&
         burner_.ProcWriteToASIC(index_, RegTrigger, TriggerReceive) && burner_.SF_WaitReady(index_) &&
         burner_.ProcReadFromASIC(index_, RegReceivedByte, byte);
}

}  // namespace flashlib
