/*
 * Burns a firmware image into the camera's serial flash and reads back its version text. A burn
 * checks the image, opens the burner, lifts the write protection, identifies and erases the flash,
 * writes, verifies samples and protects again. Identification leaves its result in flashKind_,
 * which then picks the erase commands. SFIdentify, ChipErase and SFDataTrg do not open the camera
 * themselves, so the burner must already have it open. The chip id read on the way is kept in the
 * binding and selects the flash addresses used.
 */
#include "flashlib/FlashBurner.h"

#include <cstring>

#include "flashlib/FirmwareImage.h"
#include "flashlib/SerialFlashPort.h"
#include "flashlib/Trace.h"

namespace flashlib {

namespace {

constexpr uint16_t ProtectWord = 0xFFFF;
constexpr uint8_t CmdJedecId = 0x9F;
constexpr uint8_t CmdId15 = 0x15;
constexpr uint8_t CmdStatusD7 = 0xD7;
constexpr uint8_t CmdManufacturerId = 0x90;
constexpr uint8_t CmdSignature = 0xAB;
constexpr uint8_t CmdWriteEnable = 0x06;
constexpr uint8_t CmdEnableWriteStatus = 0x50;
constexpr uint8_t CmdWriteStatus = 0x01;
constexpr uint8_t ContinuationCode = 0x7F;

// Where a chip keeps the byte that SwitchWriteProtect must read before it can switch the
// protection. The text is a trace format and takes that one byte.
struct ProtectLocation {
  int chipId;
  uint32_t address;
  const char* text;
};
constexpr ProtectLocation ProtectLocations[] = {
    {22, 0x5834, "Get Write Protect from 0x5834 = %x"},
    {50, 0xC034, "Get Write Protect from 0xC034 = %x"},
    {117, 0xC034, "Get Write Protect from 0xC034 = %x"},
    {118, 0xC034, "Get Write Protect from 0xC034 = %x"},
    {51, 0x000F, "Get Write Protect from 0x000f = %x"},
};
constexpr ProtectLocation OtherProtectLocation = {0, 0x8034, "Get Write Protect from 0x8034 = %x"};

// Flash addresses of the four version pieces: a, b and c are 10 bytes long, d is 5 or, on the
// long-version chips, 8.
struct VersionSource {
  int chipId;
  uint32_t a, b, c, d;
};
constexpr VersionSource VersionSources[] = {
    {22, 0x0FD0, 0x0FDA, 0x0FE4, 0x0153},  {50, 0x0FD0, 0x0FDA, 0x0FE4, 0x0153},
    {35, 0x1E00, 0x1E0A, 0x1E14, 0x01F3},  {51, 0x1E00, 0x1E0A, 0x1E14, 0x01F3},
    {37, 0x3E00, 0x3E0A, 0x3E14, 0x01F3},  {86, 0x3E00, 0x3E0A, 0x3E14, 0x01F3},
    {112, 0x3E05, 0x3E0F, 0x3E19, 0x3E00}, {113, 0x3E05, 0x3E0F, 0x3E19, 0x3E00},
    {118, 0x3FD0, 0x3FDA, 0x3FE4, 0x0153}, {144, 0x3E00, 0x3E0A, 0x3E14, 0x0150},
    {131, 0x2000, 0x2012, 0x201C, 0x200A}, {146, 0x2000, 0x2012, 0x201C, 0x200A},
};
constexpr size_t VersionPiece = 10;
constexpr size_t VersionShortD = 5;
constexpr size_t VersionLongD = 8;

bool IsLongVersionChip(int chipId) { return chipId == 131 || chipId == 146; }

// Gives a location for any id: chip 50 reads 0xC034, while an unlisted one such as 35 falls back
// to 0x8034.
const ProtectLocation& ProtectLocationOf(int chipId) {
  for (const auto& p : ProtectLocations) {
    if (p.chipId == chipId) return p;
  }
  return OtherProtectLocation;
}

// Closes the burner's camera and clears the high-bank flag however a burn ends.
class BurnSession {
 public:
  // Construct it only after the burner has opened the camera, because the destructor closes that
  // index without asking.
  BurnSession(DeviceBinding& binding, BurnerApLib& burner, int index)
      : binding_(binding), burner_(burner), index_(index) {}
  ~BurnSession() {
    burner_.UnInitialize_DriverInterface(index_);
    binding_.SetHighBank(false);
  }
  // A copy would close the same camera a second time and clear the flag too early.
  BurnSession(const BurnSession&) = delete;
  BurnSession& operator=(const BurnSession&) = delete;

 private:
  DeviceBinding& binding_;
  BurnerApLib& burner_;
  int index_;
};

}  // namespace

FlashBurner::FlashBurner(DeviceBinding& binding, BurnerApLib& burner, WaitClock& clock)
    : binding_(binding), burner_(burner), clock_(clock) {}

// Only a positive result means open; zero and the negative codes end in a trace and false.
bool FlashBurner::OpenDriver(bool enabling) {
  int r = burner_.Initialize_DriverInterface(binding_.DeviceIndex(), OpenDelayMs);
  if (r > 0) return true;
  if (r == DriverNoDevice) {
    Trace("No Device!");
  } else if (r == DriverNoDeviceAtIndex) {
    Trace(enabling ? "Unknow Backend!" : "Unknown Backend!");
  } else {
    Trace("Camera init failed!");
  }
  return false;
}

// Needs the camera open. The chip id comes first because it decides where the protect byte lies,
// and that byte is then handed to SetWriteProtect along with the wanted state.
bool FlashBurner::SwitchWriteProtect(bool protect) {
  int index = binding_.DeviceIndex();
  uint8_t chipId = 0;
  if (!binding_.ReadFromASIC(ChipIdRegister, &chipId)) {
    Trace("GetChipIDValue Failed!");
    burner_.UnInitialize_DriverInterface(index);
    return false;
  }
  binding_.SetLastChipId(chipId);
  const ProtectLocation& where = ProtectLocationOf(chipId);
  uint8_t protectByte = 0;
  if (!burner_.ReqToDriver(index, ReqReadFlash, where.address, &protectByte, 1)) {
    burner_.UnInitialize_DriverInterface(index);
    return false;
  }
  Trace(where.text, protectByte);
  return burner_.SetWriteProtect(index, protect, ProtectWord, protectByte);
}

int FlashBurner::DisableFlashWriteProtect() { return OpenDriver(false) && SwitchWriteProtect(false) ? 1 : 0; }

int FlashBurner::EnableFlashWriteProtect() { return OpenDriver(true) && SwitchWriteProtect(true) ? 1 : 0; }

int FlashBurner::SFIdentify() {
  SerialFlashPort port(burner_, binding_.DeviceIndex());
  // Sends and receives under one chip select: Send selects the flash and only Release ends the
  // command. Results are not checked; a receive that fails before its read leaves the preset 0xFF,
  // which matches no id tested below.
  auto command = [&port](std::initializer_list<uint8_t> sent, uint8_t* reply, int count) {
    for (uint8_t b : sent) port.Send(b);
    for (int i = 0; i < count; ++i) port.Receive(&reply[i]);
    port.Release();
  };
  flashKind_ = 0;
  port.Mode(true);
  bool decided = false;
  uint8_t id[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  command({CmdJedecId}, id, 3);
  uint8_t manufacturer = id[0], type = id[1];
  // A continuation code pushes the ids back by one byte, so four are read: 7F 9D 20 gives
  // manufacturer 0x9D and type 0x20, hence kind 8.
  if (manufacturer == ContinuationCode) {
    command({CmdJedecId}, id, 4);
    manufacturer = id[1];
    type = id[2];
  }
  switch (manufacturer) {
    case 0xC2: flashKind_ = 1; decided = true; break;
    case 0x20: flashKind_ = 2; decided = true; break;
    case 0xEF: flashKind_ = 7; decided = true; break;
    case 0x9D: flashKind_ = 8; decided = true; break;
    case 0x37: flashKind_ = 10; decided = true; break;
    case 0x1F: flashKind_ = 5; decided = true; break;
    default: break;
  }
  if (!decided) {
    // A provisional kind: the probes below may still replace it, and 255 stays only if none of
    // them recognises the flash.
    if (type == 0x20 && manufacturer != 0) flashKind_ = 255;
    uint8_t reply[3] = {0xFF, 0xFF, 0xFF};
    command({CmdJedecId}, reply, 3);
    if (reply[0] == 0xC8) {
      // Kind 0 is also the starting value, but here it counts as decided and stops the remaining
      // probes.
      flashKind_ = 0;
      decided = true;
    }
  }
  if (!decided) {
    uint8_t reply[2] = {0xFF, 0xFF};
    command({CmdId15}, reply, 2);
    if (reply[0] == 0x1F) {
      flashKind_ = 4;
      decided = true;
    }
  }
  if (!decided) {
    uint8_t reply[2] = {0xFF, 0xFF};
    command({CmdStatusD7}, reply, 2);
    // Here the second reply byte decides, not the first as in the other probes.
    if (reply[1] == 0x0C || reply[1] == 0x1C) {
      flashKind_ = 6;
      decided = true;
    }
  }
  // Last resort, so decided is no longer updated. The three zero bytes after the command are its
  // address; the signature command is tried only when the first reply byte is unknown.
  if (!decided) {
    uint8_t reply[2] = {0xFF, 0xFF};
    command({CmdManufacturerId, 0x00, 0x00, 0x00}, reply, 2);
    if (reply[0] == 0xBF) {
      flashKind_ = 3;
    } else if (reply[0] == 0xEF) {
      flashKind_ = 7;
    } else if (reply[0] == 0xC2) {
      flashKind_ = 1;
    } else {
      uint8_t signature[2] = {0xFF, 0xFF};
      command({CmdSignature, 0x00, 0x00, 0x00}, signature, 2);
      if (signature[0] == 0x05 || signature[0] == 0x10) {
        flashKind_ = 2;
      } else if (signature[0] == 0x9D) {
        flashKind_ = 8;
      }
    }
  }

  // Every register of the set-up is written even after a failed write, so one
  // lost transfer does not leave the rest of the controller unprepared.
  int index = binding_.DeviceIndex();
  bool ok = port.Mode(false);
  // The write stands left of && so that it still runs once ok is false; swapping the operands
  // would skip it.
  auto set = [this, index, &ok](uint16_t reg, uint8_t value) { ok = burner_.ProcWriteToASIC(index, reg, value) && ok; };
  set(0x108C, 0);
  set(0x108D, 7);
  set(0x108E, 7);
  set(0x108F, 7);
  // Kind 6 gets its own values, and its 0x108C ends at 4 instead of the 0 written above.
  if (flashKind_ == 6) {
    set(0x1087, 0xD7);
    set(0x1088, 0xE8);
    set(0x1092, 0x80);
    set(0x1093, 1);
    set(0x108C, 4);
  } else {
    set(0x1087, 0x05);
    set(0x1088, 0x03);
    set(0x1092, 0x01);
    set(0x1093, 0);
  }
  // An unrecognised flash still gives 1, so callers that need the kind must look at FlashKind().
  return ok ? 1 : 0;
}

// Identifies afresh on each call, so a kind left from another camera is not used. Write enable is
// released before the erase command because a serial flash accepts it only when its select line
// rises.
int FlashBurner::ChipErase() {
  SFIdentify();
  int index = binding_.DeviceIndex();
  SerialFlashPort port(burner_, index);
  bool ok = port.Mode(true);
  switch (flashKind_) {
    case 2:
    case 7:
    case 8:
    case 10:
      ok = ok && port.Send(CmdWriteEnable) && port.Release() && port.Send(0xC7) && port.Release();
      break;
    case 3:
      // This kind has its status register set to 0 first, which takes an enable command of its
      // own, and only then gets the write enable and the erase.
      ok = ok && port.Send(CmdEnableWriteStatus) && port.Release() && port.Send(CmdWriteStatus) && port.Send(0x00) &&
           port.Release() && port.Send(CmdWriteEnable) && port.Release() && port.Send(0x60) && port.Release();
      break;
    case 4:
      ok = ok && port.Send(CmdWriteEnable) && port.Release() && port.Send(0x62);
      // The flash stays selected during the 2500 ms erase and is released before the 900 ms
      // settling time, 3.4 s in all. A failed send skips both waits.
      if (ok) clock_.SleepMs(Kind4EraseMs);
      ok = ok && port.Release();
      if (ok) clock_.SleepMs(Kind4SettleMs);
      break;
    default:
      ok = ok && port.Send(CmdWriteEnable) && port.Release() && port.Send(0x60) && port.Release();
      break;
  }
  ok = ok && burner_.SF_CMDread_Status(index);
  // Kept out of the && chain so that flash mode is switched off even after a failed step.
  bool off = port.Mode(false);
  return ok && off ? 1 : 0;
}

// Type 6 sends the low byte of value and type 7 receives; other types trigger nothing but still
// wait and read the register. Chip select is left as it is, so the caller has to manage it.
int FlashBurner::SFDataTrg(int type, int value) {
  int index = binding_.DeviceIndex();
  if (type == 6) {
    burner_.ProcWriteToASIC(index, RegSendByte, static_cast<uint8_t>(value));
    burner_.ProcWriteToASIC(index, RegTrigger, TriggerSend);
  } else if (type == 7) {
    burner_.ProcWriteToASIC(index, RegReceivedByte, 0);
    burner_.ProcWriteToASIC(index, RegTrigger, TriggerReceive);
  }
  burner_.SF_WaitReady(index);
  uint8_t received = 0;
  burner_.ProcReadFromASIC(index, RegReceivedByte, &received);
  return received;
}

int FlashBurner::EraseWriteVerify(const uint8_t* image) {
  ChipErase();

  uint8_t block[FlashBlockSize];
  // The block calls leave the high-bank flag set once a walk passes 0x10000, so each walk clears
  // it before starting again at 0. The erase is judged by these 127 samples of 8 bytes, not by
  // ChipErase's result.
  binding_.SetHighBank(false);
  for (uint32_t at = 0; at < SampleEnd; at += SampleStep) {
    if (!binding_.ReadFlashBlock(at, block)) return BurnNotErased;
    for (uint8_t b : block) {
      if (b != 0xFF) return BurnNotErased;
    }
  }

  auto failedAt = [](uint32_t at) { return at == 0 ? BurnVerifyFailedAtZero : BurnVerifyFailed; };
  static const uint8_t erased[FlashBlockSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  binding_.SetHighBank(false);
  for (uint32_t at = 0; at < WriteEnd; at += FlashBlockSize) {
    // Erased flash already reads 0xFF, so such blocks need no write. The last block handled starts
    // at 0x1FFF0.
    if (std::memcmp(image + at, erased, FlashBlockSize) == 0) continue;
    // A failed write shares the result codes of a failed comparison.
    if (!binding_.WriteFlashBlock(at, image + at)) return failedAt(at);
  }

  binding_.SetHighBank(false);
  // Compares samples only, one block in each 0x400 bytes; a difference between them goes
  // unnoticed.
  for (uint32_t at = 0; at < SampleEnd; at += SampleStep) {
    if (!binding_.ReadFlashBlock(at, block) || std::memcmp(block, image + at, FlashBlockSize) != 0) {
      return failedAt(at);
    }
  }
  return 0;
}

int FlashBurner::BurnerFlashbyDrel(const uint8_t* image) {
  if (!image) return BurnNoSignature;
  // Tested before the signature, which such an image would also fail, so that the caller gets 0
  // and not -1. All image checks come before the camera is touched.
  if (image[0] == 0xFF && image[1] == 0xFF) return BurnEmptyImage;
  if (std::memcmp(image, ImageSignature, sizeof ImageSignature) != 0) return BurnNoSignature;

  int index = binding_.DeviceIndex();
  if (!OpenDriver(false)) return BurnProtectOffFailed;
  BurnSession session(binding_, burner_, index);

  uint8_t chipId = 0;
  // If this read fails, the id kept from an earlier call decides the branch below.
  if (binding_.ReadFromASIC(ChipIdRegister, &chipId)) binding_.SetLastChipId(chipId);
  int chip = binding_.LastChipId();
  if (chip == 117 || chip == 131 || chip == 146) {
    for (uint16_t reg : {uint16_t{0x1006}, uint16_t{0x1007}}) {
      uint8_t ignored = 0;
      burner_.ProcReadFromASIC(index, reg, &ignored);
      burner_.ProcWriteToASIC(index, reg, 0xFF);
    }
  }

  if (!SwitchWriteProtect(false)) return BurnProtectOffFailed;
  if (int failed = EraseWriteVerify(image); failed != 0) {
    // Leave the camera protected again; the failure is what the caller learns.
    SwitchWriteProtect(true);
    return failed;
  }
  // BurnProtectOnFailed means that the image was written and its samples matched, but protection
  // could not be switched on again.
  if (!SwitchWriteProtect(true)) return BurnProtectOnFailed;
  return BurnDone;
}

const char* FlashBurner::GetCodeVersion() {
  int index = binding_.DeviceIndex();
  if (burner_.Initialize_DriverInterface(index, OpenDelayMs) <= 0) {
    Trace("Camera Init Failed!");
    return nullptr;
  }
  BurnSession session(binding_, burner_, index);
  uint8_t chipId = 0;
  if (!burner_.ProcReadFromASIC(index, ChipIdRegister, &chipId)) return nullptr;
  binding_.SetLastChipId(chipId);
  const VersionSource* source = nullptr;
  for (const auto& s : VersionSources) {
    if (s.chipId == chipId) source = &s;
  }
  if (!source) return nullptr;

  bool longD = IsLongVersionChip(chipId);
  uint8_t a[VersionPiece], b[VersionPiece], c[VersionPiece], d[VersionLongD];
  size_t dLength = longD ? VersionLongD : VersionShortD;
  if (!burner_.ReqToDriver(index, ReqReadFlash, source->a, a, sizeof a) ||
      !burner_.ReqToDriver(index, ReqReadFlash, source->b, b, sizeof b) ||
      !burner_.ReqToDriver(index, ReqReadFlash, source->c, c, sizeof c) ||
      !burner_.ReqToDriver(index, ReqReadFlash, source->d, d, dLength)) {
    return nullptr;
  }
  // Clears the previous text, which also supplies the gaps between pieces and the terminator at
  // index 38.
  std::memset(version_, 0, sizeof version_);
  if (longD) {
    // Four pieces without gaps: a at 0, d at 10, b at 18, c at 28, ending at 38.
    std::memcpy(version_, a, VersionPiece);
    std::memcpy(version_ + 10, d, VersionLongD);
    std::memcpy(version_ + 18, b, VersionPiece);
    std::memcpy(version_ + 28, c, VersionPiece);
  } else {
    // The pieces start at 0, 7, 19 and 31 with two zero bytes between them, so a reader that stops
    // at the first zero sees only d. Just 7 bytes of c fit into the 38.
    std::memcpy(version_, d, VersionShortD);
    std::memcpy(version_ + 7, b, VersionPiece);
    std::memcpy(version_ + 19, a, VersionPiece);
    std::memcpy(version_ + 31, c, 7);
  }
  return version_;
}

}  // namespace flashlib
