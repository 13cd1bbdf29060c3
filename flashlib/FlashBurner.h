#pragma once
// Flash write protection, flash identification, chip erase, single
// serial-flash transfers, firmware burning and the firmware's version text,
// on the camera the binding holds, through the burner operations. One caller
// at a time.
#include <cstdint>

#include "flashlib/BurnerApLib.h"
#include "flashlib/DeviceBinding.h"
#include "flashlib/WaitClock.h"

namespace flashlib {

constexpr uint8_t ImageSignature[4] = {0x53, 0x4E, 0x39, 0x43};
constexpr int OpenDelayMs = 100;
constexpr int Kind4EraseMs = 2500;
constexpr int Kind4SettleMs = 900;
constexpr uint32_t SampleStep = 0x400;
constexpr uint32_t SampleEnd = 0x1FBFE;  // samples 0 .. 0x1F800
constexpr uint32_t WriteEnd = 0x1FFF6;   // the last 8 bytes are never written
constexpr size_t VersionTextSize = 38;

// BurnerFlashbyDrel results.
constexpr int BurnDone = 1;
constexpr int BurnEmptyImage = 0;
constexpr int BurnNoSignature = -1;
constexpr int BurnProtectOffFailed = -2;
constexpr int BurnNotErased = -3;
constexpr int BurnVerifyFailedAtZero = -4;
constexpr int BurnVerifyFailed = -5;
constexpr int BurnProtectOnFailed = -6;

class FlashBurner {
 public:
  // All three borrowed; they outlive this.
  FlashBurner(DeviceBinding& binding, BurnerApLib& burner, WaitClock& clock);

  // 1 done, 0 failed; the burner keeps the camera open when done.
  int DisableFlashWriteProtect();
  int EnableFlashWriteProtect();
  // 1 when every register write and wait succeeded, else 0.
  int SFIdentify();
  int ChipErase();
  // The byte in the received-byte register after the transfer.
  int SFDataTrg(int type, int value);
  // image: 0x20000 bytes. One of the Burn* results.
  int BurnerFlashbyDrel(const uint8_t* image);
  // A zero-filled, terminated text of VersionTextSize characters, valid until
  // the next call; null when the camera cannot be opened or its chip is
  // unknown or unreadable.
  const char* GetCodeVersion();

  int FlashKind() const { return flashKind_; }

 private:
  // Opens the burner's camera; writes why not. enabling picks that call's text.
  bool OpenDriver(bool enabling);
  // Switches the protection of the open camera; closes it when that fails.
  bool SwitchWriteProtect(bool protect);
  // Erase, erase check, write and verification: 0 or a Burn* failure.
  int EraseWriteVerify(const uint8_t* image);

  DeviceBinding& binding_;
  BurnerApLib& burner_;
  WaitClock& clock_;
  int flashKind_ = 0;
  char version_[VersionTextSize + 1] = {};
};

}  // namespace flashlib
