// NetworkManager over the system D-Bus. Pass phrases leave this process only
// inside the settings of AddConnection / Update; nothing here logs them.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>

#include "platform/wlan/WlanBackends.h"

using NmSettings = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(NmSettings)

namespace platform::wlanbackend {

namespace {

const QString kService = "org.freedesktop.NetworkManager";
const QString kPath = "/org/freedesktop/NetworkManager";
const QString kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
const QString kManager = "org.freedesktop.NetworkManager";
const QString kDevice = "org.freedesktop.NetworkManager.Device";
const QString kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
const QString kAp = "org.freedesktop.NetworkManager.AccessPoint";
const QString kSettings = "org.freedesktop.NetworkManager.Settings";
const QString kConnection = "org.freedesktop.NetworkManager.Settings.Connection";
const QString kProps = "org.freedesktop.DBus.Properties";
// Limit for one D-Bus round trip. Methods that loop over devices, access points or connections
// make several trips, so their total wait can be a multiple of this.
constexpr int kCallTimeoutMs = 2000;
constexpr unsigned kDeviceTypeWifi = 2;

// AP security flags.
constexpr unsigned kPairWep40 = 0x1, kPairWep104 = 0x2, kPairTkip = 0x4, kPairCcmp = 0x8;
constexpr unsigned kKeyMgmtPsk = 0x100, kKeyMgmt8021x = 0x200;
// Tested against an access point's Flags property, not WpaFlags or RsnFlags, where the same bit
// 0x1 stands for a WEP-40 pair cipher.
constexpr unsigned kApPrivacy = 0x1;

// QtDBus can marshal NmSettings as a call argument only after this registration, so it has to run
// before AddConnection or Update. Repeated calls do nothing.
void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] { qDBusRegisterMetaType<NmSettings>(); });
}

// Blocks the calling thread until the reply or the timeout. An error reply, a timeout and a lost
// bus all come back as false, and out is then left untouched.
bool Call(const QString& path, const QString& iface, const QString& method,
          const QVariantList& args, QList<QVariant>* out = nullptr) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, path, iface, method);
  m.setArguments(args);
  const QDBusMessage r = QDBusConnection::systemBus().call(m, QDBus::Block, kCallTimeoutMs);
  if (r.type() != QDBusMessage::ReplyMessage) return false;
  if (out) *out = r.arguments();
  return true;
}

// A failed read yields an invalid QVariant, which converts to 0 or an empty string; callers rely
// on that instead of checking for errors.
QVariant Prop(const QString& path, const QString& iface, const QString& name) {
  QList<QVariant> out;
  if (!Call(path, kProps, "Get", {iface, name}, &out) || out.isEmpty()) return {};
  return out[0].value<QDBusVariant>().variant();
}

std::vector<QString> Paths(const QVariant& v) {
  std::vector<QString> out;
  if (v.canConvert<QDBusArgument>()) {
    const QDBusArgument arg = v.value<QDBusArgument>();
    QList<QDBusObjectPath> list;
    arg >> list;
    for (const auto& p : list) out.push_back(p.path());
  } else {
    for (const auto& p : qdbus_cast<QList<QDBusObjectPath>>(v)) out.push_back(p.path());
  }
  return out;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Description and hardware id of a network interface, from udev's database
// and sysfs, as the adapter device would name itself.
WlanAdapterDevice DescribeInterface(const std::string& iface) {
  WlanAdapterDevice d;
  const std::string sys = "/sys/class/net/" + iface;
  const std::string ifindex = ReadFirstLine(sys + "/ifindex");
  std::string model;
  // udev files a network device under "n" plus its interface index, so index 3 is looked up in
  // /run/udev/data/n3.
  if (!ifindex.empty()) {
    std::ifstream udev("/run/udev/data/n" + ifindex);
    std::string line;
    while (std::getline(udev, line)) {
      // The database name wins whichever line comes first: it overwrites model, while ID_MODEL
      // only fills an empty one.
      if (line.rfind("E:ID_MODEL_FROM_DATABASE=", 0) == 0) model = line.substr(25);
      else if (line.rfind("E:ID_MODEL=", 0) == 0 && model.empty()) model = line.substr(11);
    }
  }
  bool usb = false;
  std::error_code ec;
  // Walk up from the interface's device to the USB device that holds it.
  char real[4096];
  // Only the existence of the link matters: a virtual interface has no device behind it and keeps
  // an empty hardware id.
  const ssize_t n = ::readlink((sys + "/device").c_str(), real, sizeof real - 1);
  if (n > 0) {
    std::string dir = sys + "/device";
    // The kernel resolves the device link before each "..", so the steps climb the real sysfs
    // tree. A USB adapter's link leads to a USB interface node, while idVendor and idProduct sit
    // on its parent, so they are normally found at up == 1.
    for (int up = 0; up < 4; ++up, dir += "/..") {
      const std::string vid = ReadFirstLine(dir + "/idVendor");
      const std::string pid = ReadFirstLine(dir + "/idProduct");
      if (!vid.empty() && !pid.empty()) {
        d.HardwareId = "USB\\VID_" + vid + "&PID_" + pid;
        usb = true;
        break;
      }
      const std::string ven = ReadFirstLine(dir + "/vendor");
      const std::string dev = ReadFirstLine(dir + "/device");
      // These attributes count only on the device itself, since a parent's would name a bridge or
      // controller. substr(2) drops the "0x": 0x1234 and 0x5678 give PCI\VEN_1234&DEV_5678.
      if (up == 0 && ven.size() > 2 && dev.size() > 2) {
        d.HardwareId = "PCI\\VEN_" + ven.substr(2) + "&DEV_" + dev.substr(2);
        break;
      }
    }
  }
  for (char& c : d.HardwareId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string text = model.empty() ? "Wireless LAN adapter" : model;
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A USB model called "Nano Adapter" ends as "Nano Adapter Wireless USB"; words already present
  // in any letter case are not added twice.
  if (upper.find("WIRELESS") == std::string::npos && upper.find("802.11") == std::string::npos)
    text += " Wireless";
  if (usb && upper.find("USB") == std::string::npos) text += " USB";
  d.Description = text;
  return d;
}

struct NmDevice {
  QString Path;
  std::string Iface;
};

// False means NetworkManager gave no usable answer; a machine without Wi-Fi gives true and an
// empty list. A device whose type cannot be read counts as type 0 and is skipped.
bool WifiDevices(std::vector<NmDevice>& out) {
  QList<QVariant> reply;
  if (!Call(kPath, kManager, "GetDevices", {}, &reply) || reply.isEmpty()) return false;
  out.clear();
  for (const QString& p : Paths(reply[0])) {
    if (Prop(p, kDevice, "DeviceType").toUInt() != kDeviceTypeWifi) continue;
    out.push_back({p, Prop(p, kDevice, "Interface").toString().toStdString()});
  }
  return true;
}

NmSettings GetSettings(const QString& connPath) {
  QList<QVariant> out;
  NmSettings s;
  if (!Call(connPath, kConnection, "GetSettings", {}, &out) || out.isEmpty()) return s;
  const QDBusArgument arg = out[0].value<QDBusArgument>();
  arg >> s;
  return s;
}

// Stored connections of Wi-Fi type: path, name, SSID bytes.
struct NmConnection {
  QString Path;
  std::string Name;
  std::string Ssid;
};

// Makes one GetSettings call per stored connection of any kind; lacking an SSID is what filters
// out the other kinds. A failed listing looks the same as having no connections.
std::vector<NmConnection> WifiConnections() {
  std::vector<NmConnection> out;
  QList<QVariant> reply;
  if (!Call(kSettingsPath, kSettings, "ListConnections", {}, &reply) || reply.isEmpty()) return out;
  for (const QString& p : Paths(reply[0])) {
    const NmSettings s = GetSettings(p);
    const QByteArray ssid = s.value("802-11-wireless").value("ssid").toByteArray();
    if (ssid.isEmpty()) continue;
    out.push_back({p, s.value("connection").value("id").toString().toStdString(), ssid.toStdString()});
  }
  return out;
}

// Keeps no state: each method asks NetworkManager anew. The id handed out by EnumInterfaces is the
// device's D-Bus object path, which the other methods use directly as call target or argument.
class NmClient : public WlanClient {
 public:
  bool EnumInterfaces(std::vector<WlanInterfaceInfo>& out) override {
    std::vector<NmDevice> devices;
    if (!WifiDevices(devices)) return false;
    out.clear();
    for (const auto& d : devices)
      out.push_back({d.Path.toStdString(), DescribeInterface(d.Iface).Description});
    return true;
  }

  bool Scan(const std::string& iface) override {
    return Call(QString::fromStdString(iface), kWireless, "RequestScan", {QVariantMap()});
  }

  bool GetAvailableNetworkList(const std::string& iface, std::vector<WlanNetworkInfo>& out) override {
    const QString dev = QString::fromStdString(iface);
    QList<QVariant> reply;
    if (!Call(dev, kWireless, "GetAllAccessPoints", {}, &reply) || reply.isEmpty()) return false;
    const auto connections = WifiConnections();
    const QString activeAp = Prop(dev, kWireless, "ActiveAccessPoint").value<QDBusObjectPath>().path();
    const unsigned state = Prop(dev, kDevice, "State").toUInt();
    constexpr unsigned kActivated = 100;
    std::string activeSsid;
    // ActiveAccessPoint is "/" when there is none. Only the activated state counts, so a network
    // still being joined is not flagged as connected.
    if (state == kActivated && !activeAp.isEmpty() && activeAp != "/")
      activeSsid = Prop(activeAp, kAp, "Ssid").toByteArray().toStdString();
    out.clear();
    std::map<std::string, std::size_t> bySsid;
    for (const QString& ap : Paths(reply[0])) {
      QList<QVariant> all;
      if (!Call(ap, kProps, "GetAll", {kAp}, &all) || all.isEmpty()) continue;
      QVariantMap props;
      all[0].value<QDBusArgument>() >> props;
      std::string ssid = props.value("Ssid").toByteArray().toStdString();
      if (ssid.size() > MaxSsidBytes) ssid.resize(MaxSsidBytes);
      const unsigned strength = std::min(props.value("Strength").toUInt(), 100u);
      // Access points with a hidden SSID cannot be grouped, so each stays an entry of its own. For
      // a named network the first one seen sets the security fields, and later ones only raise
      // Quality and the count: strengths 40 and 70 give Quality 70 and BssidCount 2.
      auto it = ssid.empty() ? bySsid.end() : bySsid.find(ssid);
      if (it != bySsid.end()) {
        WlanNetworkInfo& n = out[it->second];
        n.Quality = std::max(n.Quality, strength);
        ++n.BssidCount;
        continue;
      }
      WlanNetworkInfo n;
      n.Ssid = ssid;
      n.Quality = strength;
      n.BssidCount = 1;
      const unsigned wpa = props.value("WpaFlags").toUInt();
      const unsigned rsn = props.value("RsnFlags").toUInt();
      const unsigned flags = props.value("Flags").toUInt();
      // RSN outranks WPA for cipher and authentication alike, so an access point offering PSK
      // under both is reported as 7, not 4.
      const unsigned sec = rsn ? rsn : wpa;
      if (rsn & kKeyMgmtPsk) n.AuthAlgorithm = 7;
      else if (rsn & kKeyMgmt8021x) n.AuthAlgorithm = 6;
      else if (wpa & kKeyMgmtPsk) n.AuthAlgorithm = 4;
      else if (wpa & kKeyMgmt8021x) n.AuthAlgorithm = 3;
      else n.AuthAlgorithm = 1;
      // Strongest cipher first, as several bits may be set: TKIP with CCMP (0xC) gives 4. With no
      // pair cipher at all, the privacy bit decides between 0x101 and 0.
      if (sec & kPairCcmp) n.CipherAlgorithm = 4;
      else if (sec & kPairTkip) n.CipherAlgorithm = 2;
      else if (sec & kPairWep104) n.CipherAlgorithm = 5;
      else if (sec & kPairWep40) n.CipherAlgorithm = 1;
      else n.CipherAlgorithm = (flags & kApPrivacy) ? 0x101 : 0;
      n.SecurityEnabled = sec != 0 || (flags & kApPrivacy);
      if (!ssid.empty() && ssid == activeSsid) n.Flags |= 1;
      for (const auto& c : connections) {
        if (!ssid.empty() && c.Ssid == ssid) {
          n.ProfileName = c.Name;
          n.Flags |= 2;
          break;
        }
      }
      // Stores an index rather than a pointer, because push_back may move the elements. It has to
      // be taken before the push, while size() is still the new entry's position.
      if (!ssid.empty()) bySsid[ssid] = out.size();
      out.push_back(std::move(n));
    }
    return true;
  }

  bool Disconnect(const std::string& iface) override {
    // A device that is not connected refuses; that is no failure here.
    Call(QString::fromStdString(iface), kDevice, "Disconnect", {});
    return true;
  }

  bool SetProfile(const std::string&, const std::string& xml) override {
    WlanProfile p;
    if (!ParseWlanProfile(xml, p) || p.Name.empty()) return false;
    RegisterTypes();
    NmSettings s;
    QString existing;
    for (const auto& c : WifiConnections()) {
      if (c.Name == p.Name) {
        existing = c.Path;
        s = GetSettings(c.Path);
        break;
      }
    }
    // Only this section of a stored connection is carried over, which keeps its uuid and so its
    // identity. Update replaces the whole connection, so the other sections are rebuilt below and
    // their former contents are dropped.
    QVariantMap connection = s.value("connection");
    connection["id"] = QString::fromStdString(p.Name);
    connection["type"] = "802-11-wireless";
    if (!connection.contains("uuid")) connection["uuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    connection["autoconnect"] = p.AutoConnect;
    QVariantMap wifi;
    // Sent as a byte array because an SSID need not be valid text, and NetworkManager expects
    // bytes here, not a D-Bus string.
    wifi["ssid"] = QByteArray::fromStdString(p.Ssid);
    wifi["mode"] = "infrastructure";
    // Makes NetworkManager probe for the SSID by name, so networks that do not broadcast it can be
    // joined too.
    wifi["hidden"] = true;
    NmSettings out;
    out["connection"] = connection;
    out["802-11-wireless"] = wifi;
    if (p.Secured) {
      QVariantMap sec;
      sec["key-mgmt"] = "wpa-psk";
      sec["proto"] = QStringList{p.WpaOnly ? "wpa" : "rsn"};
      sec["psk"] = QString::fromStdString(p.PassPhrase);
      out["802-11-wireless-security"] = sec;
    }
    out["ipv4"] = QVariantMap{{"method", "auto"}};
    out["ipv6"] = QVariantMap{{"method", "auto"}};
    const QVariant arg = QVariant::fromValue(out);
    if (!existing.isEmpty()) return Call(existing, kConnection, "Update", {arg});
    return Call(kSettingsPath, kSettings, "AddConnection", {arg});
  }

  // True means the activation was accepted, not that the link is up; that shows later as bit 0 of
  // Flags in the network list. The final "/" names no particular access point and leaves the
  // choice to NetworkManager.
  bool Connect(const std::string& iface, const std::string& name) override {
    for (const auto& c : WifiConnections()) {
      if (c.Name != name) continue;
      return Call(kPath, kManager, "ActivateConnection",
                  {QVariant::fromValue(QDBusObjectPath(c.Path)),
                   QVariant::fromValue(QDBusObjectPath(QString::fromStdString(iface))),
                   QVariant::fromValue(QDBusObjectPath("/"))});
    }
    return false;
  }
};

}  // namespace

// Listing the devices serves as the probe for a running service; an empty list still gives a
// client.
std::unique_ptr<WlanClient> OpenNmClient() {
  RegisterTypes();
  if (!QDBusConnection::systemBus().isConnected()) return nullptr;
  std::vector<NmDevice> devices;
  if (!WifiDevices(devices)) return nullptr;  // NetworkManager absent or refusing
  return std::make_unique<NmClient>();
}

std::vector<WlanAdapterDevice> NmPresentAdapters() {
  std::vector<WlanAdapterDevice> out;
  std::vector<NmDevice> devices;
  if (!QDBusConnection::systemBus().isConnected() || !WifiDevices(devices)) return out;
  for (const auto& d : devices) out.push_back(DescribeInterface(d.Iface));
  return out;
}

}  // namespace platform::wlanbackend
