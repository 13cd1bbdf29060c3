#pragma once
// The burner operations the flash library builds on: they open a camera by
// its device index (the same enumeration the binding walks, so the index
// the binding records reaches the same camera) and drive the chip registers
// and the serial-flash interface over the vendor extension unit. One camera
// is open at a time. "true" means success. One caller at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "flashlib/DeviceList.h"
#include "flashlib/WaitClock.h"

namespace flashlib {

// Results of Initialize_DriverInterface.
constexpr int DriverOpened = 2;  // reached through the camera's extension unit
constexpr int DriverChipNotReady = 0;
constexpr int DriverNoDevice = -1;
constexpr int DriverNoDeviceAtIndex = -2;
constexpr int ReqReadFlash = 7;
// Busy polls before a wait gives up.
constexpr int MaxTransferPolls = 1000;
constexpr int MaxStatusPolls = 20000;
constexpr int StatusPollMs = 1;

class BurnerApLib {
 public:
  BurnerApLib(DeviceList& devices, WaitClock& clock);  // both borrowed, outlive this

  // Opens the camera at index (already open: DriverOpened at once) and waits
  // delayMs for it. DriverOpened, or one of the failure codes above.
  int Initialize_DriverInterface(int index, int delayMs);
  void UnInitialize_DriverInterface(int index);
  bool ProcReadFromASIC(int index, uint16_t reg, uint8_t* value);
  bool ProcWriteToASIC(int index, uint16_t reg, uint8_t value);
  // request ReqReadFlash: length flash bytes from address into buffer.
  bool ReqToDriver(int index, int request, uint32_t address, uint8_t* buffer, size_t length);
  // Until the controller's transfer is done; false when it never is.
  bool SF_WaitReady(int index);
  // Until the flash's status no longer shows it busy; false when it stays busy
  // or cannot be read. Serial-flash mode must be on.
  bool SF_CMDread_Status(int index);
  // Sets (protect) or clears the flash's block protection and checks it took.
  // word and protectByte are the camera's protection record, kept for
  // cameras that need it; this camera's flash does not.
  bool SetWriteProtect(int index, bool protect, uint16_t word, uint8_t protectByte);

  bool IsOpen(int index) const { return handle_ && index == index_; }

 private:
  bool XuAsic(int index, uint16_t reg, uint8_t value, uint8_t mode, uint8_t* reply);

  DeviceList& devices_;
  WaitClock& clock_;
  std::unique_ptr<DeviceHandle> handle_;
  int index_ = -1;
  int unit_ = -1;
};

}  // namespace flashlib
