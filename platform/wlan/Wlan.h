#pragma once
// The WLAN station service, shaped after the calls the Wi-Fi camera link
// makes: a client handle per sequence of calls, the wireless interfaces, a
// scan, the list of networks one interface sees, disconnect, profile and
// connect. Every call is bounded in time and reports failure by its result.
//
// Backends: NetworkManager over the system D-Bus; or, with ORBIVUE_WLAN=sim,
// a simulated adapter and hotspots described by files in ORBIVUE_WLAN_DIR
// (re-read on every call):
//   adapters  one "description<TAB>hardware id" line per network adapter
//   hotspots  one line per hotspot, TAB-separated: SSID as hex (empty =
//             hidden), quality, authentication number, cipher number,
//             not-connectable reason (0 = connectable), BSSID count, pass
//             phrase (empty = open)
//   link      written by the backend: the hex SSID joined, or empty
// Pass phrases travel only inside profile texts and D-Bus messages; none is
// ever logged or written to a file of ours. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The longest SSID a network can have, in bytes.
constexpr std::size_t MaxSsidBytes = 32;

// A present device of the network adapter class: its description and its
// first hardware id ("USB\VID_xxxx&PID_yyyy" for USB adapters).
struct WlanAdapterDevice {
  std::string Description;
  std::string HardwareId;
};

struct WlanInterfaceInfo {
  std::string Id;           // backend's name for the interface
  std::string Description;  // as the adapter device's description
};

// One network as the interface sees it (all BSSIDs of one SSID together).
struct WlanNetworkInfo {
  std::string ProfileName;      // stored profile of this SSID, "" = none
  std::string Ssid;             // raw bytes, at most MaxSsidBytes
  unsigned BssType = 1;         // 1 = infrastructure
  bool Connectable = true;
  unsigned NotConnectableReason = 0;
  unsigned Quality = 0;         // 0-100
  bool SecurityEnabled = false;
  unsigned AuthAlgorithm = 1;   // 1 open, 4 WPA-PSK, 7 RSNA-PSK, ...
  unsigned CipherAlgorithm = 0; // 0 none, 2 TKIP, 4 CCMP, ...
  unsigned Flags = 0;           // bit 0: connected now; bit 1: has a profile
  unsigned BssidCount = 0;
};

// The parts of a profile text the backends act on.
struct WlanProfile {
  std::string Name;
  std::string Ssid;            // raw bytes
  bool AutoConnect = false;
  bool Secured = false;        // WPA-PSK family
  bool WpaOnly = false;        // WPAPSK rather than WPA2PSK
  std::string PassPhrase;      // secret
};

// Reads a profile text in the WLAN profile schema (SSIDConfig/SSID/hex is
// preferred over name). False when it is no such profile.
bool ParseWlanProfile(const std::string& xml, WlanProfile& out);

class WlanClient {
 public:
  virtual ~WlanClient() = default;
  virtual bool EnumInterfaces(std::vector<WlanInterfaceInfo>& out) = 0;
  // Asks for a fresh scan; the results come in over the next second.
  virtual bool Scan(const std::string& iface) = 0;
  virtual bool GetAvailableNetworkList(const std::string& iface,
                                       std::vector<WlanNetworkInfo>& out) = 0;
  virtual bool Disconnect(const std::string& iface) = 0;
  // Stores the profile text (replacing one of the same name).
  virtual bool SetProfile(const std::string& iface, const std::string& profileXml) = 0;
  // Asks to join with the stored profile of that name; true = accepted.
  virtual bool Connect(const std::string& iface, const std::string& profileName) = 0;
};

// Opens a client of the backend in use; null when the service is absent.
std::unique_ptr<WlanClient> WlanOpenHandle();

// The present devices of the network adapter class.
std::vector<WlanAdapterDevice> WlanPresentAdapters();

}  // namespace platform
