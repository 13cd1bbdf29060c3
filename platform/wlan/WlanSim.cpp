// The simulated WLAN: one process-wide set of stored profiles, everything
// else in the files of the simulation folder.
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/wlan/WlanBackends.h"

namespace platform::wlanbackend {

namespace {

struct SimHotspot {
  std::string Ssid;
  unsigned Quality = 0, Auth = 1, Cipher = 0, Reason = 0, Bssids = 1;
  std::string PassPhrase;
};

// Guards profiles, which all clients in the process share. Unlike the link file, stored profiles
// end with the process.
std::mutex profilesLock;
std::map<std::string, WlanProfile> profiles;  // by profile name

// A missing file reads as no lines. Dropping a trailing carriage return lets files with CRLF
// endings parse alike.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Empty fields are kept so that positions stay fixed: n tabs give n + 1 fields, and an empty line
// gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Nine digits at most, so the largest value, 999999999, fits a 32-bit unsigned and stoul cannot
// throw. Signs and blanks are refused.
bool ToUnsigned(const std::string& s, unsigned& v) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  v = static_cast<unsigned>(std::stoul(s));
  return true;
}

std::vector<SimHotspot> ReadHotspots(const std::string& dir) {
  std::vector<SimHotspot> out;
  for (const auto& line : ReadLines(dir + "/hotspots")) {
    const auto f = SplitTabs(line);
    // Only the seventh field, the pass phrase, may be absent. A short line, bad hex or a bad
    // number drops that hotspot and leaves the others.
    if (f.size() < 6) continue;
    SimHotspot h;
    if (!FromHex(f[0], h.Ssid) || !ToUnsigned(f[1], h.Quality) || !ToUnsigned(f[2], h.Auth) ||
        !ToUnsigned(f[3], h.Cipher) || !ToUnsigned(f[4], h.Reason) || !ToUnsigned(f[5], h.Bssids))
      continue;
    // A radio reports no more than an SSID holds.
    if (h.Ssid.size() > MaxSsidBytes) h.Ssid.resize(MaxSsidBytes);
    if (h.Quality > 100) h.Quality = 100;
    if (f.size() > 6) h.PassPhrase = f[6];
    out.push_back(std::move(h));
  }
  return out;
}

std::string ReadLink(const std::string& dir) {
  const auto lines = ReadLines(dir + "/link");
  std::string bytes;
  if (lines.empty() || !FromHex(lines[0], bytes)) return {};
  return bytes;
}

bool WriteLink(const std::string& dir, const std::string& ssid) {
  // The text goes to a temporary file that is then renamed to link, so a reader does not meet a
  // half-written one. The inner block closes the stream, and so flushes it, before the rename.
  const std::string tmp = dir + "/link.tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << ToHex(ssid) << '\n';
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), (dir + "/link").c_str()) == 0;
}

class SimClient : public WlanClient {
 public:
  explicit SimClient(std::string dir) : dir_(std::move(dir)) {}

  bool EnumInterfaces(std::vector<WlanInterfaceInfo>& out) override {
    out.clear();
    int n = 0;
    for (const auto& a : SimPresentAdapters(dir_)) {
      // Ids are positions among the usable lines of the adapters file: sim0, sim1 and so on.
      // Editing the file can shift them, and Known checks each id against the current contents, so
      // the id of a removed last adapter fails at once.
      out.push_back({"sim" + std::to_string(n++), a.Description});
    }
    return true;
  }

  bool Scan(const std::string& iface) override { return Known(iface); }

  bool GetAvailableNetworkList(const std::string& iface,
                               std::vector<WlanNetworkInfo>& out) override {
    if (!Known(iface)) return false;
    out.clear();
    const std::string link = ReadLink(dir_);
    std::lock_guard lock(profilesLock);
    for (const auto& h : ReadHotspots(dir_)) {
      WlanNetworkInfo n;
      n.Ssid = h.Ssid;
      n.Quality = h.Quality;
      n.AuthAlgorithm = h.Auth;
      n.CipherAlgorithm = h.Cipher;
      n.Connectable = h.Reason == 0;
      n.NotConnectableReason = h.Reason;
      n.BssidCount = h.Bssids;
      n.SecurityEnabled = !h.PassPhrase.empty();
      // The link file names a network, not an interface, so each simulated adapter shows the same
      // one as connected.
      if (!h.Ssid.empty() && h.Ssid == link) n.Flags |= 1;
      // When several profiles share the SSID, map order decides: the name that sorts first is
      // reported.
      for (const auto& [name, p] : profiles) {
        if (p.Ssid == h.Ssid && !h.Ssid.empty()) {
          n.ProfileName = name;
          n.Flags |= 2;
          break;
        }
      }
      out.push_back(std::move(n));
    }
    return true;
  }

  bool Disconnect(const std::string& iface) override {
    // An empty SSID leaves a blank first line, which ReadLink takes as not joined.
    return Known(iface) && WriteLink(dir_, {});
  }

  bool SetProfile(const std::string& iface, const std::string& xml) override {
    WlanProfile p;
    if (!Known(iface) || !ParseWlanProfile(xml, p) || p.Name.empty()) return false;
    std::lock_guard lock(profilesLock);
    profiles[p.Name] = p;
    return true;
  }

  bool Connect(const std::string& iface, const std::string& name) override {
    if (!Known(iface)) return false;
    WlanProfile p;
    {
      // The profile is copied so that the lock is not held during the file work below.
      std::lock_guard lock(profilesLock);
      auto it = profiles.find(name);
      if (it == profiles.end()) return false;
      p = it->second;
    }
    // The request is accepted; the join happens only with the right key.
    for (const auto& h : ReadHotspots(dir_)) {
      if (h.Ssid.empty() || h.Ssid != p.Ssid || h.Reason != 0) continue;
      // An open hotspot needs a profile without security, a protected one the exact pass phrase.
      // Only the first connectable hotspot of that SSID is tried. On a mismatch the link file
      // stays as it was and the caller still gets true, so the outcome has to be read from the
      // network list.
      const bool keyFits = h.PassPhrase.empty() ? !p.Secured
                                                : (p.Secured && p.PassPhrase == h.PassPhrase);
      if (keyFits) WriteLink(dir_, h.Ssid);
      break;
    }
    return true;
  }

 private:
  bool Known(const std::string& iface) {
    std::vector<WlanInterfaceInfo> list;
    EnumInterfaces(list);
    for (const auto& i : list)
      if (i.Id == iface) return true;
    return false;
  }

  std::string dir_;
};

}  // namespace

std::unique_ptr<WlanClient> OpenSimClient(const std::string& dir) {
  if (dir.empty()) return nullptr;
  return std::make_unique<SimClient>(dir);
}

std::vector<WlanAdapterDevice> SimPresentAdapters(const std::string& dir) {
  std::vector<WlanAdapterDevice> out;
  if (dir.empty()) return out;
  for (const auto& line : ReadLines(dir + "/adapters")) {
    const auto f = SplitTabs(line);
    // A description is required, while a missing hardware id becomes an empty string.
    if (f.empty() || f[0].empty()) continue;
    out.push_back({f[0], f.size() > 1 ? f[1] : std::string()});
  }
  return out;
}

}  // namespace platform::wlanbackend
