#pragma once
// The controller chip of a simulated camera, as its vendor extension unit
// shows it: chip registers (chip id at 0x101F, the serial-flash interface at
// 0x1080-0x1093) and an emulated 128 KB serial flash behind them.
//
// The state lives in files under "<cameraDir>/chip" and every call takes an
// flock on it, so several processes (a test and the program it runs, the
// presenter and a service tool) see one chip. A camera folder without chip
// state gets a fresh chip on first use: default chip id and flash part, the
// flash erased and write-protected. A camera folder that does not exist
// gives -ENODEV.
//
// Extension-unit controls:
//  1 (4 bytes): SET [lo hi value mode]: mode 0xFF selects register hi:lo for
//    the next GET, mode 0x00 writes value into it. GET gives [lo hi value FF].
//  3 (11 bytes): SET [lo hi ctl d0..d7]: ctl bits 0-3 the byte count (8),
//    bit 4 address bit 16, bit 7 set for a read: selects the 8 bytes for the
//    next GET; clear: programs d0..d7 (the chip sends write enable and a page
//    program to the flash, as its command log shows). GET gives [lo hi ctl
//    and the 8 flash bytes].
// Serial-flash interface: 0x1080 mode (1 on), 0x1091 chip select (0 selects,
// 1 releases and completes the command), 0x1082 byte to send, 0x1081 trigger
// (1 sends 0x1082, 2 receives one byte into 0x1083; reads back 0 when done).
// The flash honours write enable (06), write disable (04), enable write status
// (50), write status (01), status read (05), chip erase (C7, 60, 62) and the
// identification reads of its part (9F, 15, D7, 90, AB); erase and program
// are ignored while block protection (status bits 2-4) is set.
//
// All calls give 0 or a negative errno-style code. Any thread, any process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::capture {

// A serial-flash part: what it answers to the identification commands.
struct SimFlashPart {
  const char* name;
  std::vector<uint8_t> jedecId;    // 9F
  std::vector<uint8_t> id15;       // 15
  std::vector<uint8_t> statusD7;   // D7
  std::vector<uint8_t> id90;       // 90 00 00 00
  std::vector<uint8_t> signatureAB;  // AB 00 00 00
};

// The parts a simulated camera can carry; unanswered commands read 0xFF.
const std::vector<SimFlashPart>& SimFlashParts();

class SimFlashChip {
 public:
  static constexpr size_t FlashSize = 0x20000;
  static constexpr size_t RegisterCount = 0x10000;
  static constexpr uint16_t ChipIdRegister = 0x101F;
  static constexpr uint8_t DefaultChipId = 0x32;
  static constexpr const char* DefaultPart = "jedec-ef";
  // Status reads that still show the flash busy after a chip erase.
  static constexpr int EraseBusyReads = 3;

  explicit SimFlashChip(std::string cameraDir);

  int XuSet(uint8_t selector, const uint8_t* data, size_t len);
  int XuGet(uint8_t selector, uint8_t* data, size_t len);

  // The vendor register property set (40-byte block: command at 20, 1 read
  // or 2 write; register address at 24; value at 28, little endian).
  // Property 0 write selects the register, property 1 write also stores the
  // value's low byte in it; a read gives the selected register's value.
  // -ENOTSUP for other properties, -EINVAL for a malformed block.
  int RegisterPropertySet(int propertyId, const uint8_t* block, size_t len);
  int RegisterPropertyGet(int propertyId, uint8_t* block, size_t len);

  // Set-up and inspection for tools and tests.
  // A fresh chip: the given id and flash part, the flash erased and
  // protected, an empty command log. -EINVAL for an unknown part.
  int Reset(uint8_t chipId, const std::string& partName);
  int ReadFlash(uint32_t address, uint8_t* data, size_t len);
  int WriteFlash(uint32_t address, const uint8_t* data, size_t len);  // raw, no protection
  int ReadRegister(uint16_t address, uint8_t* value);
  int WriteRegister(uint16_t address, uint8_t value);
  int FlashStatus(uint8_t* status);
  int SetFlashStatus(uint8_t status);
  // Programming in [begin, end) has no effect from now on, as on a worn block.
  int SetStuckRange(uint32_t begin, uint32_t end);
  // Every command the flash received, one line each: the bytes sent, in hex
  // ("06", "01 00", "02 00 04 00 ...").
  std::vector<std::string> CommandLog();
  int ClearCommandLog();

 private:
  std::string dir_;
};

}  // namespace platform::capture
