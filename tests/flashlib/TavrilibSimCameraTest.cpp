// The exported functions on simulated cameras, through the capture layer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "TestImages.h"
#include "flashlib/Tavrilib.h"
#include "platform/capture/SimFlashChip.h"
#include "support/SimCamFixture.h"

using platform::capture::SimFlashChip;

namespace {

// The helpers open a new SimFlashChip on the camera's folder each time, so a test sees the same
// chip state that the library reaches through the capture layer.
class TavrilibSimCamera : public SimCamFixture {
 protected:
  // A camera with its chip set up; unit -1 gives it no extension unit.
  std::string Camera(const std::string& vid, uint8_t chipId, int unit = 4) {
    auto desc = platform::capture::sim::DefaultDocumentCamera();
    desc.vid = vid;
    desc.xuUnit = unit;
    std::string id = AddCamera(desc);
    EXPECT_EQ(SimFlashChip(CameraDir(id)).Reset(chipId, "jedec-ef"), 0);
    return id;
  }
  std::vector<uint8_t> Flash(const std::string& id) {
    std::vector<uint8_t> flash(SimFlashChip::FlashSize);
    SimFlashChip(CameraDir(id)).ReadFlash(0, flash.data(), flash.size());
    return flash;
  }
};

}  // namespace

// The filter ignores case, as VID_0C45 finds the camera added as 0c45. Binding functions answer 0
// for success, while GetChipIDValue answers 1.
TEST_F(TavrilibSimCamera, PathFilterBindsTheMatchingCamera) {
  Camera("046d", 0x11);
  Camera("0c45", 0x46);
  testing::internal::CaptureStdout();
  ASSERT_EQ(getDeviceEnumExPath("VID_0C45"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NodeId = 4");
  int chipId = 0;
  ASSERT_EQ(GetChipIDValue(&chipId), 1);
  EXPECT_EQ(chipId, 0x46);
  EXPECT_EQ(GetNodeID(), 1);
  // A second call binds the other camera without any release in between.
  EXPECT_EQ(getDeviceEnumEx("vid_046d"), 0);
  ASSERT_EQ(GetChipIDValue(&chipId), 1);
  EXPECT_EQ(chipId, 0x11);
  EXPECT_EQ(getDeviceEnum(), 0L);
}

TEST_F(TavrilibSimCamera, NothingToBind) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(getDeviceEnumExPath("vid_0c45"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "There are no VideoInputDevice devices available");
  int value = 0;
  unsigned char data[8] = {};
  EXPECT_EQ(ReadFromRegister(0, &value), -ENODEV);
  EXPECT_EQ(WriteToRegister(1, 1, 0x2000, 0, 0), -ENODEV);
  // Here 0 means failure: the flash functions answer 1 for success, the register functions 0.
  EXPECT_EQ(ReadDataFromFlash(0, 0, data), 0);
}

TEST_F(TavrilibSimCamera, BurnReachesTheBoundCameraAndItsSerialReadsBack) {
  // The first camera matches the filter but its chip never answers: the
  // burner must still reach the camera that was bound.
  std::string silent = Camera("0c45", 0x32, -1);
  std::string bound = Camera("0c45", 0x32);
  ASSERT_EQ(getDeviceEnumExPath("vid_0c45"), 0);

  auto image = FullImage();
  // Serial number and ids go into the image in memory first, so that the burn carries them to the
  // chip.
  ASSERT_EQ(SetSerialNum(image.data(), 0x10C0, u"ABCDEFGHIJ", 10), 1);
  ASSERT_EQ(SetPIDVID(u"0C45B00A", image.data()), 1);
  char trace[64];
  std::snprintf(trace, sizeof trace, "Get Write Protect from 0xC034 = %x", image[0xC034]);
  testing::internal::CaptureStdout();
  EXPECT_EQ(BurnerFlashbyDrel(image.data()), 1);
  // Off before the erase, on again after the verification.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Get Write Protect from 0xC034 = ff") + trace);
  auto flash = Flash(bound);
  // The last 8 bytes are left out, so the test says nothing about what the burn leaves there.
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 8, flash.begin()));
  EXPECT_EQ(Flash(silent), std::vector<uint8_t>(SimFlashChip::FlashSize, 0xFF));

  int address = 0, ids = 0;
  // With no image given, the values have to come from the bound camera's flash.
  ASSERT_EQ(GetSerialNumAddr(nullptr, &address, 1), 1);
  EXPECT_EQ(address, 0x10C0);
  char serial[TavrilibSerialTextSize] = {};
  ASSERT_EQ(GetSerialNumber(nullptr, address, serial, 1), 1);
  EXPECT_STREQ(serial, "ABCDEFGHIJ");
  ASSERT_EQ(GetPIDVID(&ids, 1, nullptr), 1);
  // The text 0C45B00A is stored as bytes 0C 45 B0 0A, which read as a little-endian number give
  // 0x0AB0450C.
  EXPECT_EQ(static_cast<uint32_t>(ids), 0x0AB0450Cu);
}

TEST_F(TavrilibSimCamera, RegistersThroughThePropertySets) {
  Camera("0c45", 0x32);
  ASSERT_EQ(getDeviceEnumExPath("vid_0c45"), 0);
  int value = 0;
  EXPECT_EQ(WriteToRegister(1, 0x5A, 0x2000, 0, 0), 0);
  // The read is given no address, yet returns the value just written at 0x2000; ReadFromASIC then
  // confirms it by address.
  EXPECT_EQ(ReadFromRegister(0, &value), 0);
  EXPECT_EQ(value, 0x5A);
  unsigned char byte = 0;
  ASSERT_EQ(ReadFromASIC(0x2000, &byte), 1);
  EXPECT_EQ(byte, 0x5A);
}

TEST_F(TavrilibSimCamera, CodeVersionOfTheBoundCamera) {
  std::string id = Camera("0c45", 131);
  SimFlashChip chip(CameraDir(id));
  // The pieces lie end to end, 10 + 8 + 10 + 10 bytes from 0x2000, and must come back as one
  // string of 38 characters.
  const struct {
    uint32_t at;
    const char* text;
  } pieces[] = {{0x2000, "ABCDEFGHIJ"}, {0x200A, "12345678"}, {0x2012, "KLMNOPQRST"}, {0x201C, "UVWXYZ0123"}};
  // strlen leaves out the terminator, so the flash holds no zero byte to end the text.
  for (const auto& p : pieces) chip.WriteFlash(p.at, reinterpret_cast<const uint8_t*>(p.text), std::strlen(p.text));
  ASSERT_EQ(getDeviceEnumExPath("vid_0c45"), 0);
  const char* version = GetCodeVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, "ABCDEFGHIJ12345678KLMNOPQRSTUVWXYZ0123");
}
