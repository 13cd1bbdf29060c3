/*
 * Emulates a camera controller with a serial flash behind it, kept in files under the camera's
 * "chip" folder. Each public call that reaches the chip opens a Session, which locks the folder
 * and loads the state, works on it, and commits the state if it may have changed. Register writes
 * can clock single bytes into a flash command, which runs when chip select is released; the flash
 * control programs a whole block through the same command code. Flash, registers and log are
 * written to their files at once, while ChipState waits for Commit.
 */
#include "platform/capture/SimFlashChip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/types/UniqueFd.h"

namespace platform::capture {

namespace {

constexpr uint8_t SelectorRegister = 1;
constexpr uint8_t SelectorFlash = 3;
constexpr size_t RegisterControlLength = 4;
constexpr size_t FlashControlLength = 11;
constexpr size_t FlashBlock = 8;

constexpr uint16_t RegMode = 0x1080;
constexpr uint16_t RegTrigger = 0x1081;
constexpr uint16_t RegSendByte = 0x1082;
constexpr uint16_t RegReceivedByte = 0x1083;
constexpr uint16_t RegChipSelect = 0x1091;

// Respond adds this bit to a status reply while busyReads is above zero.
constexpr uint8_t StatusBusy = 0x01;
constexpr uint8_t StatusWriteEnabled = 0x02;
constexpr uint8_t StatusBlockProtect = 0x1C;
// The protection bits 0x1C plus bit 0x80: what a status write (01) can change. Busy and write
// enable are out of its reach.
constexpr uint8_t StatusWritableBits = 0x9C;

constexpr uint32_t StateMagic = 0x43534631;  // "1FSC"
constexpr size_t MaxCommandBytes = 16;

// Everything but the flash and the registers, stored whole in state.bin.
struct ChipState {
  // The struct goes to disk as raw bytes, so changing its fields changes the file format. A
  // state.bin shorter than the struct fails Load, and the chip is then made afresh, flash
  // included.
  uint32_t magic;
  // An index into SimFlashParts, so reordering that table would turn existing chips into other
  // parts.
  uint32_t part;
  uint8_t status;
  uint8_t writeStatusEnabled;  // after 50, the next 01 needs no write enable
  uint8_t selected;
  uint8_t flashCtl;
  // How many more status reads will answer busy.
  int32_t busyReads;
  // Goes on counting past MaxCommandBytes while the extra bytes are dropped, so it must be capped
  // before it is used as a length.
  uint32_t commandLength;  // bytes sent in the open command
  uint8_t command[MaxCommandBytes];
  uint32_t received;  // bytes received in the open command
  uint32_t registerSelect;
  // The address the next flash XuGet reads from.
  uint32_t flashSelect;
  // Cells from stuckBegin up to but not including stuckEnd keep their value when programmed.
  uint32_t stuckBegin;
  uint32_t stuckEnd;
};

int PartIndex(const std::string& name) {
  const auto& parts = SimFlashParts();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (name == parts[i].name) return static_cast<int>(i);
  }
  return -1;
}

// Moves all len bytes at offset `at` with pread or pwrite, retrying short
// transfers and interruptions. 0, or a negative errno-style code.
template <typename Byte, typename Transfer>
int TransferAll(int fd, Byte* p, size_t len, off_t at, Transfer transfer) {
  while (len > 0) {
    ssize_t n = transfer(fd, p, len, at);
    if (n < 0 && errno == EINTR) continue;
    // A transfer of 0 bytes means the file ended early; without the -EIO the loop would never
    // finish.
    if (n <= 0) return n < 0 ? -errno : -EIO;
    p += n;
    len -= static_cast<size_t>(n);
    at += n;
  }
  return 0;
}

int ReadAll(int fd, void* data, size_t len, off_t at) {
  return TransferAll(fd, static_cast<uint8_t*>(data), len, at, ::pread);
}

int WriteAll(int fd, const void* data, size_t len, off_t at) {
  return TransferAll(fd, static_cast<const uint8_t*>(data), len, at, ::pwrite);
}

using Fd = platform::UniqueFd;

// One locked visit of the chip: takes the flock, opens the files (creating a
// fresh chip when there is none) and writes the state back on Commit.
class Session {
 public:
  // Callers must test error() before using anything else. The lock lasts as long as the object, so
  // a second Session for the same camera inside the first would wait forever.
  explicit Session(const std::string& cameraDir) : dir_(cameraDir + "/chip") {
    std::string lockPath = dir_ + "/lock";
    lock_ = Fd(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // The chip's folder is made inside an existing camera folder only, so a
    // late call never brings a removed camera back.
    if (lock_.Get() < 0 && errno == ENOENT && mkdir(dir_.c_str(), 0700) == 0) {
      lock_ = Fd(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }
    if (lock_.Get() < 0) {
      // ENOENT is left over when the camera's own folder is missing, which callers see as a device
      // that is gone.
      error_ = errno == ENOENT ? -ENODEV : -errno;
      return;
    }
    while (flock(lock_.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = -errno;
        return;
      }
    }
    // Missing or unusable files give a default chip. This happens under the lock, so two processes
    // cannot both build one.
    if (!Load()) error_ = Initialise(SimFlashChip::DefaultChipId, PartIndex(SimFlashChip::DefaultPart));
  }

  int error() const { return error_; }
  ChipState& state() { return state_; }

  // A fresh chip: files replaced whole, then opened again.
  int Initialise(uint8_t chipId, int part) {
    state_ = ChipState{};
    state_.magic = StateMagic;
    state_.part = static_cast<uint32_t>(part);
    state_.status = StatusBlockProtect;  // shipped cameras keep their flash protected
    // 0xFF is the erased state of flash; programming can then clear bits.
    std::vector<uint8_t> flash(SimFlashChip::FlashSize, 0xFF);
    std::vector<uint8_t> regs(SimFlashChip::RegisterCount, 0);
    regs[SimFlashChip::ChipIdRegister] = chipId;
    // Chip select at 1 means released, in step with selected being 0 in the new state.
    regs[RegChipSelect] = 1;
    std::vector<uint8_t> state(sizeof state_);
    std::memcpy(state.data(), &state_, sizeof state_);
    if (int rc = WriteFile("flash.bin", flash); rc != 0) return rc;
    if (int rc = WriteFile("regs.bin", regs); rc != 0) return rc;
    if (int rc = WriteFile("commands.log", {}); rc != 0) return rc;
    // Written last: if the making of a new chip breaks off earlier, there is no state.bin, and the
    // next visit starts over.
    if (int rc = WriteFile("state.bin", state); rc != 0) return rc;
    // The descriptors opened before still refer to the files the renames replaced, so they are
    // opened again.
    return Load() ? 0 : -EIO;
  }

  // Writes the state back when the visit changed it.
  int Commit() {
    // Covers ChipState alone. The byte comparison works because the fields leave no padding
    // between them. Changes to flash, registers or log are already on disk and stay there even if
    // Commit is not reached.
    if (std::memcmp(&state_, &stored_, sizeof state_) == 0) return 0;
    if (int rc = WriteAll(stateFd_.Get(), &state_, sizeof state_, 0); rc != 0) return rc;
    stored_ = state_;
    return 0;
  }

  int ReadFlash(uint32_t address, uint8_t* data, size_t len) {
    // Testing the address first keeps the subtraction from wrapping, and avoiding address + len
    // keeps a large length from overflowing.
    if (address > SimFlashChip::FlashSize || len > SimFlashChip::FlashSize - address) return -EINVAL;
    return ReadAll(flash_.Get(), data, len, address);
  }
  int WriteFlash(uint32_t address, const uint8_t* data, size_t len) {
    if (address > SimFlashChip::FlashSize || len > SimFlashChip::FlashSize - address) return -EINVAL;
    return WriteAll(flash_.Get(), data, len, address);
  }
  uint8_t Reg(uint16_t address) {
    // A failed read gives 0, as there is no way to report it here.
    uint8_t v = 0;
    ReadAll(regs_.Get(), &v, 1, address);
    return v;
  }
  int SetReg(uint16_t address, uint8_t value) { return WriteAll(regs_.Get(), &value, 1, address); }

  void Log(const uint8_t* bytes, size_t len) {
    std::string line;
    // Room for a space, two digits and the terminator. The bytes 02 00 01 are logged as "02 00
    // 01", one line per command.
    char hex[4];
    for (size_t i = 0; i < len; ++i) {
      std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
      line += hex;
    }
    line += '\n';
    Fd log(open((dir_ + "/commands.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (log.Get() >= 0) {
      ssize_t ignored = write(log.Get(), line.data(), line.size());
      (void)ignored;
    }
  }

  std::string dir() const { return dir_; }

 private:
  bool Load() {
    stateFd_ = Fd(open((dir_ + "/state.bin").c_str(), O_RDWR | O_CLOEXEC));
    flash_ = Fd(open((dir_ + "/flash.bin").c_str(), O_RDWR | O_CLOEXEC));
    regs_ = Fd(open((dir_ + "/regs.bin").c_str(), O_RDWR | O_CLOEXEC));
    if (stateFd_.Get() < 0 || flash_.Get() < 0 || regs_.Get() < 0) return false;
    ChipState s{};
    // The part index is checked here because PartOf uses it without a check.
    if (ReadAll(stateFd_.Get(), &s, sizeof s, 0) != 0 || s.magic != StateMagic || s.part >= SimFlashParts().size()) {
      return false;
    }
    struct stat st {};
    // The exact sizes are what make the bounds checks against FlashSize valid for the file.
    if (fstat(flash_.Get(), &st) != 0 || st.st_size != SimFlashChip::FlashSize) return false;
    if (fstat(regs_.Get(), &st) != 0 || st.st_size != SimFlashChip::RegisterCount) return false;
    // With both copies equal, a visit that only reads has nothing to commit.
    state_ = stored_ = s;
    return true;
  }

  // Replaces a file whole, so a reader in another process never sees half of it.
  int WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    // A fixed temporary name is enough, since the chip's lock admits one writer at a time.
    std::string tmp = path + ".tmp";
    Fd fd(open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.Get() < 0) return -errno;
    if (int rc = WriteAll(fd.Get(), bytes.data(), bytes.size(), 0); rc != 0) return rc;
    if (rename(tmp.c_str(), path.c_str()) != 0) return -errno;
    return 0;
  }

  std::string dir_;
  Fd lock_;  // held (flock) for the whole visit
  Fd stateFd_;
  Fd flash_;
  Fd regs_;
  ChipState state_{};
  ChipState stored_{};  // as state.bin holds it
  int error_ = 0;
};

const SimFlashPart& PartOf(const ChipState& s) { return SimFlashParts()[s.part]; }

// Runs a completed command (chip select released) on the flash.
void Execute(Session& session, const uint8_t* cmd, size_t len) {
  ChipState& s = session.state();
  // Chip select can be taken and released without a byte in between.
  if (len == 0) return;
  bool writeEnabled = (s.status & StatusWriteEnabled) != 0;
  bool isProtected = (s.status & StatusBlockProtect) != 0;
  switch (cmd[0]) {
    case 0x06:
      s.status |= StatusWriteEnabled;
      break;
    case 0x04:
      s.status &= static_cast<uint8_t>(~StatusWriteEnabled);
      break;
    case 0x50:
      s.writeStatusEnabled = 1;
      break;
    case 0x01:
      // Needs write enable (06) or the one-time permission from 50. With status 0x1E, the bytes 01
      // 00 keep 0x02 and clear the protection bits; the line after then drops write enable,
      // leaving 0x00.
      if (len >= 2 && (writeEnabled || s.writeStatusEnabled)) {
        s.status = static_cast<uint8_t>((s.status & ~StatusWritableBits) | (cmd[1] & StatusWritableBits));
      }
      s.status &= static_cast<uint8_t>(~StatusWriteEnabled);
      s.writeStatusEnabled = 0;
      break;
    case 0xC7:
    case 0x60:
    case 0x62:
      // The erase is done at once; busyReads only makes the following status reads look like a
      // flash still at work.
      if (writeEnabled && !isProtected) {
        std::vector<uint8_t> erased(SimFlashChip::FlashSize, 0xFF);
        session.WriteFlash(0, erased.data(), erased.size());
        s.busyReads = SimFlashChip::EraseBusyReads;
      }
      // Write enable is used up even when protection refused the erase, so the next attempt needs
      // another 06.
      s.status &= static_cast<uint8_t>(~StatusWriteEnabled);
      break;
    case 0x02:
      // One opcode, three address bytes and at least one data byte are needed.
      if (len > 4 && writeEnabled && !isProtected) {
        // The address comes high byte first: 02 00 01 F8 programs from 0x0001F8.
        uint32_t address = (uint32_t{cmd[1]} << 16) | (uint32_t{cmd[2]} << 8) | cmd[3];
        // Cuts the data at the end of the flash, and gives 0 for an address beyond it. Callers
        // pass at most 16 bytes, so count is at most 12 and fits in cells.
        size_t count = std::min<size_t>(len - 4, address < SimFlashChip::FlashSize ? SimFlashChip::FlashSize - address : 0);
        uint8_t cells[MaxCommandBytes] = {};
        if (count > 0 && session.ReadFlash(address, cells, count) == 0) {
          for (size_t i = 0; i < count; ++i) {
            uint32_t at = address + static_cast<uint32_t>(i);
            if (at >= s.stuckBegin && at < s.stuckEnd) continue;
            // A cell of 0xF0 programmed with 0x3C becomes 0x30.
            cells[i] &= cmd[4 + i];  // programming only clears bits
          }
          session.WriteFlash(address, cells, count);
        }
      }
      s.status &= static_cast<uint8_t>(~StatusWriteEnabled);
      break;
    default:
      break;
  }
}

// Gives the next reply byte of the open command and moves the reply position on. The caller makes
// sure that at least the opcode has been sent.
uint8_t Respond(ChipState& s) {
  const SimFlashPart& part = PartOf(s);
  uint32_t i = s.received++;
  // Past the end of a reply the answer is 0xFF. A part with an empty list for a command therefore
  // answers 0xFF throughout, as if nothing drove the line.
  auto from = [i](const std::vector<uint8_t>& v) -> uint8_t { return i < v.size() ? v[i] : 0xFF; };
  switch (s.command[0]) {
    case 0x9F:
      return from(part.jedecId);
    case 0x15:
      return from(part.id15);
    case 0xD7:
      return from(part.statusD7);
    case 0x90:
      return from(part.id90);
    case 0xAB:
      return from(part.signatureAB);
    case 0x05: {
      uint8_t status = s.status;
      // Each status read uses up one busy reply, so a host that polls sees the erase finish after
      // a fixed number of reads, whatever the time.
      if (s.busyReads > 0) {
        status |= StatusBusy;
        --s.busyReads;
      }
      return status;
    }
    default:
      return 0xFF;
  }
}

// Stores the register, then acts on the two that drive the flash. With RegMode at 1, a host writes
// 0 to RegChipSelect, puts each byte in RegSendByte and writes 1 to RegTrigger; writing 2 to
// RegTrigger fetches a reply byte into RegReceivedByte. Writing 1 to RegChipSelect ends the
// command and runs it. These steps may be spread over many calls, since the open command lives in
// ChipState, so the caller must Commit.
int WriteChipRegister(Session& session, uint16_t address, uint8_t value) {
  ChipState& s = session.state();
  if (int rc = session.SetReg(address, value); rc != 0) return rc;
  bool flashMode = session.Reg(RegMode) == 1;
  if (address == RegChipSelect) {
    // Another 0 while selected does not restart the open command.
    if (value == 0 && !s.selected) {
      s.selected = 1;
      s.commandLength = 0;
      s.received = 0;
    } else if (value != 0 && s.selected) {
      size_t len = std::min<size_t>(s.commandLength, MaxCommandBytes);
      // Read commands such as 9F are logged as well; Execute ignores them because Respond has
      // already answered.
      session.Log(s.command, len);
      Execute(session, s.command, len);
      s.selected = 0;
    }
  } else if (address == RegTrigger) {
    if (flashMode && s.selected) {
      if (value == 1) {
        if (s.commandLength < MaxCommandBytes) s.command[s.commandLength] = session.Reg(RegSendByte);
        ++s.commandLength;
      } else if (value == 2 && s.commandLength > 0) {
        session.SetReg(RegReceivedByte, Respond(s));
      }
    }
    // The trigger reads back as 0, so a host waiting for it to clear goes on at once.
    session.SetReg(RegTrigger, 0);  // the transfer is done at once
  }
  return 0;
}

// The chip programs 8 bytes as a real controller does: write enable, then a
// page program, both seen by the flash.
void ProgramBlock(Session& session, uint32_t address, const uint8_t* data) {
  // Sent before each block, because the page program uses up write enable. Both commands go
  // straight to Execute, so a command open through the registers keeps its bytes.
  uint8_t wren = 0x06;
  session.Log(&wren, 1);
  Execute(session, &wren, 1);
  // Address 0x101F8 becomes 02 01 01 F8, followed by the 8 data bytes. On a protected flash the
  // command is logged but changes no cell; the caller sees this by reading back.
  uint8_t cmd[4 + FlashBlock] = {0x02, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                                 static_cast<uint8_t>(address)};
  std::memcpy(cmd + 4, data, FlashBlock);
  session.Log(cmd, sizeof cmd);
  Execute(session, cmd, sizeof cmd);
}

}  // namespace

const std::vector<SimFlashPart>& SimFlashParts() {
  static const std::vector<SimFlashPart> parts = {
      {"jedec-c2", {0xC2, 0x20, 0x11}, {}, {}, {}, {}},
      {"jedec-20", {0x20, 0x20, 0x11}, {}, {}, {}, {}},
      {"jedec-ef", {0xEF, 0x30, 0x11}, {}, {}, {}, {}},
      {"jedec-9d", {0x9D, 0x7C, 0x11}, {}, {}, {}, {}},
      {"jedec-7f-9d", {0x7F, 0x9D, 0x7C, 0x11}, {}, {}, {}, {}},
      {"jedec-37", {0x37, 0x30, 0x11}, {}, {}, {}, {}},
      {"jedec-1f", {0x1F, 0x45, 0x01}, {}, {}, {}, {}},
      {"jedec-c8", {0xC8, 0x40, 0x11}, {}, {}, {}, {}},
      {"jedec-8c-20", {0x8C, 0x20, 0x11}, {}, {}, {}, {}},
      {"jedec-00-20", {0x00, 0x20, 0x11}, {}, {}, {}, {}},
      {"id15-1f", {}, {0x1F, 0x65}, {}, {}, {}},
      {"status-d7-1c", {}, {}, {0x9C, 0x1C}, {}, {}},
      {"status-d7-0c", {}, {}, {0x8C, 0x0C}, {}, {}},
      {"id90-bf", {}, {}, {}, {0xBF, 0x49}, {}},
      {"id90-ef", {}, {}, {}, {0xEF, 0x10}, {}},
      {"id90-c2", {}, {}, {}, {0xC2, 0x10}, {}},
      {"idab-05", {}, {}, {}, {}, {0x05, 0x05}},
      {"idab-10", {}, {}, {}, {}, {0x10, 0x10}},
      {"idab-9d", {}, {}, {}, {}, {0x9D, 0x9D}},
      {"silent", {}, {}, {}, {}, {}},
  };
  return parts;
}

SimFlashChip::SimFlashChip(std::string cameraDir) : dir_(std::move(cameraDir)) {}

// The register control holds address low, address high, value and mode: 91 10 00 00 writes 0 to
// register 0x1091, and 91 10 00 FF selects that register for a later XuGet. The flash control
// holds a 3-byte header and 8 data bytes.
int SimFlashChip::XuSet(uint8_t selector, const uint8_t* data, size_t len) {
  if (!data) return -EINVAL;
  Session session(dir_);
  if (session.error()) return session.error();
  ChipState& s = session.state();
  if (selector == SelectorRegister) {
    if (len != RegisterControlLength) return -EINVAL;
    uint16_t address = static_cast<uint16_t>(data[0] | (data[1] << 8));
    if (data[3] == 0xFF) {
      s.registerSelect = address;
    } else if (data[3] == 0x00) {
      if (int rc = WriteChipRegister(session, address, data[2]); rc != 0) return rc;
    } else {
      return -EINVAL;
    }
  } else if (selector == SelectorFlash) {
    // The low four bits of the third byte give the block length, and 8 is the one accepted.
    if (len != FlashControlLength || (data[2] & 0x0F) != FlashBlock) return -EINVAL;
    // Bit 0x10 of the third byte is address bit 16, since 0x10 << 12 is 0x10000. The header F8 01
    // 18 gives 0x101F8.
    uint32_t address = static_cast<uint32_t>(data[0] | (data[1] << 8) | ((data[2] & 0x10) << 12));
    if (address + FlashBlock > FlashSize) return -EINVAL;
    // With bit 0x80 set (98 in place of 18) the call selects the block for reading; without it the
    // data is programmed.
    if (data[2] & 0x80) {
      s.flashSelect = address;
      s.flashCtl = data[2];
    } else {
      ProgramBlock(session, address, data + 3);
    }
  } else {
    return -EINVAL;
  }
  return session.Commit();
}

// Reads what an earlier XuSet selected. The selection is part of the shared chip state, so the
// latest one counts, whichever process made it. Nothing changes here, so there is no Commit.
int SimFlashChip::XuGet(uint8_t selector, uint8_t* data, size_t len) {
  if (!data) return -EINVAL;
  Session session(dir_);
  if (session.error()) return session.error();
  ChipState& s = session.state();
  if (selector == SelectorRegister) {
    if (len != RegisterControlLength) return -EINVAL;
    data[0] = static_cast<uint8_t>(s.registerSelect);
    data[1] = static_cast<uint8_t>(s.registerSelect >> 8);
    data[2] = session.Reg(static_cast<uint16_t>(s.registerSelect));
    data[3] = 0xFF;
    return 0;
  }
  if (selector == SelectorFlash) {
    if (len != FlashControlLength) return -EINVAL;
    data[0] = static_cast<uint8_t>(s.flashSelect);
    data[1] = static_cast<uint8_t>(s.flashSelect >> 8);
    // Hands back the control byte as it was sent, and with it address bit 16, which the two bytes
    // before cannot hold.
    data[2] = s.flashCtl;
    return session.ReadFlash(s.flashSelect, data + 3, FlashBlock);
  }
  return -EINVAL;
}

namespace {

constexpr size_t PropertyBlockSize = 40;
constexpr size_t PropertyCommandAt = 20;
constexpr size_t PropertyAddressAt = 24;
constexpr size_t PropertyValueAt = 28;
constexpr uint32_t PropertyRead = 1;
constexpr uint32_t PropertyWrite = 2;

// Low byte first: 91 10 00 00 gives 0x1091. The caller must have checked that four bytes follow.
uint32_t Get32(const uint8_t* b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

}  // namespace

// Property 0 selects a register; property 1 selects it and writes the low byte of the value
// through WriteChipRegister, so it can drive the flash too.
int SimFlashChip::RegisterPropertySet(int propertyId, const uint8_t* block, size_t len) {
  if (!block || len != PropertyBlockSize || Get32(block, PropertyCommandAt) != PropertyWrite) return -EINVAL;
  if (propertyId != 0 && propertyId != 1) return -ENOTSUP;
  uint32_t address = Get32(block, PropertyAddressAt);
  // Checked at full width, before the cast to 16 bits could fold a large address onto a valid one.
  if (address >= RegisterCount) return -EINVAL;
  Session session(dir_);
  if (session.error()) return session.error();
  session.state().registerSelect = address;
  if (propertyId == 1) {
    if (int rc = WriteChipRegister(session, static_cast<uint16_t>(address), block[PropertyValueAt]); rc != 0) return rc;
  }
  return session.Commit();
}

// Both properties read the register chosen by the last selection; the address in the block is not
// looked at.
int SimFlashChip::RegisterPropertyGet(int propertyId, uint8_t* block, size_t len) {
  if (!block || len != PropertyBlockSize || Get32(block, PropertyCommandAt) != PropertyRead) return -EINVAL;
  if (propertyId != 0 && propertyId != 1) return -ENOTSUP;
  Session session(dir_);
  if (session.error()) return session.error();
  uint8_t value = session.Reg(static_cast<uint16_t>(session.state().registerSelect));
  block[PropertyValueAt] = value;
  // Clears the upper bytes so that the value reads as a 32-bit number, low byte first.
  block[PropertyValueAt + 1] = block[PropertyValueAt + 2] = block[PropertyValueAt + 3] = 0;
  return 0;
}

int SimFlashChip::Reset(uint8_t chipId, const std::string& partName) {
  // Looked up before the Session, so an unknown name leaves the chip as it was.
  int part = PartIndex(partName);
  if (part < 0) return -EINVAL;
  Session session(dir_);
  if (session.error()) return session.error();
  return session.Initialise(chipId, part);
}

// Reads the stored cells directly, without a flash command, a log line or a change of status.
int SimFlashChip::ReadFlash(uint32_t address, uint8_t* data, size_t len) {
  Session session(dir_);
  if (session.error()) return session.error();
  return session.ReadFlash(address, data, len);
}

// Replaces the bytes outright: unlike a page program it can set bits again, and neither protection
// nor the stuck range applies.
int SimFlashChip::WriteFlash(uint32_t address, const uint8_t* data, size_t len) {
  Session session(dir_);
  if (session.error()) return session.error();
  return session.WriteFlash(address, data, len);
}

int SimFlashChip::ReadRegister(uint16_t address, uint8_t* value) {
  Session session(dir_);
  if (session.error()) return session.error();
  *value = session.Reg(address);
  return 0;
}

// Takes the same path as the register control, so writes to chip select and trigger run flash
// commands here as well.
int SimFlashChip::WriteRegister(uint16_t address, uint8_t value) {
  Session session(dir_);
  if (session.error()) return session.error();
  if (int rc = WriteChipRegister(session, address, value); rc != 0) return rc;
  return session.Commit();
}

// Gives the stored byte and uses up no busy reply, unlike a status read (05) over the bus.
int SimFlashChip::FlashStatus(uint8_t* status) {
  Session session(dir_);
  if (session.error()) return session.error();
  *status = session.state().status;
  return 0;
}

// Sets the whole byte, including bits that a status write (01) cannot reach.
int SimFlashChip::SetFlashStatus(uint8_t status) {
  Session session(dir_);
  if (session.error()) return session.error();
  session.state().status = status;
  return session.Commit();
}

// Equal bounds mean no stuck cells. The range affects page programs; an erase still sets those
// cells to 0xFF.
int SimFlashChip::SetStuckRange(uint32_t begin, uint32_t end) {
  Session session(dir_);
  if (session.error()) return session.error();
  session.state().stuckBegin = begin;
  session.state().stuckEnd = end;
  return session.Commit();
}

// Reads under the chip's lock, so no command is logged halfway through. An error gives an empty
// list, just like an empty log.
std::vector<std::string> SimFlashChip::CommandLog() {
  Session session(dir_);
  std::vector<std::string> lines;
  if (session.error()) return lines;
  std::ifstream in(session.dir() + "/commands.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int SimFlashChip::ClearCommandLog() {
  Session session(dir_);
  if (session.error()) return session.error();
  Fd fd(open((session.dir() + "/commands.log").c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600));
  return fd.Get() < 0 ? -errno : 0;
}

}  // namespace platform::capture
