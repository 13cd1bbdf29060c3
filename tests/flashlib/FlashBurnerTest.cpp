/*
 * Runs flash identification, erase, write protection, burning and version reading against a
 * simulated chip. Many tests make one transfer or flash range fail, then check the result code,
 * the flash and status as the chip holds them, and whether the burner closed the camera.
 * DeviceBinding and BurnerApLib work on the same simulated device list, so a failWhen hook affects
 * both, and a recording clock replaces real waits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include "SimDevices.h"
#include "TestImages.h"
#include "flashlib/BurnerApLib.h"
#include "flashlib/DeviceBinding.h"
#include "flashlib/FlashBurner.h"
#include "flashlib/SerialFlashPort.h"
#include "platform/capture/SimFlashChip.h"
#include "support/TempDir.h"

using namespace flashlib;
using platform::capture::SimFlashChip;
using Lines = std::vector<std::string>;

namespace {

// Notes the waits and returns at once, so tests run fast and can compare exact delays. One clock
// serves both burner and flashBurner.
class RecordingClock : public WaitClock {
 public:
  void SleepMs(int ms) override { waits.push_back(ms); }
  std::vector<int> waits;
};

class BurnerFixture : public ::testing::Test {
 protected:
  // One camera with a chip of this id and flash part, bound.
  void Camera(uint8_t chipId, const std::string& part = "jedec-ef") {
    // Some tests call this once per case: create_directories accepts the existing directory, and
    // Reset and the new list replace the previous chip. A failing ASSERT ends just this helper,
    // not the test.
    dir = temp.file("cam");
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chip().Reset(chipId, part), 0);
    devices.devices = {{"Document Camera", "\\\\?\\usb#vid_0c45&pid_6366#1", dir}};
    ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);
  }
  // Chip state lives in the directory, so a new object per call still sees what the device
  // transfers changed.
  SimFlashChip chip() { return SimFlashChip(dir); }
  std::vector<uint8_t> Flash() {
    std::vector<uint8_t> flash(SimFlashChip::FlashSize);
    chip().ReadFlash(0, flash.data(), flash.size());
    return flash;
  }
  uint8_t Status() {
    uint8_t status = 0;
    chip().FlashStatus(&status);
    return status;
  }
  int CountCommands(const std::string& opcode) {
    int n = 0;
    for (const auto& line : chip().CommandLog()) n += line.rfind(opcode, 0) == 0;
    return n;
  }

  TempDir temp;
  std::string dir;
  SimDeviceList devices;
  RecordingClock clock;
  DeviceBinding binding{devices};
  BurnerApLib burner{devices, clock};
  FlashBurner flashBurner{binding, burner, clock};
};

// Three status bits, 0x04, 0x08 and 0x10: all set while the flash is protected, all clear once
// protection is off.
constexpr uint8_t Protected = 0x1C;

}  // namespace

TEST_F(BurnerFixture, IdentifyDecidesEveryFlashKind) {
  struct Case {
    const char* part;
    int kind;
  };
  const Case cases[] = {
      {"jedec-c2", 1},     {"jedec-20", 2},     {"jedec-ef", 7},     {"jedec-9d", 8},        {"jedec-7f-9d", 8},
      {"jedec-37", 10},    {"jedec-1f", 5},     {"jedec-c8", 0},     {"jedec-8c-20", 255},   {"jedec-00-20", 0},
      {"id15-1f", 4},      {"status-d7-1c", 6}, {"status-d7-0c", 6}, {"id90-bf", 3},         {"id90-ef", 7},
      {"id90-c2", 1},      {"idab-05", 2},      {"idab-10", 2},      {"idab-9d", 8},         {"silent", 0},
  };
  Camera(0x32);
  for (const auto& c : cases) {
    ASSERT_EQ(chip().Reset(0x32, c.part), 0);
    ASSERT_EQ(burner.Initialize_DriverInterface(0, 100), DriverOpened);
    // The result is 1 even for the silent part, so it tells that the transfers worked, not that a
    // known flash was found. FlashKind carries that answer.
    EXPECT_EQ(flashBurner.SFIdentify(), 1) << c.part;
    EXPECT_EQ(flashBurner.FlashKind(), c.kind) << c.part;
    // Starts at 9 so that a failed register read cannot pass for the expected 0.
    uint8_t mode = 9, cmd = 0, clocks = 0;
    chip().ReadRegister(0x1080, &mode);
    chip().ReadRegister(0x1087, &cmd);
    chip().ReadRegister(0x1092, &clocks);
    EXPECT_EQ(mode, 0) << c.part;
    EXPECT_EQ(cmd, c.kind == 6 ? 0xD7 : 0x05) << c.part;
    EXPECT_EQ(clocks, c.kind == 6 ? 0x80 : 0x01) << c.part;
  }
}

TEST_F(BurnerFixture, IdentifyWritesTheWholeSetUpWhenOneWriteFails) {
  Camera(0x32, "jedec-ef");
  ASSERT_EQ(burner.Initialize_DriverInterface(0, 100), DriverOpened);
  // Switching serial-flash mode off is lost.
  devices.failWhen = [](const XuCall& c) {
    // Register 0x1080, low byte first, then the value 0. The last byte is 0 for this write, where
    // a register read sends 0xFF.
    return c.set && c.selector == 1 && c.data == std::vector<uint8_t>{0x80, 0x10, 0x00, 0x00};
  };
  EXPECT_EQ(flashBurner.SFIdentify(), 0);
  devices.failWhen = nullptr;
  EXPECT_EQ(flashBurner.FlashKind(), 7);
  struct Expected {
    uint16_t reg;
    uint8_t value;
  };
  // Although the result is 0, these registers must all be set: stopping at the lost write would
  // leave later commands running with old values.
  for (const Expected& e : {Expected{0x108D, 7}, Expected{0x108E, 7}, Expected{0x108F, 7}, Expected{0x1087, 0x05},
                            Expected{0x1088, 0x03}, Expected{0x1092, 0x01}}) {
    uint8_t value = 0;
    chip().ReadRegister(e.reg, &value);
    EXPECT_EQ(value, e.value) << std::hex << e.reg;
  }
}

TEST_F(BurnerFixture, ChipEraseSendsEachKindsSequence) {
  const Lines busyPolls = {"05", "05", "05", "05"};  // three busy, then ready
  struct Case {
    const char* part;
    Lines erase;
  };
  const Case cases[] = {
      {"jedec-ef", {"06", "C7"}},
      {"jedec-20", {"06", "C7"}},
      {"jedec-c2", {"06", "60"}},
      {"jedec-8c-20", {"06", "60"}},
      {"id90-bf", {"50", "01 00", "06", "60"}},
      {"id15-1f", {"06", "62"}},
  };
  Camera(0x32);
  for (const auto& c : cases) {
    ASSERT_EQ(chip().Reset(0x32, c.part), 0);
    if (std::string(c.part) != "id90-bf") chip().SetFlashStatus(0);  // that part unprotects itself
    const uint8_t data[4] = {1, 2, 3, 4};
    // Gives the erase something to remove; a flash already full of 0xFF would pass without one.
    chip().WriteFlash(0x4000, data, 4);
    ASSERT_EQ(burner.Initialize_DriverInterface(0, 100), DriverOpened);
    flashBurner.SFIdentify();
    // ChipErase identifies the flash again before it erases, so the length of one identification
    // tells how many log lines to skip.
    size_t identify = chip().CommandLog().size();
    chip().ClearCommandLog();
    clock.waits.clear();

    EXPECT_EQ(flashBurner.ChipErase(), 1) << c.part;
    Lines log = chip().CommandLog();
    ASSERT_GE(log.size(), identify) << c.part;
    Lines expected = c.erase;
    expected.insert(expected.end(), busyPolls.begin(), busyPolls.end());
    EXPECT_EQ(Lines(log.begin() + static_cast<long>(identify), log.end()), expected) << c.part;
    EXPECT_EQ(Flash(), std::vector<uint8_t>(SimFlashChip::FlashSize, 0xFF)) << c.part;
    // Four polls with a 1 ms wait after each busy answer make three waits. Kind 4 has two longer
    // ones before its first poll.
    std::vector<int> waits = {1, 1, 1};
    if (flashBurner.FlashKind() == 4) waits.insert(waits.begin(), {Kind4EraseMs, Kind4SettleMs});
    EXPECT_EQ(clock.waits, waits) << c.part;
  }
}

TEST_F(BurnerFixture, DataTriggerSendsAndReceivesSingleBytes) {
  Camera(0x32, "jedec-ef");
  ASSERT_EQ(burner.Initialize_DriverInterface(0, 100), DriverOpened);
  SerialFlashPort port(burner, 0);
  // Serial-flash mode must be on and the chip select at 0 before the first byte. Then 6 sends a
  // byte and 7 returns a received one, so 9F is answered by EF and 30.
  port.Mode(true);
  burner.ProcWriteToASIC(0, RegChipSelect, 0);
  flashBurner.SFDataTrg(6, 0x9F);
  EXPECT_EQ(flashBurner.SFDataTrg(7, 0), 0xEF);
  EXPECT_EQ(flashBurner.SFDataTrg(7, 0), 0x30);
  port.Release();
  EXPECT_EQ(chip().CommandLog().back(), "9F");
}

TEST_F(BurnerFixture, ImagesThatAreNotBurnedCauseNoTraffic) {
  Camera(0x32);
  devices.traffic.clear();
  // An image of 0xFF has no signature either, so BurnEmptyImage shows that emptiness is checked
  // first. Both refusals must come before any transfer.
  std::vector<uint8_t> empty(ImageSize, 0xFF);
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(empty.data()), BurnEmptyImage);
  auto unsigned_ = SignedImage();
  unsigned_[3] = 0x44;
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(unsigned_.data()), BurnNoSignature);
  EXPECT_TRUE(devices.traffic.empty());
}

TEST_F(BurnerFixture, NoDeviceIsReported) {
  auto image = SignedImage();
  testing::internal::CaptureStdout();
  // With no camera added, the burn stops at switching protection off, its first step that needs a
  // device, and returns that step's code.
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), BurnProtectOffFailed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Device!");
}

TEST_F(BurnerFixture, SignedEmptyImageBurnsOnlyItsFirstBlock) {
  Camera(0x32);
  std::vector<uint8_t> image(ImageSize, 0xFF);
  // The signature makes the image pass the first checks. Blocks of 0xFF already match the erased
  // flash and are skipped, so a single 02 command is sent and the flash still equals the whole
  // image.
  std::memcpy(image.data(), ImageSignature, 4);
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), BurnDone);
  EXPECT_EQ(CountCommands("02 "), 1);
  EXPECT_EQ(Flash(), image);
  EXPECT_EQ(Status() & Protected, Protected);
  EXPECT_FALSE(burner.IsOpen(0));
  EXPECT_FALSE(binding.HighBank());
}

TEST_F(BurnerFixture, FullImageIsBurnedButItsLastEightBytes) {
  Camera(0x32);
  auto image = FullImage();
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), BurnDone);
  auto flash = Flash();
  // The burn leaves the last eight bytes out and still reports BurnDone, so the comparison stops
  // short and the tail must stay erased.
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 8, flash.begin()));
  EXPECT_EQ(std::vector<uint8_t>(flash.end() - 8, flash.end()), std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(Status() & Protected, Protected);
  EXPECT_FALSE(burner.IsOpen(0));
}

TEST_F(BurnerFixture, VerificationFailuresKeepTheCameraProtected) {
  struct Case {
    const char* name;
    uint32_t stuckBegin, stuckEnd;
    int code;
  };
  // The code depends on where the first difference lies, with offset 0 having its own. Either way
  // protection must return and the camera be closed.
  const Case cases[] = {
      {"difference at 0", 0, 8, BurnVerifyFailedAtZero},
      {"first difference at 0x400", 0x400, 0x408, BurnVerifyFailed},
  };
  for (const auto& c : cases) {
    Camera(0x32);
    chip().SetStuckRange(c.stuckBegin, c.stuckEnd);
    auto image = FullImage();
    EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), c.code) << c.name;
    EXPECT_EQ(Status() & Protected, Protected) << c.name;
    EXPECT_FALSE(burner.IsOpen(0)) << c.name;
    auto flash = Flash();
    EXPECT_EQ(std::vector<uint8_t>(flash.end() - 8, flash.end()), std::vector<uint8_t>(8, 0xFF)) << c.name;
  }
}

TEST_F(BurnerFixture, FailedTransfersFailTheBurn) {
  // Control 3 SET for a read (flag 0x80) or a write at an address.
  auto flashSet = [](const XuCall& call, uint32_t at, bool read) {
    // Splits the address as a request does: 0xC00 is sent as 00 0C, and from 0x10000 on the bank
    // flag 0x10 must be set too.
    return call.set && call.selector == 3 && call.data[0] == (at & 0xFF) && call.data[1] == ((at >> 8) & 0xFF) &&
           ((call.data[2] & 0x10) != 0) == (at >= 0x10000) && ((call.data[2] & 0x80) != 0) == read;
  };
  struct Case {
    const char* name;
    std::function<bool(const XuCall&)> fail;
    int code;
  };
  // Counts reads at 0xC00, which the erase check reads first and the verification second. Failing
  // the second one hits the verification, so the loop must reset the count before each burn.
  int reads = 0;
  const Case cases[] = {
      {"read in the erase check", [&](const XuCall& c) { return flashSet(c, 0x800, true); }, BurnNotErased},
      {"write at 0", [&](const XuCall& c) { return flashSet(c, 0, false); }, BurnVerifyFailedAtZero},
      {"write at 0x1000", [&](const XuCall& c) { return flashSet(c, 0x1000, false); }, BurnVerifyFailed},
      {"read in the verification",
       [&](const XuCall& c) { return flashSet(c, 0xC00, true) && ++reads == 2; }, BurnVerifyFailed},
  };
  for (const auto& c : cases) {
    Camera(0x32);
    reads = 0;
    devices.failWhen = c.fail;
    auto image = FullImage();
    EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), c.code) << c.name;
    devices.failWhen = nullptr;
    EXPECT_EQ(Status() & Protected, Protected) << c.name;
    EXPECT_FALSE(burner.IsOpen(0)) << c.name;
  }
}

TEST_F(BurnerFixture, FlashThatStaysWrittenFailsTheEraseCheck) {
  Camera(0x32);
  auto image = FullImage();
  chip().WriteFlash(0, image.data(), image.size());
  // The erase command never reaches the flash.
  devices.failWhen = [](const XuCall& c) {
    // The byte C7 for the flash goes through register 0x1082. Losing it leaves the old image in
    // place, which the erase check must notice before anything is written.
    return c.set && c.selector == 1 && c.data[0] == 0x82 && c.data[1] == 0x10 && c.data[2] == 0xC7;
  };
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), BurnNotErased);
  devices.failWhen = nullptr;
  EXPECT_EQ(Status() & Protected, Protected);
}

TEST_F(BurnerFixture, ProtectionThatCannotBeSwitchedOffStopsTheBurn) {
  Camera(0x32);
  auto image = FullImage();
  // Status writes never reach the flash.
  devices.failWhen = [](const XuCall& c) {
    return c.set && c.selector == 1 && c.data[0] == 0x82 && c.data[1] == 0x10 && c.data[2] == 0x01;
  };
  EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), BurnProtectOffFailed);
  devices.failWhen = nullptr;
  // The burn must stop before it writes, so the flash is still as Reset left it.
  EXPECT_EQ(Flash(), std::vector<uint8_t>(SimFlashChip::FlashSize, 0xFF));
  EXPECT_FALSE(burner.IsOpen(0));
}

TEST_F(BurnerFixture, WriteProtectByteIsReadWhereTheChipKeepsIt) {
  struct Case {
    uint8_t chipId;
    uint32_t address;
    const char* trace;
  };
  // The chip id, in decimal here (50 is 0x32), decides the address. The mark 0x5A stands at that
  // address alone, so a read from elsewhere would not print 5a.
  const Case cases[] = {
      {22, 0x5834, "Get Write Protect from 0x5834 = 5a"},  {50, 0xC034, "Get Write Protect from 0xC034 = 5a"},
      {117, 0xC034, "Get Write Protect from 0xC034 = 5a"}, {118, 0xC034, "Get Write Protect from 0xC034 = 5a"},
      {51, 0x000F, "Get Write Protect from 0x000f = 5a"},  {99, 0x8034, "Get Write Protect from 0x8034 = 5a"},
  };
  for (const auto& c : cases) {
    Camera(c.chipId);
    const uint8_t mark = 0x5A;
    chip().WriteFlash(c.address, &mark, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(flashBurner.DisableFlashWriteProtect(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
    EXPECT_EQ(Status() & Protected, 0);
    // Disabling leaves the camera open for the work that follows, so this test closes it itself at
    // the end.
    EXPECT_TRUE(burner.IsOpen(0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(flashBurner.EnableFlashWriteProtect(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Status() & Protected, Protected);
    burner.UnInitialize_DriverInterface(0);
  }
}

TEST_F(BurnerFixture, WriteProtectNeedsTheChipId) {
  Camera(0x32);
  // The burner opens the camera before the chip stops answering.
  ASSERT_EQ(burner.Initialize_DriverInterface(0, 100), DriverOpened);
  // Both ways to the chip id have to be cut: this hook fails register 0x101F on control 1, and
  // registerSets = false takes away the fallback.
  devices.failWhen = [](const XuCall& c) { return c.set && c.selector == 1 && c.data[0] == 0x1F; };
  devices.registerSets = false;
  testing::internal::CaptureStdout();
  EXPECT_EQ(flashBurner.DisableFlashWriteProtect(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetChipIDValue Failed!");
  EXPECT_FALSE(burner.IsOpen(0));
}

TEST_F(BurnerFixture, ChipsWithIdRegistersGetThemCleared) {
  for (uint8_t chipId : {uint8_t{117}, uint8_t{131}, uint8_t{146}, uint8_t{50}}) {
    Camera(chipId);
    // Marks other than 0xFF make the clearing visible. Chip 50 is the counter-case and must keep
    // them.
    chip().WriteRegister(0x1006, 0x12);
    chip().WriteRegister(0x1007, 0x34);
    auto image = SignedImage();
    testing::internal::CaptureStdout();
    EXPECT_EQ(flashBurner.BurnerFlashbyDrel(image.data()), BurnDone);
    testing::internal::GetCapturedStdout();
    uint8_t r6 = 0, r7 = 0;
    chip().ReadRegister(0x1006, &r6);
    chip().ReadRegister(0x1007, &r7);
    bool cleared = chipId != 50;
    EXPECT_EQ(r6, cleared ? 0xFF : 0x12) << int{chipId};
    EXPECT_EQ(r7, cleared ? 0xFF : 0x34) << int{chipId};
  }
}

TEST_F(BurnerFixture, CodeVersionIsAssembledFromTheChipsPieces) {
  auto put = [this](uint32_t at, const char* text) {
    chip().WriteFlash(at, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
  };
  Camera(50);
  put(0x0FD0, "ABCDEFGHIJ");
  put(0x0FDA, "KLMNOPQRST");
  put(0x0FE4, "UVWXYZ0123");
  put(0x0153, "v1.23");
  const char* version = flashBurner.GetCodeVersion();
  ASSERT_NE(version, nullptr);
  // The pieces are not in flash order: 0x0153 padded to 7 bytes, 0x0FDA and 0x0FD0 padded to 12
  // each, then 7 of the 10 characters at 0x0FE4, 38 in all. The zeros inside would end a string
  // comparison early, hence memcmp, which also covers the final terminator.
  const char expected[VersionTextSize + 1] = "v1.23\0\0KLMNOPQRST\0\0ABCDEFGHIJ\0\0UVWXYZ0";
  EXPECT_EQ(std::memcmp(version, expected, sizeof expected), 0);
  EXPECT_FALSE(burner.IsOpen(0));

  Camera(131);
  put(0x2000, "ABCDEFGHIJ");
  put(0x200A, "12345678");
  put(0x2012, "KLMNOPQRST");
  put(0x201C, "UVWXYZ0123");
  version = flashBurner.GetCodeVersion();
  ASSERT_NE(version, nullptr);
  // For this chip the pieces follow flash order without padding: 10 + 8 + 10 + 10 = 38 characters.
  EXPECT_STREQ(version, "ABCDEFGHIJ12345678KLMNOPQRSTUVWXYZ0123");

  // Null has two causes here: chip 99 is present but yields no version, while an empty device list
  // fails at opening and is traced.
  Camera(99);
  EXPECT_EQ(flashBurner.GetCodeVersion(), nullptr);

  devices.devices.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(flashBurner.GetCodeVersion(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Camera Init Failed!");
}
