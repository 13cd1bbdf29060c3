// The parts of the V4L2 backend that need no device: device paths from a
// sysfs-like folder, extension units in descriptor blobs, the control map
// and the exposure unit conversion.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/capture/V4l2Controls.h"
#include "platform/capture/V4l2Sysfs.h"
#include "platform/capture/SimChip.h"
#include "support/TempDir.h"

using namespace platform::capture;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, because an ofstream makes the file but not the folders above
// it, and would write nothing without them.
void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A sysfs-like tree: class/video4linux/<node> linking to a device folder.
class SysfsTree {
 public:
  // A USB camera node: devices/pci0000:00/usb1/<usbName>/<usbName>:1.<iface>.
  void AddUsbNode(const std::string& node, const std::string& usbName, const std::string& vid,
                  const std::string& pid, const std::string& iface, const std::string& name) {
    // The vendor and product files sit in the USB device folder, one level above the interface
    // folder that the node's link points to. A path builder therefore has to climb from the link's
    // target to its parent to find them.
    fs::path usb = root() / "devices/pci0000:00/0000:00:14.0/usb1" / usbName;
    WriteFile(usb / "idVendor", vid + "\n");
    WriteFile(usb / "idProduct", pid + "\n");
    fs::path intf = usb / (usbName + ":1." + iface);
    // Attribute values end with a newline, as in a real sysfs, so the expected paths match only if
    // the reader strips it.
    WriteFile(intf / "bInterfaceNumber", iface + "\n");
    LinkNode(node, intf, name);
  }
  // Writes no vendor, product or interface file, so the path can only be built from the device
  // folder's own name.
  void AddPlatformNode(const std::string& node, const std::string& devName, const std::string& name) {
    fs::path dev = root() / "devices/platform" / devName;
    fs::create_directories(dev);
    LinkNode(node, dev, name);
  }
  void AddNodeWithoutDevice(const std::string& node) {
    fs::create_directories(root() / "class/video4linux" / node);
  }
  std::string Root() const { return dir_.path(); }

 private:
  fs::path root() const { return fs::path(dir_.path()); }
  // The link is called "device" for each node. Names such as 1-2 or vivid.0 therefore come only
  // from resolving it. The class folder must exist before the link can be made in it.
  void LinkNode(const std::string& node, const fs::path& dev, const std::string& name) {
    fs::path cls = root() / "class/video4linux" / node;
    fs::create_directories(cls);
    fs::create_directory_symlink(dev, cls / "device");
    WriteFile(cls / "name", name + "\n");
  }
  TempDir dir_;
};

}  // namespace

TEST(CaptureSysfs, DevicePathsAreBuiltFromSysfs) {
  SysfsTree tree;
  tree.AddUsbNode("video0", "1-2", "0C45", "B00A", "00", "Document Camera: Doc");
  tree.AddUsbNode("video2", "3-1.4", "1bcf", "2284", "02", "Second");
  tree.AddPlatformNode("video10", "vivid.0", "vivid");
  tree.AddNodeWithoutDevice("video11");

  // A USB path joins vendor and product in lower case, the interface number, the port name and the
  // node. 0C45 and B00A, interface 00, port 1-2 and video0 give
  // usb#vid_0c45&pid_b00a&mi_00#1-2#video0. A node with no device link has no path at all.
  struct Case {
    const char* node;
    std::optional<std::string> path;
  } cases[] = {
      {"video0", "usb#vid_0c45&pid_b00a&mi_00#1-2#video0"},
      {"video2", "usb#vid_1bcf&pid_2284&mi_02#3-1.4#video2"},
      {"video10", "platform#vivid.0#video10"},
      {"video11", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildDevicePath(tree.Root(), c.node), c.path) << c.node;
  }
  EXPECT_EQ(ReadNodeName(tree.Root(), "video0"), "Document Camera: Doc");
  // Numeric order, so video10 follows video2.
  EXPECT_EQ(ListVideoNodes(tree.Root()),
            (std::vector<std::string>{"video0", "video2", "video10", "video11"}));
}

TEST(CaptureSysfs, ExtensionUnitIsFoundInTheVideoControlInterface) {
  const auto guid = GuidToDescriptorBytes(SimChipUnitGuid);
  // Descriptors lie end to end, each starting with its own length and type: 18 bytes of device
  // descriptor, then 9 of configuration. The walk steps by those lengths, so each length byte must
  // match the bytes that follow.
  std::vector<uint8_t> blob = {18, 1, 0, 2, 0xEF, 2, 1, 64, 0x45, 0x0C, 0x11, 0x11, 0, 1, 1, 2, 0, 1,
                               9, 2, 100, 0, 2, 1, 0, 0x80, 250};
  // Video streaming interface first, holding 20+ bytes with subtype 6 that
  // must not be taken for an extension unit.
  std::vector<uint8_t> vs = {9, 4, 1, 0, 1, 0x0E, 0x02, 0, 0};
  // A decoy with the same GUID as the real unit and 9 where the unit has its id. A search that
  // ignored the interface subclass would return 9 instead of 4.
  std::vector<uint8_t> vsFormat = {27, 0x24, 0x06, 9};
  vsFormat.insert(vsFormat.end(), guid.begin(), guid.end());
  // Pads 4 + 16 bytes to the 27 that the length byte promises, so the walk lands on the control
  // interface next.
  vsFormat.resize(27, 0);
  std::vector<uint8_t> vc = {9, 4, 0, 0, 1, 0x0E, 0x01, 0, 0};
  // 26 is 4 header bytes, 16 of GUID and the 6 added below. The fourth byte is the unit id that
  // the search returns.
  std::vector<uint8_t> xu = {26, 0x24, 0x06, 4};
  xu.insert(xu.end(), guid.begin(), guid.end());
  xu.insert(xu.end(), {8, 1, 3, 1, 0x0F, 0});
  for (auto* part : {&vs, &vsFormat, &vc, &xu}) blob.insert(blob.end(), part->begin(), part->end());

  EXPECT_EQ(FindExtensionUnitInDescriptors(blob.data(), blob.size(), SimChipUnitGuid), 4);
  EXPECT_EQ(FindExtensionUnitInDescriptors(blob.data(), blob.size(), MEDIASUBTYPE_MJPG), -1);
  // Cut inside the unit: the walk stops without reading past the end.
  EXPECT_EQ(FindExtensionUnitInDescriptors(blob.data(), blob.size() - 3, SimChipUnitGuid), -1);
  // A length of zero would never move the walk forward, so it has to end there instead of looping.
  const uint8_t zeroLength[] = {0, 0x24, 0x06, 4};
  EXPECT_EQ(FindExtensionUnitInDescriptors(zeroLength, sizeof zeroLength, SimChipUnitGuid), -1);
}

TEST(CaptureControls, PropertyNumbersMapToV4l2Controls) {
  struct Case {
    // Chooses between two separate numberings: property 0 is brightness in one and unmapped in the
    // other.
    bool procAmp;
    long property;
    std::optional<ControlId> id;
    uint32_t cid;
    // Zero for a control that is expected to have no automatic switch.
    uint32_t autoCid;
  } cases[] = {
      {true, 0, ControlId::Brightness, V4L2_CID_BRIGHTNESS, 0},
      {true, 1, ControlId::Contrast, V4L2_CID_CONTRAST, 0},
      {true, 3, ControlId::Saturation, V4L2_CID_SATURATION, 0},
      {true, 8, ControlId::BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
      {true, 2, std::nullopt, 0, 0},
      {false, 4, ControlId::Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
      {false, 6, ControlId::Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
      {false, 0, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    auto id = c.procAmp ? ControlFromVideoProcAmp(c.property) : ControlFromCameraControl(c.property);
    ASSERT_EQ(id, c.id) << c.property;
    // An unmapped property has no id to look up, so its zero cids are not compared.
    if (!id) continue;
    EXPECT_EQ(MapV4l2Control(*id).cid, c.cid) << c.property;
    EXPECT_EQ(MapV4l2Control(*id).autoCid, c.autoCid) << c.property;
  }
}

// The units are 10000 * 2^n, rounded to the nearest and held between 1 and INT32_MAX. For -5 that
// is 312.5, so 313; for -14 it is 0.61, so 1; for 18 it is 2621440000, which does not fit in 32
// bits. LONG_MIN and LONG_MAX check that the range is limited before the power is taken.
TEST(CaptureControls, ExposureConvertsBetweenLog2SecondsAnd100usUnits) {
  struct ToV4l2 {
    long log2s;
    int32_t units;
  } to[] = {
      {0, 10000}, {-1, 5000}, {-5, 313}, {-13, 1}, {-14, 1}, {-60, 1},
      {LONG_MIN, 1}, {3, 80000}, {17, 1310720000}, {18, INT32_MAX}, {LONG_MAX, INT32_MAX},
  };
  for (const auto& c : to) EXPECT_EQ(ExposureLog2ToV4l2(c.log2s), c.units) << c.log2s;

  // The way back rounds log2(units / 10000): 300 gives -5.06, so -5. Zero and negative units have
  // no logarithm and give -14, one below the -13 of a single unit. The upper end stops at 17, the
  // last exponent that fits the other direction.
  struct FromV4l2 {
    int64_t units;
    long log2s;
  } from[] = {
      {10000, 0}, {313, -5}, {300, -5}, {156, -6}, {1, -13}, {0, -14}, {-7, -14},
      {80000, 3}, {INT64_MAX, 17},
  };
  for (const auto& c : from) EXPECT_EQ(ExposureV4l2ToLog2(c.units), c.log2s) << c.units;
  // Every value of the usual camera range survives the round trip.
  for (long v = -13; v <= 3; ++v) EXPECT_EQ(ExposureV4l2ToLog2(ExposureLog2ToV4l2(v)), v) << v;
}
