/*
 * Chooses at run time between the NetworkManager backend and the simulated one, and turns WLAN
 * profile XML into the fields both of them act on. The environment is consulted again on each
 * WlanOpenHandle or WlanPresentAdapters call, while a client already opened stays with its
 * backend. Both backends pass profile texts through ParseWlanProfile, which in turn uses the hex
 * helper that also serves the simulation's files.
 */
#include "platform/wlan/Wlan.h"

#include <QXmlStreamReader>

#include <cstdlib>

#include "platform/wlan/WlanBackends.h"

namespace platform {

namespace {

// An unset folder variable still selects the simulation, with an empty dir. OpenSimClient then
// returns null; there is no fallback to NetworkManager.
bool SimSelected(std::string& dir) {
  const char* mode = std::getenv("ORBIVUE_WLAN");
  if (!mode || std::string(mode) != "sim") return false;
  const char* d = std::getenv("ORBIVUE_WLAN_DIR");
  dir = d ? d : "";
  return true;
}

// SSID text of a profile's name element: characters up to 255 are the bytes
// of the same code.
std::string NameToBytes(const QString& name) {
  // U+00E9 becomes the single byte E9, not the UTF-8 pair C3 A9. One character above U+00FF
  // switches the whole name to UTF-8.
  std::string out;
  for (QChar c : name) {
    if (c.unicode() > 0xFF) return name.toStdString();
    out.push_back(static_cast<char>(c.unicode()));
  }
  return out;
}

}  // namespace

namespace wlanbackend {

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// bytes is written only on success. The pair "4f" gives 4 * 16 + 15 = 79.
bool FromHex(const std::string& hex, std::string& bytes) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2) return false;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  bytes = std::move(out);
  return true;
}

}  // namespace wlanbackend

// Fields collect in a local profile, so out keeps its old value on each failing path.
bool ParseWlanProfile(const std::string& xml, WlanProfile& out) {
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  QStringList path;
  WlanProfile p;
  bool root = false, haveHex = false, haveSsid = false;
  while (!r.atEnd()) {
    const auto token = r.readNext();
    if (token == QXmlStreamReader::StartElement) {
      path.push_back(r.name().toString());
      if (path.size() == 1) root = path[0] == "WLANProfile";
    } else if (token == QXmlStreamReader::EndElement) {
      path.pop_back();
    } else if (token == QXmlStreamReader::Characters && !path.isEmpty()) {
      const QString joined = path.join('/');
      const QString text = r.text().toString();
      if (joined == "WLANProfile/name") {
        p.Name = text.toStdString();
      } else if (joined == "WLANProfile/SSIDConfig/SSID/hex") {
        std::string bytes;
        if (!wlanbackend::FromHex(text.trimmed().toStdString(), bytes)) return false;
        p.Ssid = bytes;
        // Hex wins in either order: it overwrites an earlier name, and haveHex makes a later one
        // ignored.
        haveHex = haveSsid = true;
      } else if (joined == "WLANProfile/SSIDConfig/SSID/name" && !haveHex) {
        p.Ssid = NameToBytes(text);
        haveSsid = true;
      } else if (joined == "WLANProfile/connectionMode") {
        p.AutoConnect = text == "auto";
      } else if (path.back() == "authentication") {
        // Any other authentication text leaves the profile unsecured, and then no key is required.
        p.Secured = text == "WPAPSK" || text == "WPA2PSK";
        p.WpaOnly = text == "WPAPSK";
      } else if (path.back() == "keyMaterial") {
        p.PassPhrase = text.toStdString();
      }
    }
  }
  if (r.hasError() || !root || !haveSsid || p.Ssid.size() > MaxSsidBytes) return false;
  if (p.Secured && p.PassPhrase.empty()) return false;
  out = std::move(p);
  return true;
}

std::unique_ptr<WlanClient> WlanOpenHandle() {
  std::string dir;
  if (SimSelected(dir)) return wlanbackend::OpenSimClient(dir);
  return wlanbackend::OpenNmClient();
}

std::vector<WlanAdapterDevice> WlanPresentAdapters() {
  std::string dir;
  if (SimSelected(dir)) return wlanbackend::SimPresentAdapters(dir);
  return wlanbackend::NmPresentAdapters();
}

}  // namespace platform
