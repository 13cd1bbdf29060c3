/*
 * Checks how DeviceBinding picks a camera and then reaches its chip's registers and flash. Tests
 * add simulated cameras to a SimDeviceList, bind and call the binding; the list logs transfers in
 * traffic and fails chosen ones through failWhen, while a SimFlashChip on the same directory
 * prepares or checks what the chip holds. Binding causes traffic too, so tests that compare exact
 * transfers clear the log after it. The last tests run the serial number and id readers over a
 * bound camera.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "SimDevices.h"
#include "TestImages.h"
#include "flashlib/DeviceBinding.h"
#include "flashlib/SerialIds.h"
#include "platform/capture/SimFlashChip.h"
#include "support/TempDir.h"

using namespace flashlib;
using platform::capture::SimFlashChip;
using Bytes = std::vector<uint8_t>;

namespace {

// Members are built in declaration order, so devices must stay above binding, which takes it in
// its constructor.
class BindingFixture : public ::testing::Test {
 protected:
  // A camera with a chip (id 0x32) at the end of the list, path as given.
  std::string AddCamera(const std::string& path, bool withChip = true) {
    // The current list size numbers the directory, so a second camera gets cam1 and does not share
    // chip state with cam0.
    std::string dir = temp.file("cam" + std::to_string(devices.devices.size()));
    std::filesystem::create_directory(dir);
    if (withChip) SimFlashChip(dir).Reset(0x32, "jedec-ef");
    devices.devices.push_back({"Document Camera", path, withChip ? dir : ""});
    return dir;
  }

  TempDir temp;
  SimDeviceList devices;
  DeviceBinding binding{devices};
};

const std::string PathA = "\\\\?\\usb#vid_0c45&pid_6366&mi_00#7&1a2b&0&0000#{65e8773d}";

}  // namespace

// A register read takes two transfers: a SET naming the register, low address byte first, then a
// GET with the value at index 2. For 0x101F the SET starts with 1F 10.
TEST_F(BindingFixture, ChipIdIsAsicRegisterReadThroughControlOne) {
  AddCamera(PathA);
  ASSERT_EQ(binding.BindByPathLowered("VID_0C45"), 0);
  devices.traffic.clear();
  int chipId = 0;
  ASSERT_TRUE(binding.GetChipIDValue(&chipId));
  EXPECT_EQ(chipId, 0x32);
  ASSERT_EQ(devices.traffic.size(), 2u);
  EXPECT_TRUE(devices.traffic[0].set);
  EXPECT_EQ(devices.traffic[0].selector, 1);
  EXPECT_EQ(devices.traffic[0].unit, SimDeviceList::UnitId);
  EXPECT_EQ(devices.traffic[0].data, (Bytes{0x1F, 0x10, 0x00, 0xFF}));
  EXPECT_FALSE(devices.traffic[1].set);
  EXPECT_EQ(devices.traffic[1].data[2], 0x32);
}

// A flash request holds the low address byte, the high one, a flag byte and eight data bytes, 11
// in all. The flag byte is the length 8 plus 0x80 for a read and 0x10 for the high bank, giving
// 0x88, 0x98, 0x08 and 0x18. Two address bytes reach 64 KB, so 0x11234 goes out as 34 12 with the
// bank flag.
TEST_F(BindingFixture, FlashReadsAndWritesThroughControlThree) {
  std::string dir = AddCamera(PathA);
  SimFlashChip chip(dir);
  const uint8_t low[8] = {1, 2, 3, 4, 5, 6, 7, 8}, high[8] = {9, 10, 11, 12, 13, 14, 15, 16};
  chip.WriteFlash(0x1234, low, 8);
  chip.WriteFlash(0x11234, high, 8);
  ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);
  devices.traffic.clear();

  uint8_t data[8] = {};
  ASSERT_TRUE(binding.ReadDataFromFlash(0x12, 0x34, data));
  ASSERT_EQ(devices.traffic.size(), 2u);
  EXPECT_EQ(Bytes(devices.traffic[0].data.begin(), devices.traffic[0].data.begin() + 3), (Bytes{0x34, 0x12, 0x88}));
  EXPECT_EQ(devices.traffic[0].data.size(), 11u);
  EXPECT_EQ(Bytes(devices.traffic[1].data.begin() + 3, devices.traffic[1].data.end()), Bytes(low, low + 8));
  EXPECT_EQ(Bytes(data, data + 8), Bytes(low, low + 8));

  binding.SetHighBank(true);
  ASSERT_TRUE(binding.ReadDataFromFlash(0x12, 0x34, data));
  EXPECT_EQ(devices.Sets(3).back()[2], 0x98);
  EXPECT_EQ(Bytes(data, data + 8), Bytes(high, high + 8));

  chip.SetFlashStatus(0);  // a fresh chip is protected
  const uint8_t erased[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  chip.WriteFlash(0x2000, erased, 8);
  chip.WriteFlash(0x12000, erased, 8);

  const uint8_t out[8] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
  binding.SetHighBank(false);
  ASSERT_TRUE(binding.WriteDataToFlash(0x20, 0x00, out));
  EXPECT_EQ(devices.Sets(3).back(), (Bytes{0x00, 0x20, 0x08, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7}));
  binding.SetHighBank(true);
  ASSERT_TRUE(binding.WriteDataToFlash(0x20, 0x00, out));
  EXPECT_EQ(devices.Sets(3).back()[2], 0x18);
  uint8_t back[8] = {};
  chip.ReadFlash(0x2000, back, 8);
  EXPECT_EQ(Bytes(back, back + 8), Bytes(out, out + 8));
  chip.ReadFlash(0x12000, back, 8);
  EXPECT_EQ(Bytes(back, back + 8), Bytes(out, out + 8));
}

// The index is the position in the full list, not among the matches, so the fourth camera gives 3.
// A later bind that finds nothing returns 1, drops the earlier binding and puts the index back to
// 0.
TEST_F(BindingFixture, PathFilterIsLowerCasedAndIndexCountsEveryDeviceBefore) {
  AddCamera("\\\\?\\usb#vid_046d&pid_0825#1");
  AddCamera("\\\\?\\usb#vid_1bcf&pid_2c99#2");
  AddCamera("\\\\?\\usb#vid_0c45&pid_6366#3", false);  // matches, but no chip answers
  AddCamera("\\\\?\\usb#vid_0c45&pid_6366#4");
  ASSERT_EQ(binding.BindByPathLowered("VID_0C45"), 0);
  EXPECT_TRUE(binding.Bound());
  EXPECT_EQ(binding.DeviceIndex(), 3);
  EXPECT_EQ(binding.NodeId(), SimDeviceList::UnitId);
  EXPECT_EQ(binding.BindByPathLowered("vid_9999"), 1);
  EXPECT_FALSE(binding.Bound());
  EXPECT_EQ(binding.DeviceIndex(), 0);
}

TEST_F(BindingFixture, CameraWithoutTheUnitIsTriedOnNodesOneAndTwo) {
  AddCamera(PathA, false);
  EXPECT_EQ(binding.BindByPathLowered("vid_0c45"), 1);
  std::vector<int> units;
  // Taking just the SETs on control 1 leaves one entry for a unit tried, without the GETs.
  for (const auto& call : devices.traffic) {
    if (call.set && call.selector == 1) units.push_back(call.unit);
  }
  EXPECT_EQ(units, (std::vector<int>{1, 2}));
  EXPECT_FALSE(binding.Bound());
}

// An empty filter is traced but not refused: the bind goes on and takes camera 0.
TEST_F(BindingFixture, EmptyFilterMatchesTheFirstCameraWithATrace) {
  AddCamera(PathA);
  testing::internal::CaptureStdout();
  EXPECT_EQ(binding.BindByPathLowered(""), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("string length is less than 0"), std::string::npos);
  EXPECT_EQ(binding.DeviceIndex(), 0);
}

TEST_F(BindingFixture, EnumerationFailuresAreTraced) {
  // Both failures return 1 and differ in their trace: the first call meets an empty list, the
  // second an injected -EIO.
  testing::internal::CaptureStdout();
  EXPECT_EQ(binding.BindByPathLowered("vid"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "There are no VideoInputDevice devices available");
  devices.enumerateError = -EIO;
  testing::internal::CaptureStdout();
  EXPECT_EQ(binding.BindFirst(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No devices found in the device list.");
}

TEST_F(BindingFixture, BindFirstTakesTheFirstCameraWhoseChipAnswers) {
  AddCamera("\\\\?\\usb#vid_046d&pid_0825#1", false);
  AddCamera(PathA);
  EXPECT_EQ(binding.BindFirst(), 0);
  EXPECT_EQ(binding.DeviceIndex(), 1);
}

// Unlike BindByPathLowered, BindByPath compares the filter as given and accepts a camera without a
// chip. A second successful call moves the binding to the new camera.
TEST_F(BindingFixture, BindByPathIsCaseSensitiveAndNeedsNoChip) {
  AddCamera("\\\\?\\usb#vid_046d&pid_0825#1", false);
  AddCamera(PathA);
  EXPECT_EQ(binding.BindByPath("VID_046D"), 1);
  EXPECT_FALSE(binding.Bound());
  EXPECT_EQ(binding.BindByPath("vid_046d"), 0);
  EXPECT_TRUE(binding.Bound());
  EXPECT_EQ(binding.DeviceIndex(), 0);
  EXPECT_EQ(binding.BindByPath("vid_0c45"), 0);
  EXPECT_EQ(binding.DeviceIndex(), 1);
}

TEST_F(BindingFixture, NothingBoundGivesFailures) {
  int value = 0;
  uint8_t byte = 0, data[8] = {};
  EXPECT_EQ(binding.ReadFromRegister(0, &value), -ENODEV);
  EXPECT_EQ(binding.WriteToRegister(1, 2, 0x1000, 0, 0), -ENODEV);
  EXPECT_FALSE(binding.ReadFromASIC(0x101F, &byte));
  EXPECT_FALSE(binding.ReadDataFromFlash(0, 0, data));
  EXPECT_FALSE(binding.WriteDataToFlash(0, 0, data));
  EXPECT_EQ(binding.GetNodeID(), 0);
}

TEST_F(BindingFixture, RegisterPropertySetsReadAndWriteRegisters) {
  AddCamera(PathA);
  ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);
  int value = 0;
  EXPECT_EQ(binding.WriteToRegister(1, 0x5A, 0x2000, 0, 0), 0);
  // ReadFromRegister takes no address, so its result depends on the write before it, which passed
  // 0x5A with address 0x2000.
  EXPECT_EQ(binding.ReadFromRegister(0, &value), 0);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(binding.WriteToRegister(7, 1, 0x2000, 0, 0), -ENOTSUP);  // neither set knows it
  EXPECT_EQ(binding.ReadFromRegister(7, &value), -ENOTSUP);
}

TEST_F(BindingFixture, AsicReadFallsBackToTheRegisterSets) {
  AddCamera(PathA);
  ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);
  // Set after the bind, which needs the chip to answer. With control 1 refusing SETs, 0x32 has to
  // arrive through the register sets.
  devices.failWhen = [](const XuCall& call) { return call.set && call.selector == 1; };
  uint8_t chipId = 0;
  ASSERT_TRUE(binding.ReadFromASIC(0x101F, &chipId));
  EXPECT_EQ(chipId, 0x32);
}

TEST_F(BindingFixture, SerialNumberAndIdsFromTheFlash) {
  std::string dir = AddCamera(PathA);
  auto image = SignedImage(0x1000);
  ASSERT_TRUE(SetSerialNumInImage(image.data(), 0x10C0, u"SN0012345", 9));
  ASSERT_TRUE(SetPidVidInImage(image.data(), u"0C45B00A"));
  SimFlashChip(dir).WriteFlash(0, image.data(), image.size());
  ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);

  int address = 0, ids = 0;
  ASSERT_EQ(GetSerialNumAddr(binding, nullptr, &address, 1), 1);
  EXPECT_EQ(address, 0x10C0);
  char text[SerialTextSize] = {};
  ASSERT_EQ(GetSerialNumber(binding, nullptr, address, text, 1), 1);
  EXPECT_STREQ(text, "SN0012345");
  ASSERT_EQ(GetPIDVID(binding, &ids, 1, nullptr), 1);
  // The stored bytes 0C 45 B0 0A are read as a little-endian number, so the first one ends up
  // lowest.
  EXPECT_EQ(static_cast<uint32_t>(ids), 0x0AB0450Cu);
  EXPECT_FALSE(binding.HighBank());
}

TEST_F(BindingFixture, DescriptorAcrossTheBankIsReadWithTheHighBankFlag) {
  std::string dir = AddCamera(PathA);
  auto image = SignedImage(0xFF50);  // descriptor at 0x10010
  ASSERT_TRUE(SetSerialNumInImage(image.data(), 0xFFF8, u"ABCDEFGHIJKL", 12));  // crosses 0x10000
  SimFlashChip(dir).WriteFlash(0, image.data(), image.size());
  ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);
  devices.traffic.clear();
  char text[SerialTextSize] = {};
  ASSERT_EQ(GetSerialNumber(binding, nullptr, 0xFFF8, text, 1), 1);
  EXPECT_STREQ(text, "ABCDEFGHIJKL");
  auto sets = devices.Sets(3);
  // Twelve characters take 2 + 24 = 26 bytes, hence four reads of eight. The first covers 0xFFF8
  // to 0xFFFF; the second starts at 0x10000, sent as 00 00 with flag 0x98. The bank must be off
  // again afterwards, or later reads of low addresses would go to the upper half.
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0], (Bytes{0xF8, 0xFF, 0x88, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(sets[1].begin(), sets[1].begin() + 3), (Bytes{0x00, 0x00, 0x98}));
  EXPECT_FALSE(binding.HighBank());
}

TEST_F(BindingFixture, FailedFlashReadFailsInsteadOfComputingFromZeros) {
  std::string dir = AddCamera(PathA);
  ASSERT_EQ(binding.BindByPathLowered("vid_0c45"), 0);
  devices.failWhen = [](const XuCall& call) { return call.selector == 3; };
  // Starting at -1 tells an untouched output from one computed from a zeroed buffer, where a base
  // of 0 would give address 0xC0.
  int address = -1, ids = -1;
  char text[SerialTextSize] = {};
  EXPECT_EQ(GetSerialNumAddr(binding, nullptr, &address, 1), 0);
  EXPECT_EQ(address, -1);
  EXPECT_EQ(GetSerialNumber(binding, nullptr, 0x10C0, text, 1), 0);
  EXPECT_EQ(GetPIDVID(binding, &ids, 1, nullptr), 0);
  // Reads succeed again from here, so the next failures come from the content: erased bytes make
  // the base 0xFFFFFFFF.
  devices.failWhen = nullptr;
  // An erased flash gives a base outside the image.
  EXPECT_EQ(GetSerialNumAddr(binding, nullptr, &address, 1), 0);
  EXPECT_EQ(GetPIDVID(binding, &ids, 1, nullptr), 0);
}
