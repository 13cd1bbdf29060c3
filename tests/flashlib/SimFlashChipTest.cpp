/*
 * Checks the simulated flash chip through its registers, its extension-unit requests and direct
 * access to the flash contents. Chip state belongs to the folder and not to the object, so objects
 * and processes opened on one path share it. A status write or an erase sent by register needs a
 * write enable command first, and programming has no effect until the protection bits are cleared.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/capture/SimFlashChip.h"
#include "support/TempDir.h"

using platform::capture::SimFlashChip;

namespace {

// Drives the serial-flash interface registers as the controller's firmware does.
class FlashCommands {
 public:
  explicit FlashCommands(SimFlashChip& chip) : chip_(chip) { chip_.WriteRegister(0x1080, 1); }
  // 0x1091 goes back to 1 only after the last byte, which keeps {0x01, 0x00} one command instead
  // of two.
  void Run(std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      chip_.WriteRegister(0x1091, 0);
      chip_.WriteRegister(0x1082, b);
      chip_.WriteRegister(0x1081, 1);
    }
    chip_.WriteRegister(0x1091, 1);
  }
  // Sends 0x05 (read status), then fetches the answer byte into 0x1083. Each call also uses up one
  // of the busy reads that follow an erase.
  uint8_t Status() {
    chip_.WriteRegister(0x1091, 0);
    chip_.WriteRegister(0x1082, 0x05);
    chip_.WriteRegister(0x1081, 1);
    chip_.WriteRegister(0x1081, 2);
    uint8_t status = 0;
    chip_.ReadRegister(0x1083, &status);
    chip_.WriteRegister(0x1091, 1);
    return status;
  }

 private:
  SimFlashChip& chip_;
};

std::vector<uint8_t> ReadAt(SimFlashChip& chip, uint32_t address, size_t len) {
  std::vector<uint8_t> bytes(len);
  chip.ReadFlash(address, bytes.data(), len);
  return bytes;
}

// Address bit 16 travels as 0x10 in the third byte, beside the count of 8: 0x10100 becomes 00 01
// 18. The data must not exceed 8 bytes, or the copy overruns the request. A protected chip still
// returns 0, so callers have to read back.
void ProgramAt(SimFlashChip& chip, uint32_t address, std::vector<uint8_t> data) {
  uint8_t request[11] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                         static_cast<uint8_t>(0x08 | ((address >> 12) & 0x10))};
  std::copy(data.begin(), data.end(), request + 3);
  ASSERT_EQ(chip.XuSet(3, request, sizeof request), 0);
}

}  // namespace

TEST(SimFlashChip, FreshChipIsErasedProtectedAndAnswersItsId) {
  TempDir temp;
  SimFlashChip chip(temp.path());
  EXPECT_EQ(ReadAt(chip, 0, 16), std::vector<uint8_t>(16, 0xFF));
  uint8_t id = 0;
  chip.ReadRegister(0x101F, &id);
  EXPECT_EQ(id, SimFlashChip::DefaultChipId);
  FlashCommands flash(chip);
  EXPECT_EQ(flash.Status() & 0x1C, 0x1C);
}

TEST(SimFlashChip, ProtectionAndWriteEnableGuardEraseAndProgram) {
  TempDir temp;
  SimFlashChip chip(temp.path());
  FlashCommands flash(chip);
  ProgramAt(chip, 0x100, {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ReadAt(chip, 0x100, 8), std::vector<uint8_t>(8, 0xFF));  // protected

  flash.Run({0x01, 0x00});  // write status without write enable: refused
  EXPECT_EQ(flash.Status() & 0x1C, 0x1C);
  flash.Run({0x06});
  flash.Run({0x01, 0x00});
  EXPECT_EQ(flash.Status() & 0x1C, 0);

  ProgramAt(chip, 0x100, {0x0F, 0xF0, 0x00, 0xFF, 1, 2, 3, 4});
  // Programming ANDs with what is there: 0x0F and 0xF3 leave 0x03.
  ProgramAt(chip, 0x100, {0xF3, 0xFF, 0xFF, 0x3C, 0xFF, 0xFF, 0xFF, 0xFF});  // only clears bits
  EXPECT_EQ(ReadAt(chip, 0x100, 8), (std::vector<uint8_t>{0x03, 0xF0, 0x00, 0x3C, 1, 2, 3, 4}));
  ProgramAt(chip, 0x10100, {9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(ReadAt(chip, 0x10100, 8), std::vector<uint8_t>(8, 9));

  flash.Run({0xC7});  // no write enable: ignored
  EXPECT_EQ(ReadAt(chip, 0x100, 1)[0], 0x03);
  flash.Run({0x06});
  flash.Run({0x60});
  for (int i = 0; i < SimFlashChip::EraseBusyReads; ++i) EXPECT_EQ(flash.Status() & 1, 1);
  EXPECT_EQ(flash.Status() & 1, 0);
  EXPECT_EQ(ReadAt(chip, 0x100, 8), std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(ReadAt(chip, 0x10100, 8), std::vector<uint8_t>(8, 0xFF));

  auto log = chip.CommandLog();
  ASSERT_GE(log.size(), 4u);
  // The request sends its own write enable before the program command, and both are logged
  // although protection blocked the write.
  EXPECT_EQ(log[0], "06");
  EXPECT_EQ(log[1], "02 00 01 00 00 00 00 00 00 00 00 00");
}

TEST(SimFlashChip, MalformedRequestsAreRefused) {
  TempDir temp;
  SimFlashChip chip(temp.path());
  uint8_t data[11] = {};
  EXPECT_EQ(chip.XuSet(1, data, 3), -EINVAL);
  EXPECT_EQ(chip.XuSet(3, data, 11), -EINVAL);  // byte count 0
  EXPECT_EQ(chip.XuSet(2, data, 4), -EINVAL);
  uint8_t pastEnd[11] = {0xF9, 0xFF, 0x98};  // 0x1FFF9 + 8 runs off the flash
  EXPECT_EQ(chip.XuSet(3, pastEnd, 11), -EINVAL);
  EXPECT_EQ(chip.Reset(1, "no such part"), -EINVAL);
  SimFlashChip gone(temp.file("removed camera"));
  EXPECT_EQ(gone.XuGet(1, data, 4), -ENODEV);
  EXPECT_FALSE(std::filesystem::exists(temp.file("removed camera")));
}

TEST(SimFlashChip, AnotherProcessSeesTheSameChip) {
  TempDir temp;
  SimFlashChip chip(temp.path());
  chip.Reset(0x77, "jedec-c2");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports by exit code, and _exit skips the destructor of its copied TempDir.
  if (child == 0) {
    SimFlashChip other(temp.path());
    uint8_t id = 0;
    other.ReadRegister(0x101F, &id);
    // Writing back the id it read proves sharing in both directions.
    const uint8_t mark[4] = {0xDE, 0xAD, id, 0x01};
    _exit(other.WriteFlash(0x40, mark, 4) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAt(chip, 0x40, 4), (std::vector<uint8_t>{0xDE, 0xAD, 0x77, 0x01}));
}
