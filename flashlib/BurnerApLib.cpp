/*
 * Opens one camera by index and carries register access, flash reads and the write-protect
 * sequence over its vendor extension unit. Initialize_DriverInterface has to succeed first: it
 * sets handle_, index_ and unit_, and register and block calls fail for any index but the open
 * one. Register reads and writes meet in XuAsic, while serial-flash commands go through a
 * SerialFlashPort built on this object. Waits are limited by poll counts, so a chip that stays
 * busy ends in false.
 */
#include "flashlib/BurnerApLib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "flashlib/DeviceBinding.h"
#include "flashlib/SerialFlashPort.h"

namespace flashlib {

namespace {

constexpr uint8_t AsicModeRead = 0xFF;
constexpr uint8_t AsicModeWrite = 0x00;
constexpr uint8_t CmdWriteEnable = 0x06;
constexpr uint8_t CmdWriteStatus = 0x01;
constexpr uint8_t CmdReadStatus = 0x05;
constexpr uint8_t StatusBusy = 0x01;
// Bits 2 to 4 of the status byte.
constexpr uint8_t StatusBlockProtect = 0x1C;

}  // namespace

BurnerApLib::BurnerApLib(DeviceList& devices, WaitClock& clock) : devices_(devices), clock_(clock) {}

int BurnerApLib::Initialize_DriverInterface(int index, int delayMs) {
  if (IsOpen(index)) return DriverOpened;
  // Another open camera is closed before the search, so after any failure below none is open.
  UnInitialize_DriverInterface(index_);
  std::vector<DeviceEntry> devices;
  if (devices_.Enumerate(&devices) != 0 || devices.empty()) return DriverNoDevice;
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) return DriverNoDeviceAtIndex;
  auto handle = devices_.Open(static_cast<size_t>(index));
  if (!handle) return DriverChipNotReady;
  int unit = handle->FindExtensionUnit(ChipUnitGuid);
  if (unit < 0) return DriverChipNotReady;
  // The members are set before the chip id is read, because ProcReadFromASIC refuses an index that
  // IsOpen does not confirm. The id itself is not compared; the read only proves that the chip
  // answers.
  handle_ = std::move(handle);
  index_ = index;
  unit_ = unit;
  uint8_t chipId = 0;
  if (!ProcReadFromASIC(index, ChipIdRegister, &chipId)) {
    UnInitialize_DriverInterface(index);
    return DriverChipNotReady;
  }
  clock_.SleepMs(delayMs);
  return DriverOpened;
}

void BurnerApLib::UnInitialize_DriverInterface(int index) {
  if (!IsOpen(index)) return;
  handle_.reset();
  index_ = -1;
  unit_ = -1;
}

// A register access sends address low byte, high byte, value and mode, so register 0x1234 starts
// with 0x34, 0x12. A read needs a second transfer, whose answer has the value in the same slot,
// byte 2. A null reply skips that transfer, as for writes.
bool BurnerApLib::XuAsic(int index, uint16_t reg, uint8_t value, uint8_t mode, uint8_t* reply) {
  if (!IsOpen(index)) return false;
  uint8_t request[AsicControlLength] = {static_cast<uint8_t>(reg & 0xFF), static_cast<uint8_t>(reg >> 8), value, mode};
  if (handle_->XuSet(unit_, ControlAsic, request, sizeof request) != 0) return false;
  if (!reply) return true;
  uint8_t answer[AsicControlLength] = {};
  if (handle_->XuGet(unit_, ControlAsic, answer, sizeof answer) != 0) return false;
  *reply = answer[2];
  return true;
}

bool BurnerApLib::ProcReadFromASIC(int index, uint16_t reg, uint8_t* value) {
  uint8_t v = 0;
  if (!XuAsic(index, reg, 0, AsicModeRead, &v)) return false;
  if (value) *value = v;
  return true;
}

bool BurnerApLib::ProcWriteToASIC(int index, uint16_t reg, uint8_t value) {
  return XuAsic(index, reg, value, AsicModeWrite, nullptr);
}

// Reads block by block; a length of 0 succeeds without a transfer. After a failure, buffer still
// holds the blocks copied so far.
bool BurnerApLib::ReqToDriver(int index, int request, uint32_t address, uint8_t* buffer, size_t length) {
  if (!IsOpen(index) || request != ReqReadFlash || !buffer) return false;
  for (size_t done = 0; done < length; done += FlashBlockSize) {
    uint32_t at = address + static_cast<uint32_t>(done);
    // Only the low 16 address bits are sent, so the bank flag is worked out anew for each block
    // and a read may run across HighBankStart.
    uint8_t ctl = static_cast<uint8_t>(FlashRead | (at >= HighBankStart ? FlashHighBank : 0));
    uint8_t req[FlashControlLength] = {static_cast<uint8_t>(at & 0xFF), static_cast<uint8_t>(at >> 8), ctl};
    uint8_t reply[FlashControlLength] = {};
    if (handle_->XuSet(unit_, ControlFlash, req, sizeof req) != 0 ||
        handle_->XuGet(unit_, ControlFlash, reply, sizeof reply) != 0) {
      return false;
    }
    // Data follows the three request bytes; the last block is cut to what is left, so buffer is
    // not overrun.
    std::memcpy(buffer + done, reply + 3, std::min(FlashBlockSize, length - done));
  }
  return true;
}

// A trigger register of 0 means done. There is no sleep between polls, and a failed read ends the
// wait at once.
bool BurnerApLib::SF_WaitReady(int index) {
  for (int poll = 0; poll < MaxTransferPolls; ++poll) {
    uint8_t trigger = 0;
    if (!ProcReadFromASIC(index, RegTrigger, &trigger)) return false;
    if (trigger == 0) return true;
  }
  return false;
}

bool BurnerApLib::SF_CMDread_Status(int index) {
  SerialFlashPort port(*this, index);
  for (int poll = 0; poll < MaxStatusPolls; ++poll) {
    uint8_t status = 0;
    bool read = port.Send(CmdReadStatus) && port.Receive(&status);
    // Released before the result is judged, so a failed read is released too.
    port.Release();
    if (!read) return false;
    if (!(status & StatusBusy)) return true;
    clock_.SleepMs(StatusPollMs);
  }
  return false;
}

bool BurnerApLib::SetWriteProtect(int index, bool protect, uint16_t word, uint8_t protectByte) {
  if (!IsOpen(index)) return false;
  SerialFlashPort port(*this, index);
  uint8_t wanted = protect ? StatusBlockProtect : 0;
  uint8_t status = 0;
  // The chain stops at the first step that fails. Write enable must come before the status write,
  // or the flash ignores it, and the busy wait must end before the status is read back.
  bool done = port.Mode(true) && port.Send(CmdWriteEnable) && port.Release() && port.Send(CmdWriteStatus) &&
              port.Send(wanted) && port.Release() && SF_CMDread_Status(index) && port.Send(CmdReadStatus) &&
              port.Receive(&status);
  // Outside the chain, so the port is released and the mode switched off after a failure as well.
  port.Release();
  port.Mode(false);
  // Only the protection bits count: a status of 0x1E still matches a wanted 0x1C.
  return done && (status & StatusBlockProtect) == wanted;
}

}  // namespace flashlib
