/*
 * Finds and joins the camera's wireless network, then runs the camera session over it. A refresh
 * turns the adapter's network list into tagged text records, and the link functions search these
 * records for the configured SSID, build a profile and ask for the connection. WifiCam_EnsureLink
 * ties the steps together and ends by starting the preview, which frame fetches need. Network
 * lists and settings share wlanLock, session start, fetch and stop share sdkLock, and the
 * resolution table has its own lock. The slow waits of the link code run without wlanLock.
 */
#include "camera/Wifi_camera_api.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <mutex>
#include <thread>

#include "ui/Languages.h"
#include "camera/Functhread.h"
#include "platform/inifile/IniFile.h"
#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"
#include "platform/wifisdk/WifiSdk.h"

namespace {

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TWifiSdkCalls sdk = DefaultWifiSdkCalls();

std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through unharmed whatever the
// locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// --- WLAN module state: all of it under wlanLock --------------------------------
std::recursive_mutex wlanLock;
// Both lists are filled in one loop and replaced together, so a position means the same network in
// each. Their lock is recursive because functions that hold it call others that take it again.
std::vector<std::string> wlanSsidList;
std::vector<NetworkRecord> wlanRecordList;
// Set once a connect request was accepted; from then on WifiCam_EnsureLink answers 5 instead of
// asking again, until a call with scan clears it.
bool connectTried = false;
std::string configuredSsid;
std::string configuredPassPhrase = DefaultWifiPassPhrase;

constexpr char kConnected[] = "Currently connected";
constexpr char kNoFlagInfo[] = "无法获取信息";
constexpr int kScanSettleMs = 1000;
constexpr int kConnectSettleMs = 1000;
// Adapter passes: the camera maker's own chip, then a known USB chip.
constexpr char kMakerHardwareId[] = "VID_0E8D";
constexpr char kKnownChip[] = "8811CU";

// The text for 4, "WPA-PSL(4)", is compared letter for letter in Wlan_IsWpaPskNetwork, so the two
// spellings must change together. Entry 0 of the table is null and is kept out by the range test.
std::string AuthText(unsigned v) {
  static const char* const names[] = {nullptr,  "802.11OPEN", "802.11Shared", "WPA",
                                      "WPA-PSL", "WPA-None",   "RSNA",         "RSNA with RSK"};
  char buf[48];
  if (v >= 1 && v <= 7) std::snprintf(buf, sizeof buf, "%s(%u)", names[v], v);
  else std::snprintf(buf, sizeof buf, "Other(%u)", v);
  return buf;
}

std::string CipherText(unsigned v) {
  const char* name = "Other";
  switch (v) {
    case 0: name = "None"; break;
    case 1: name = "WEP-40"; break;
    case 2: name = "TKIP"; break;
    case 4: name = "CCMP"; break;
    case 5: name = "WEP-104"; break;
    case 0x101: name = "WEP"; break;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s(0x%x)", name, v);
  return buf;
}

// Text of outside origin inside a record: the characters that could end or
// forge a field are written %XX.
std::string FieldText(const std::string& s) {
  std::string out;
  for (unsigned char b : s) {
    if (b < 0x20 || b == 0x7F || b == '<' || b == '>' || b == '%' || b == '&') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", b);
      out += buf;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

// Builds the text that Wlan_RecordField later takes apart. The searches compare strSSID,
// strConnect, str8021x and strFlags with fixed texts, so a changed wording here must be changed
// there too.
NetworkRecord MakeRecord(int index, const platform::WlanNetworkInfo& n) {
  const std::string canBe = Utf8(LanguageTexts::CanBeLinked);
  char buf[64];
  std::string r;
  auto field = [&r](const char* tag, const std::string& value) {
    r += std::string("<") + tag + ">" + value + "</" + tag + ">";
  };
  field("index", std::to_string(index));
  field("strName", FieldText(n.ProfileName));
  field("strSSID", Wlan_SsidText(n.Ssid));
  field("strBssType", std::to_string(n.BssType));
  if (n.Connectable) {
    field("strConnect", canBe);
  } else {
    std::snprintf(buf, sizeof buf, "[%u]", n.NotConnectableReason);
    field("strConnect", Utf8(LanguageTexts::CanNotBeLinked) + buf);
  }
  // Quality is capped at 100, and the bracket maps 0 to 100 onto -100 to -50: a quality of 75
  // gives 75 / 2 = 37 and the text "75[-63]".
  const unsigned q = std::min(n.Quality, 100u);
  std::snprintf(buf, sizeof buf, "%u[%d]", q, static_cast<int>(q) / 2 - 100);
  field("strRssi", buf);
  field("strSecurEn", Utf8(n.SecurityEnabled ? LanguageTexts::Yes : LanguageTexts::No));
  field("str8021x", AuthText(n.AuthAlgorithm));
  field("strDefaultAlgorithm", CipherText(n.CipherAlgorithm));
  // Three cases: no flags at all gives the no-information text, a set lowest bit gives the
  // connected text that Wlan_GetConfiguredState looks for, and other flags give an empty field.
  field("strFlags", n.Flags == 0 ? kNoFlagInfo : (n.Flags & 1) ? kConnected : "");
  field("strNUM", std::to_string(n.BssidCount));
  return r;
}

// A missing field reads as empty text, so callers that compare it with a non-empty text simply
// find no match.
std::string Field(const NetworkRecord& r, const char* name) {
  std::string v;
  Wlan_RecordField(r, name, v);
  return v;
}

// Expects text already in upper case. Only the start counts: "K7-01" matches, "MYK7" does not.
bool IsCameraSsid(const std::string& upper) {
  return upper.rfind("MIRL", 0) == 0 || upper.rfind("K7", 0) == 0;
}

std::string HexText(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// --- session state --------------------------------------------------------------
std::mutex sdkLock;  // WifiSdkLock
// Zero means no session. It is atomic because WifiCam_IsDeviceConnected reads it without taking
// sdkLock.
std::atomic<int> wifiSession{0};
std::atomic<bool> wifiPreviewing{false};
struct ResolutionEntry {
  int Width, Height, Frame;
};
constexpr std::array<ResolutionEntry, 5> kDefaultResolutions{
    {{3264, 2448, 15}, {2592, 1944, 15}, {2048, 1536, 15}, {1920, 1080, 15}, {1600, 1200, 15}}};
std::mutex resolutionLock;
std::array<ResolutionEntry, 5> resolutionTable = kDefaultResolutions;
int resolutionCount = 5;
constexpr int kResolutionTries = 3;
// A stop worker is polled this often and this long per try; a stop that
// never returns is given up after kStopTries workers.
constexpr int kStopPollMs = 10;
constexpr int kStopPolls = 200;
constexpr int kStopTries = 3;

}  // namespace

// --- calls ------------------------------------------------------------------------

TWifiSdkCalls DefaultWifiSdkCalls() {
  // The order must follow the fields of TWifiSdkCalls. Some neighbours have the same signature,
  // such as the stop and the connected calls, so the compiler would accept them swapped.
  return TWifiSdkCalls{ML_StartPreview,      ML_StopPreview,     ML_IsDeviceConnected,
                       ML_GetVideoFrame,     ML_SendGetKeyStatus, ML_SendGetResolution,
                       ML_SendSetResolution, ML_SendSetAutoFocus, RealSleep};
}
const TWifiSdkCalls& WifiSdkCalls() { return sdk; }
void SetWifiSdkCalls(const TWifiSdkCalls& calls) { sdk = calls; }

// --- records -------------------------------------------------------------------------

std::string Wlan_SsidText(const std::string& ssid) {
  std::string out;
  for (std::size_t i = 0; i < ssid.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(ssid[i]);
    // A blank is escaped only at either end: " my cam" becomes "%20my cam".
    const bool edgeBlank = b == ' ' && (i == 0 || i + 1 == ssid.size());
    if (b < 0x20 || b == 0x7F || b == '<' || b == '>' || b == '%' || b == '&' || b == '"' ||
        b == '\'' || edgeBlank) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", b);
      out += buf;
    } else if (b >= 0x80) {
      // Writes bytes from 128 up as two-byte UTF-8: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

// Undoes Wlan_SsidText step by step. The result is gathered in a local string, so the caller's
// ssid stays as it was when the text is refused.
bool Wlan_SsidBytes(const std::string& text, std::string& ssid) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // Both digits are checked before std::stoi sees them, because it throws on text without a
      // number and would read "1z" as 1. A percent sign with fewer than two characters after it is
      // refused.
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (c == 0xC2 || c == 0xC3) {
      // 0xC2 and 0xC3 are the only lead bytes for characters 128 to 255. The pair 0xC3 0xA9 gives
      // (3 << 6) | 0x29, which is 0xE9 again.
      if (i + 1 >= text.size()) return false;
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if ((d & 0xC0) != 0x80) return false;
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (d & 0x3F)));
      ++i;
    } else if (c >= 0x80) {
      return false;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  // The limit applies to the decoded bytes, since escapes make the text up to three times as long.
  if (out.size() > platform::MaxSsidBytes) return false;
  ssid = std::move(out);
  return true;
}

bool Wlan_RecordField(const NetworkRecord& record, const std::string& name, std::string& out) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const auto start = record.find(open);
  const auto end = record.find(close);
  if (start == std::string::npos || end == std::string::npos) return false;
  const auto from = start + open.size();
  // A closing tag found ahead of the opening one gives an empty value and still counts as found.
  out = end >= from ? record.substr(from, end - from) : std::string();
  return true;
}

// The profile name is the SSID text, and ConnectSsid passes the same text to Connect, so both must
// be formed alike. The hex element carries the exact SSID bytes, which the readable name shows
// only in escaped form.
std::string WlanProfileXml(const std::string& ssid, const std::string& passPhrase, bool wpaPsk) {
  const std::string t(6, '\t');
  const std::string name = XmlEscape(Wlan_SsidText(ssid));
  std::string x = "<?xml version=\"1.0\"?>" + t +
                  "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">" +
                  t + "<name>" + name + "</name>" + t + "<SSIDConfig>" + t + "<SSID>" + t +
                  "<hex>" + HexText(ssid) + "</hex>" + t + "<name>" + name +
                  "</name>" + t + "</SSID>" + t + "</SSIDConfig>" + t +
                  "<connectionType>ESS</connectionType>" + t;
  // A WPA pass phrase has at least 8 characters, so a shorter or empty one yields a profile for an
  // open network, and wpaPsk then plays no part.
  if (passPhrase.size() < 8) {
    x += "<connectionMode>manual</connectionMode>" + t + "<MSM>" + t + "<security>" + t +
         "<authEncryption>" + t + "<authentication>open</authentication>" + t +
         "<encryption>none</encryption>" + t + "<useOneX>false</useOneX>" + t +
         "</authEncryption>" + t + "</security>" + t + "</MSM>" + t;
  } else {
    x += "<connectionMode>auto</connectionMode>" + t + "<MSM>" + t + "<security>" + t +
         "<authEncryption>" + t + "<authentication>" + (wpaPsk ? "WPAPSK" : "WPA2PSK") +
         "</authentication>" + t + "<encryption>AES</encryption>" + t +
         "<useOneX>false</useOneX>" + t + "</authEncryption>" + t + "<sharedKey>" + t +
         "<keyType>passPhrase</keyType>" + t + "<protected>false</protected>" + t +
         "<keyMaterial>" + XmlEscape(passPhrase) + "</keyMaterial>" + t + "</sharedKey>" + t +
         "</security>" + t + "</MSM>" + t;
  }
  return x + "</WLANProfile>";
}

// --- adapter choice and lists --------------------------------------------------------

bool Wlan_DeviceHasHardwareId(const std::string& description, const std::string& text) {
  for (const auto& dev : platform::WlanPresentAdapters()) {
    if (dev.Description != description || dev.HardwareId.empty()) continue;
    // Only the hardware ID is raised to upper case here, so the text searched for must come in
    // upper case already.
    if (Upper(dev.HardwareId).find(text) != std::string::npos) return true;
  }
  return false;
}

// Each pass goes through the whole list before a weaker test is tried, so a better match further
// down wins. With "Wireless LAN" and "8811CU USB" listed, and no maker's ID on either, the second
// pass returns 1 although the last one would have accepted 0. The result is -1 when no adapter
// fits.
int Wlan_ChooseInterface(const std::vector<platform::WlanInterfaceInfo>& list) {
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i)
    if (Wlan_DeviceHasHardwareId(list[i].Description, kMakerHardwareId)) return i;
  for (int i = 0; i < n; ++i)
    if (Upper(list[i].Description).find(kKnownChip) != std::string::npos) return i;
  for (int i = 0; i < n; ++i) {
    const std::string d = Upper(list[i].Description);
    if (d.find("WIRELESS") != std::string::npos && d.find("USB") != std::string::npos) return i;
  }
  for (int i = 0; i < n; ++i) {
    const std::string d = Upper(list[i].Description);
    if (d.find("WIRELESS") != std::string::npos || d.find("802.11") != std::string::npos) return i;
  }
  return -1;
}

namespace {

// A client handle with its chosen interface; false when any step fails.
bool OpenChosen(std::unique_ptr<platform::WlanClient>& client, std::string& iface) {
  client = platform::WlanOpenHandle();
  if (!client) return false;
  std::vector<platform::WlanInterfaceInfo> list;
  if (!client->EnumInterfaces(list)) return false;
  const int i = Wlan_ChooseInterface(list);
  if (i < 0) return false;
  iface = list[i].Id;
  return true;
}

// The profile and connect request for one network; no lock held, as it
// waits a second for the request to settle.
bool ConnectSsid(const std::string& ssid, bool wpaPsk, const std::string& passPhrase) {
  std::unique_ptr<platform::WlanClient> client;
  std::string iface;
  if (!OpenChosen(client, iface)) return false;
  // Its result is not looked at, and the steps after it run either way.
  client->Disconnect(iface);
  // The profile has to be stored before Connect, which refers to it by name.
  if (!client->SetProfile(iface, WlanProfileXml(ssid, passPhrase, wpaPsk))) return false;
  const bool ok = client->Connect(iface, Wlan_SsidText(ssid));
  client.reset();
  sdk.SleepMs(kConnectSettleMs);
  // Tells only whether the request was accepted. Whether the link came up must be read afterwards,
  // as WifiCam_EnsureLink does with Wlan_GetLinkState.
  return ok;
}

// Network bytes and WPA flag of a record, under the lock.
bool RecordTarget(int index, std::string& ssid, bool& wpaPsk, std::string& passPhrase) {
  std::lock_guard lock(wlanLock);
  if (index < 0 || index >= static_cast<int>(wlanRecordList.size())) return false;
  // The record holds the SSID as escaped text, while the profile needs the bytes. Text that does
  // not decode, or decodes to nothing, gives no target.
  if (!Wlan_SsidBytes(Field(wlanRecordList[index], "strSSID"), ssid) || ssid.empty()) return false;
  wpaPsk = Wlan_IsWpaPskNetwork(index);
  passPhrase = configuredPassPhrase;
  return true;
}

}  // namespace

int Wlan_RefreshNetworkList(bool scan) {
  std::unique_ptr<platform::WlanClient> client;
  std::string iface;
  if (scan) {
    // The scan settles without the lock, so the other thread's reads go on.
    if (!OpenChosen(client, iface)) return 1;
    client->Scan(iface);
    client.reset();
    sdk.SleepMs(kScanSettleMs);
  }
  // Opens a new handle after the wait and chooses the adapter afresh, as the earlier choice may be
  // out of date by now.
  if (!OpenChosen(client, iface)) return 1;
  std::vector<platform::WlanNetworkInfo> networks;
  if (!client->GetAvailableNetworkList(iface, networks)) return 1;
  client.reset();
  std::vector<std::string> ssids;
  std::vector<NetworkRecord> records;
  for (std::size_t i = 0; i < networks.size(); ++i) {
    if (networks[i].Ssid.size() > platform::MaxSsidBytes) networks[i].Ssid.resize(platform::MaxSsidBytes);
    // Networks that hide their name come with an empty SSID and are left out.
    if (networks[i].Ssid.empty()) continue;
    ssids.push_back(Wlan_SsidText(networks[i].Ssid));
    // The index field keeps the place in the adapter's list, not the place in wlanRecordList: if
    // network 0 is skipped, the record at position 0 says index 1. The functions that take an
    // index mean the position.
    records.push_back(MakeRecord(static_cast<int>(i), networks[i]));
  }
  // The lock is taken only for the exchange, after every step that can fail, so readers see either
  // the old lists or the new ones.
  std::lock_guard lock(wlanLock);
  wlanSsidList = std::move(ssids);
  wlanRecordList = std::move(records);
  return 0;
}

bool Wlan_IsWpaPskNetwork(int index) {
  std::lock_guard lock(wlanLock);
  if (index < 0 || index >= static_cast<int>(wlanRecordList.size())) return false;
  std::string v;
  return Wlan_RecordField(wlanRecordList[index], "str8021x", v) && v == "WPA-PSL(4)";
}

// Gives 0 when the configured network is connected, 4 when it is listed but not connected and 2
// when it is not listed. The configured name is compared with record text, so a name with special
// characters matches only in its escaped form: "A&B" must be set as "A%26B".
int Wlan_GetConfiguredState() {
  std::lock_guard lock(wlanLock);
  // Names compare without case: a camera whose SSID has lower-case letters
  // is still the configured one.
  const std::string want = Upper(configuredSsid);
  for (const auto& r : wlanRecordList) {
    std::string ssid, flags;
    if (!Wlan_RecordField(r, "strSSID", ssid) || Upper(ssid) != want) continue;
    if (!Wlan_RecordField(r, "strFlags", flags)) continue;
    return flags == kConnected ? 0 : 4;
  }
  return 2;
}

int Wlan_FindConfiguredNetwork() {
  std::lock_guard lock(wlanLock);
  // The stored name itself changes to upper case here, and WifiCam_GetWifiName returns it that way
  // from then on.
  configuredSsid = Upper(configuredSsid);
  const std::string canBe = Utf8(LanguageTexts::CanBeLinked);
  for (std::size_t i = 0; i < wlanRecordList.size(); ++i) {
    // The network must also be marked as connectable. That mark is the language text MakeRecord
    // wrote, so the comparison holds only while both read the same text.
    if (Upper(Field(wlanRecordList[i], "strSSID")) == configuredSsid &&
        Field(wlanRecordList[i], "strConnect") == canBe)
      return static_cast<int>(i);
  }
  return -1;
}

bool Wlan_ConnectNetwork(int index) {
  std::string ssid, passPhrase;
  bool wpaPsk = false;
  if (!RecordTarget(index, ssid, wpaPsk, passPhrase)) return false;
  return ConnectSsid(ssid, wpaPsk, passPhrase);
}

// Hands out the name in upper case, and leaves out untouched when the record is not a connectable
// camera network.
bool Wlan_GetCameraSsid(int index, std::string& out) {
  std::lock_guard lock(wlanLock);
  if (index < 0 || index >= static_cast<int>(wlanRecordList.size())) return false;
  const std::string up = Upper(Field(wlanRecordList[index], "strSSID"));
  if (!IsCameraSsid(up)) return false;
  if (Field(wlanRecordList[index], "strConnect") != Utf8(LanguageTexts::CanBeLinked)) return false;
  out = up;
  return true;
}

// Reads the adapter's list anew without a scan. It returns 1 when that fails, otherwise the 0, 2
// or 4 of Wlan_GetConfiguredState.
int Wlan_GetLinkState() {
  if (Wlan_RefreshNetworkList(false) != 0) return 1;
  return Wlan_GetConfiguredState();
}

int Wlan_ListCameraSsids(std::vector<std::string>* target, bool scan) {
  if (!target) return 1;
  // Cleared before the refresh, so a failure leaves the caller with an empty list rather than old
  // names.
  target->clear();
  const int r = Wlan_RefreshNetworkList(scan);
  if (r != 0) return r;
  // Held over the whole loop so that the positions stay valid between the calls, each of which
  // takes the recursive lock again.
  std::lock_guard lock(wlanLock);
  for (int i = 0; i < static_cast<int>(wlanRecordList.size()); ++i) {
    std::string ssid;
    if (Wlan_GetCameraSsid(i, ssid)) target->push_back(ssid);
  }
  return 0;
}

// Returns 0 when the request was accepted, 1 when the refresh failed, 3 when the configured
// network is not there or its record gives no target, and 6 when the profile or the request
// failed.
int WifiCam_ConnectConfigured(bool scan) {
  const int r = Wlan_RefreshNetworkList(scan);
  if (r != 0) return r;
  std::string ssid, passPhrase;
  bool wpaPsk = false;
  {
    // Found and read under one hold: a refresh by the scan thread in between
    // cannot turn the index into another network.
    std::lock_guard lock(wlanLock);
    const int index = Wlan_FindConfiguredNetwork();
    if (index < 0) return 3;
    if (!RecordTarget(index, ssid, wpaPsk, passPhrase)) return 3;
  }
  return ConnectSsid(ssid, wpaPsk, passPhrase) ? 0 : 6;
}

// Returns 0 once the preview runs. If the network is listed but not connected, the first call asks
// for a connection and returns 4 when the link is still down; the next call without scan returns
// 5, and one with scan may ask again. A preview that fails to start also gives 4.
int WifiCam_EnsureLink(bool scan) {
  if (scan) {
    std::lock_guard lock(wlanLock);
    connectTried = false;
  }
  const int s = Wlan_GetLinkState();
  if (s == 0) return WifiCam_StartPreview() ? 0 : 4;
  if (s == 1 || s == 2) return s;
  {
    std::lock_guard lock(wlanLock);
    if (connectTried) return 5;
  }
  const int c = WifiCam_ConnectConfigured(scan);
  if (c != 0) return c;
  {
    std::lock_guard lock(wlanLock);
    // Reached only after an accepted request, so a failed one leaves the next call free to try
    // again.
    connectTried = true;
  }
  const int s2 = Wlan_GetLinkState();
  if (s2 != 0) return s2;
  return WifiCam_StartPreview() ? 0 : 4;
}

std::vector<std::string> Wlan_SsidList() {
  std::lock_guard lock(wlanLock);
  return wlanSsidList;
}

std::vector<NetworkRecord> Wlan_RecordList() {
  std::lock_guard lock(wlanLock);
  return wlanRecordList;
}

// --- session ---------------------------------------------------------------------------

namespace {

// Stop workers that did not finish in time; each still runs its stop call
// and is joined once it ended, at the latest when the lock is deleted.
std::mutex abandonedLock;
std::vector<std::unique_ptr<FuncThread>> abandoned;

void ReapAbandoned(bool all) {
  // Workers are moved here under the lock but joined after it is released. Joining can take as
  // long as a hanging stop call, and WifiCam_StopPreview needs the same lock to hand over a
  // worker.
  std::vector<std::unique_ptr<FuncThread>> done;
  {
    std::lock_guard lock(abandonedLock);
    for (auto it = abandoned.begin(); it != abandoned.end();) {
      if (all || !(*it)->IsBusy()) {
        done.push_back(std::move(*it));
        it = abandoned.erase(it);
      } else {
        ++it;
      }
    }
  }
  done.clear();  // joins
}

}  // namespace

// Nothing to set up, as the locks are static objects that exist from program start.
void WifiCam_InitLock() {}

// Waits for every abandoned stop worker, so it returns only when the last of their stop calls has
// ended.
void WifiCam_DeleteLock() { ReapAbandoned(true); }

bool WifiCam_StartPreview() {
  if (wifiPreviewing.load()) return true;
  std::lock_guard lock(sdkLock);
  // Tested again under the lock: of two threads starting at once, the second finds the session of
  // the first and opens no other. A start that returns 0 leaves both values as they were, so a
  // later call can try again.
  if (wifiSession.load() == 0) wifiSession.store(sdk.StartPreview(WifiCameraAddress));
  if (wifiSession.load() != 0) wifiPreviewing.store(true);
  return wifiPreviewing.load();
}

bool WifiCam_StopPreview() {
  if (!wifiPreviewing.load()) return true;
  ReapAbandoned(false);
  // Held through all the tries, so a start or a frame fetch waits meanwhile. At 200 polls of 10 ms
  // a try lasts about 2 seconds, and three tries about 6.
  std::lock_guard lock(sdkLock);
  const int session = wifiSession.load();
  if (session != 0) {
    // A stop call that hangs is given a fresh worker a few times; after that
    // the session is dropped all the same, so the lock is never held for good.
    for (int attempt = 0; attempt < kStopTries; ++attempt) {
      auto worker = std::make_unique<FuncThread>(FuncThread::StopSession, session,
                                                 [](int s) { sdk.StopPreview(s); });
      int polls = 0;
      while (worker->IsBusy() && polls < kStopPolls) {
        sdk.SleepMs(kStopPollMs);
        ++polls;
      }
      if (!worker->IsBusy()) break;
      worker->Terminate();
      std::lock_guard a(abandonedLock);
      // The worker may still be inside its stop call, and destroying it here would wait for that
      // call. The list keeps it until ReapAbandoned finds it finished.
      abandoned.push_back(std::move(worker));
    }
  }
  wifiSession.store(0);
  wifiPreviewing.store(false);
  return true;
}

bool WifiCam_IsPreviewing() { return wifiPreviewing.load(); }

bool WifiCam_IsDeviceConnected() {
  // Read once, so the test for zero and the call use the same session number.
  const int s = wifiSession.load();
  return s != 0 && sdk.IsDeviceConnected(s) != 0;
}

bool WifiCam_GetFrame(std::uint8_t* buffer, int& length) {
  if (!buffer) return false;
  // Keeps WifiCam_StopPreview from starting to stop the session while a frame is being written to
  // the buffer.
  std::lock_guard lock(sdkLock);
  const int s = wifiSession.load();
  if (s == 0) return false;
  std::uint8_t info[8] = {};
  try {
    length = sdk.GetVideoFrame(s, buffer, WifiFrameBufferBytes, info);
  } catch (...) {
    // The assignment did not take place, so length still holds what the caller had in it.
    return false;
  }
  return length != 0;
}

bool WifiCam_StartAutoFocus() { return sdk.SetAutoFocus(WifiCameraAddress, 1) != 0; }
bool WifiCam_StopAutoFocus() { return sdk.SetAutoFocus(WifiCameraAddress, 0) != 0; }

bool WifiCam_LoadResolutions() {
  {
    std::lock_guard lock(resolutionLock);
    // Back to the default sizes before asking, so a camera that does not answer leaves no sizes of
    // an earlier one in the table.
    resolutionTable = kDefaultResolutions;
  }
  const std::uint8_t* reply = nullptr;
  for (int i = 0; i < kResolutionTries && !reply; ++i) reply = sdk.GetResolution(WifiCameraAddress);
  if (!reply) return false;
  const int count = reply[0];
  std::vector<std::pair<int, int>> entries(count);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = reply + WifiResolutionHeaderBytes + i * WifiResolutionEntryBytes;
    // Puts four bytes together with the lowest first: 80 07 00 00 is 0x780, or 1920. The shifts
    // are done unsigned, so a high top byte does not shift into a sign bit.
    auto le = [](const std::uint8_t* p) {
      return static_cast<int>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16) |
                              (static_cast<std::uint32_t>(p[3]) << 24));
    };
    entries[i] = {le(e), le(e + 4)};
  }
  // Largest width first; equal widths keep their order.
  for (int pass = 0; pass < count; ++pass)
    for (int i = 0; i + 1 < count; ++i)
      if (entries[i].first < entries[i + 1].first) std::swap(entries[i], entries[i + 1]);
  std::lock_guard lock(resolutionLock);
  // Of more than five sizes the widest five stay. With fewer, the rows behind them keep their
  // default sizes, and the width and height getters answer 0 for them because of the count.
  const int n = std::min(count, static_cast<int>(resolutionTable.size()));
  for (int i = 0; i < n; ++i) {
    resolutionTable[i].Width = entries[i].first;
    resolutionTable[i].Height = entries[i].second;
  }
  resolutionCount = n;
  return true;
}

bool WifiCam_SetResolution(int index) {
  int w = 0, h = 0;
  {
    std::lock_guard lock(resolutionLock);
    if (index < 0 || index >= static_cast<int>(resolutionTable.size())) return false;
    w = resolutionTable[index].Width;
    h = resolutionTable[index].Height;
  }
  // Sizes come from the camera's reply unchecked by the loader, so zero or negative ones are
  // refused here.
  if (w <= 0 || h <= 0) return false;
  return sdk.SetResolution(WifiCameraAddress, w, h) > 0;
}

int WifiCam_GetResolutionCount() {
  std::lock_guard lock(resolutionLock);
  return std::min(resolutionCount, 5);
}

int WifiCam_GetResolutionWidth(int index) {
  std::lock_guard lock(resolutionLock);
  return index >= 0 && index < std::min(resolutionCount, 5) ? resolutionTable[index].Width : 0;
}

int WifiCam_GetResolutionHeight(int index) {
  std::lock_guard lock(resolutionLock);
  return index >= 0 && index < std::min(resolutionCount, 5) ? resolutionTable[index].Height : 0;
}

void WifiCam_LoadWifiSettings(const std::string& iniPath) {
  platform::TIniFile ini(iniPath.empty() ? platform::DataDir() + "/" + platform::SettingsFileName : iniPath);
  const std::string name = ini.ReadString("Wifi", "Name", "");
  const std::string stored = ini.ReadString("Wifi", "Password", "");
  std::lock_guard lock(wlanLock);
  // An empty name matches no record, since networks without an SSID are never listed; the state is
  // then 2.
  configuredSsid = name;
  configuredPassPhrase = stored.empty() ? std::string(DefaultWifiPassPhrase)
                                        : platform::UnprotectText(stored);
}

std::string WifiCam_GetWifiName() {
  std::lock_guard lock(wlanLock);
  return configuredSsid;
}

void WifiCam_SetWifiName(const std::string& name) {
  std::lock_guard lock(wlanLock);
  configuredSsid = name;
}

void WifiCam_SetWifiPassword(const std::string& passPhrase) {
  std::lock_guard lock(wlanLock);
  configuredPassPhrase = passPhrase;
}

// Waits for abandoned stop workers first, as they still use the SDK calls. An open session is
// forgotten without a stop call, and a replaced call table stays in place.
void WifiCam_ResetForTest() {
  ReapAbandoned(true);
  {
    std::lock_guard lock(wlanLock);
    wlanSsidList.clear();
    wlanRecordList.clear();
    connectTried = false;
    configuredSsid.clear();
    configuredPassPhrase = DefaultWifiPassPhrase;
  }
  std::lock_guard lock(resolutionLock);
  resolutionTable = kDefaultResolutions;
  resolutionCount = 5;
  wifiSession.store(0);
  wifiPreviewing.store(false);
}
