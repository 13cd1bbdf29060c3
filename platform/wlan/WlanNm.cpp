// NetworkManager backend (filled in below).
#include "platform/wlan/WlanBackends.h"

namespace platform::wlanbackend {
std::unique_ptr<WlanClient> OpenNmClient() { return nullptr; }
std::vector<WlanAdapterDevice> NmPresentAdapters() { return {}; }
}  // namespace platform::wlanbackend
