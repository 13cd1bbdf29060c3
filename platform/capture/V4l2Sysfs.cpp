/*
 * Turns a video node's sysfs folder into a name, a device path and, from its USB descriptors, an
 * extension unit id. Path building resolves the node's device link, climbs to the USB device if
 * there is one and joins its attributes; descriptor parsing works on bytes the caller has read.
 * Missing attributes and links come back as empty results or defaults.
 */
#include "platform/capture/V4l2Sysfs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::capture {

namespace fs = std::filesystem;

namespace {

// Sysfs attributes end in a newline. Left in place it would make "1a2b" five characters long, and
// IsHex4 would refuse it.
std::optional<std::string> ReadAttr(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsHex4(const std::string& s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// The node's device folder with its links resolved.
std::optional<fs::path> DeviceFolder(const std::string& sysfsRoot, const std::string& node) {
  std::error_code ec;
  fs::path link = fs::path(sysfsRoot) / "class" / "video4linux" / node / "device";
  fs::path dev = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  return dev;
}

// Walks up from the interface folder to the USB device (the folder with
// idVendor and idProduct); a few levels at most.
std::optional<fs::path> FindUsbDevice(const std::string& sysfsRoot, fs::path dev) {
  // Resolved like dev, so that the comparison still stops the walk when the root is reached
  // through a link.
  fs::path root = fs::weakly_canonical(fs::path(sysfsRoot));
  for (int depth = 0; depth < 4 && dev.has_relative_path() && dev != root; ++depth) {
    std::error_code ec;
    if (fs::exists(dev / "idVendor", ec) && fs::exists(dev / "idProduct", ec)) return dev;
    dev = dev.parent_path();
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> ListVideoNodes(const std::string& sysfsRoot) {
  std::vector<std::pair<long, std::string>> nodes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "video4linux", ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
    std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        digits.size() > 6)
      continue;
    nodes.emplace_back(std::stol(digits), name);
  }
  // Sorts by number first, so video2 comes before video10, which sorting by name would reverse.
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> out;
  for (auto& n : nodes) out.push_back(n.second);
  return out;
}

std::optional<std::string> ReadNodeName(const std::string& sysfsRoot, const std::string& node) {
  auto name = ReadAttr(fs::path(sysfsRoot) / "class" / "video4linux" / node / "name");
  if (!name || name->empty()) return std::nullopt;
  return name;
}

std::string UsbDeviceFolder(const std::string& sysfsRoot, const std::string& node) {
  auto dev = DeviceFolder(sysfsRoot, node);
  if (!dev) return {};
  auto usb = FindUsbDevice(sysfsRoot, *dev);
  return usb ? usb->string() : std::string();
}

// With example ids 1a2b and 3c4d, interface 00 and USB folder 1-2, node video0 gives
// usb#vid_1a2b&pid_3c4d&mi_00#1-2#video0. The node name at the end keeps two nodes of one
// interface apart.
std::optional<std::string> BuildDevicePath(const std::string& sysfsRoot, const std::string& node) {
  auto dev = DeviceFolder(sysfsRoot, node);
  if (!dev) return std::nullopt;
  auto usb = FindUsbDevice(sysfsRoot, *dev);
  if (usb) {
    std::string vid = Lower(ReadAttr(*usb / "idVendor").value_or(""));
    std::string pid = Lower(ReadAttr(*usb / "idProduct").value_or(""));
    if (IsHex4(vid) && IsHex4(pid)) {
      std::string mi = Lower(ReadAttr(*dev / "bInterfaceNumber").value_or("00"));
      if (mi.size() != 2 || !std::isxdigit(static_cast<unsigned char>(mi[0])) ||
          !std::isxdigit(static_cast<unsigned char>(mi[1])))
        mi = "00";
      return "usb#vid_" + vid + "&pid_" + pid + "&mi_" + mi + "#" +
             Lower(usb->filename().string()) + "#" + Lower(node);
    }
  }
  // Not a USB camera: name its bus so that the path never reads as USB.
  std::error_code ec;
  fs::path subsystem = fs::canonical(*dev / "subsystem", ec);
  std::string bus = ec ? std::string("platform") : Lower(subsystem.filename().string());
  // A device on the USB bus gets here when its ids cannot be read; the other name keeps its path
  // out of the usb form.
  if (bus == "usb") bus = "usbother";
  return bus + "#" + Lower(dev->filename().string()) + "#" + Lower(node);
}

// Descriptors carry no parent links: a unit belongs to the last interface before it, which
// inVideoControl records. Other interface kinds reuse the same subtype numbers, so without the
// flag a foreign descriptor could match.
int FindExtensionUnitInDescriptors(const uint8_t* data, size_t length, const Guid& unitGuid) {
  constexpr uint8_t kInterface = 0x04, kCsInterface = 0x24, kVideoClass = 0x0E,
                    kVideoControl = 0x01, kExtensionUnit = 0x06;
  const auto want = GuidToDescriptorBytes(unitGuid);
  bool inVideoControl = false;
  size_t pos = 0;
  while (pos + 2 <= length) {
    const uint8_t len = data[pos];
    // A length of 0 would stall the walk, and one past the end would read outside the blob.
    if (len < 2 || pos + len > length) break;
    const uint8_t type = data[pos + 1];
    if (type == kInterface && len >= 9) {
      inVideoControl = data[pos + 5] == kVideoClass && data[pos + 6] == kVideoControl;
    } else if (type == kCsInterface && inVideoControl && len >= 20 && data[pos + 2] == kExtensionUnit) {
      // The GUID fills bytes 4 to 19, hence the minimum of 20 above; byte 3 is the unit id.
      if (std::equal(want.begin(), want.end(), data + pos + 4)) return data[pos + 3];
    }
    pos += len;
  }
  return -1;
}

}  // namespace platform::capture
