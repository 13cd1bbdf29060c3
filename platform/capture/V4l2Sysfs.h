#pragma once
// What the capture layer reads about a V4L2 node from sysfs: its device
// path, its name and its USB descriptors. Every function takes the sysfs
// root ("/sys" on a running system) so that a fixture folder can stand in.
// Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/CaptureTypes.h"

namespace platform::capture {

constexpr const char* SysfsRoot = "/sys";

// The video nodes ("video0", "video2", ...) under class/video4linux, in
// ascending number order, so two listings of the same devices agree.
std::vector<std::string> ListVideoNodes(const std::string& sysfsRoot);

// Device path of a node. For a USB device:
// "usb#vid_xxxx&pid_yyyy&mi_nn#<usb device name>#<node>", all lower case;
// otherwise "<subsystem>#<device name>#<node>". Empty when the node has no
// device link.
std::optional<std::string> BuildDevicePath(const std::string& sysfsRoot, const std::string& node);

// The node's "name" attribute, trailing white space removed. Empty when absent.
std::optional<std::string> ReadNodeName(const std::string& sysfsRoot, const std::string& node);

// The USB device folder above the node (the one holding idVendor), or "".
std::string UsbDeviceFolder(const std::string& sysfsRoot, const std::string& node);

// Unit id of the extension unit with this GUID in a USB configuration
// descriptor blob (as sysfs "descriptors" holds it), or -1. Malformed
// descriptors end the walk.
int FindExtensionUnitInDescriptors(const uint8_t* data, size_t length, const Guid& unitGuid);

}  // namespace platform::capture
