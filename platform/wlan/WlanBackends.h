#pragma once
// The two backends behind Wlan.h; chosen there by ORBIVUE_WLAN.
#include "platform/wlan/Wlan.h"

namespace platform::wlanbackend {

std::unique_ptr<WlanClient> OpenSimClient(const std::string& dir);
std::vector<WlanAdapterDevice> SimPresentAdapters(const std::string& dir);

std::unique_ptr<WlanClient> OpenNmClient();
std::vector<WlanAdapterDevice> NmPresentAdapters();

// Hex text of bytes and back (false on an odd length or a non-hex digit).
std::string ToHex(const std::string& bytes);
bool FromHex(const std::string& hex, std::string& bytes);

}  // namespace platform::wlanbackend
