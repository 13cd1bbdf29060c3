/*
 * Keeps each simulated camera as two "key=value" texts in a folder named after its id, and turns
 * them into structs and back. Creation runs under a lock on the root, which serialises the choice
 * of order and id; the state file is written before the description, and listing looks for the
 * description. A state change takes the camera's lock, reads the struct, lets the caller's
 * function edit it and renames a new file into place. Readers take no lock. Parsing skips lines it
 * cannot use and keeps the defaults for them.
 */
#include "platform/capture/SimCamStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::capture::sim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDescFile = "camera.txt";
constexpr const char* kStateFile = "state.txt";
// The lock is a file of its own because each rename replaces state.txt: a lock on the old file
// would not hold off a process that opens the new one.
constexpr const char* kStateLock = "state.lock";
// A plain file, so ListSimCameras passes over it.
constexpr const char* kRootLock = ".lock";
// Largest simulated picture side; the frame converter accepts no more.
constexpr long kMaxSide = 8192;

// An exclusive flock on a file, released (and the fd closed) on scope exit.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // An flock belongs to the open file, so two FileLocks on one path exclude each other even
    // within a process; taking a second while holding the first waits forever.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Writes beside the target and renames over it, so readers see the old or
// the new file, never a partial one.
bool WriteTextAtomic(const std::string& path, const std::string& text) {
  // The pid keeps processes apart; within a process, the callers already hold the camera's or the
  // root's lock.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // A full disk shows up here, before the rename could put a short file in place.
    if (!out.flush()) return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Splits at the first '=', so "name=A=B" gives "name" and "A=B". Lines without '=' are dropped;
// order and duplicates are kept, so a later line wins where the reader assigns the key to a single
// field.
std::vector<std::pair<std::string, std::string>> ParseLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return lines;
}

bool ToLong(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, hence the reset. The
  // test of *end rejects text such as "12x"; out is left alone on failure.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

const char* SubtypeName(const Guid& g) { return g == MEDIASUBTYPE_YUY2 ? "YUY2" : "MJPG"; }

std::string FormatDesc(const SimCameraDesc& d) {
  std::ostringstream o;
  o << "order=" << d.order << "\n";
  // Left out for a camera without a name, which ReadSimCamera tells apart from an empty one
  // ("name=").
  if (d.hasFriendlyName) o << "name=" << d.friendlyName << "\n";
  o << "vid=" << d.vid << "\npid=" << d.pid << "\n";
  if (!d.devicePath.empty()) o << "path=" << d.devicePath << "\n";
  for (const auto& f : d.formats)
    o << "format=" << SubtypeName(f.subtype) << " " << f.width << "x" << f.height << " " << f.fps
      << "\n";
  for (const auto& c : d.controls)
    o << "control=" << ControlName(c.id) << " " << c.range.min << " " << c.range.max << " "
      << c.range.step << " " << c.range.defaultValue << " " << c.range.capsFlags << "\n";
  o << "xu=" << d.xuUnit << "\n";
  return o.str();
}

std::string FormatState(const SimCameraState& s) {
  std::ostringstream o;
  o << "plugged=" << (s.plugged ? 1 : 0) << "\n";
  for (int i = 0; i < ControlCount; ++i)
    o << ControlName(static_cast<ControlId>(i)) << "=" << s.values[i] << " " << s.flags[i] << "\n";
  return o.str();
}

bool ParseState(const std::string& text, SimCameraState& s) {
  // Starting from the defaults, a control without a usable line has value 0 and flags 0, and a
  // text without "plugged" means a plugged camera.
  s = SimCameraState{};
  for (const auto& [key, value] : ParseLines(text)) {
    if (key == "plugged") {
      s.plugged = value == "1";
      continue;
    }
    auto id = ControlFromName(key);
    if (!id) continue;
    std::istringstream in(value);
    long v = 0, f = 0;
    if (in >> v >> f) {
      s.values[static_cast<int>(*id)] = v;
      s.flags[static_cast<int>(*id)] = f;
    }
  }
  return true;
}

// The id becomes a folder name under the root. Letters, digits, '-' and '_' leave no way to write
// a path separator or "..".
bool ValidId(const std::string& id) {
  if (id.empty() || id.size() > 64 || id[0] == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

bool ValidHex4(const std::string& s) {
  return s.size() == 4 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string SimCamRoot() {
  const char* dir = std::getenv("ORBIVUE_SIMCAM_DIR");
  return dir ? std::string(dir) : std::string();
}

SimCameraDesc DefaultDocumentCamera() {
  SimCameraDesc d;
  d.friendlyName = "USB Document Camera";
  d.vid = "0c45";
  d.pid = "1111";
  d.formats = {
      {MEDIASUBTYPE_MJPG, 3264, 2448, 15}, {MEDIASUBTYPE_MJPG, 2592, 1944, 15},
      {MEDIASUBTYPE_MJPG, 1920, 1080, 30}, {MEDIASUBTYPE_MJPG, 1280, 720, 30},
      {MEDIASUBTYPE_MJPG, 640, 480, 30},   {MEDIASUBTYPE_YUY2, 1280, 720, 10},
      {MEDIASUBTYPE_YUY2, 640, 480, 30},
  };
  constexpr long both = Flags_Auto | Flags_Manual;
  d.controls = {
      {ControlId::Brightness, {-64, 64, 1, 0, Flags_Manual}},
      {ControlId::Contrast, {0, 64, 1, 32, Flags_Manual}},
      {ControlId::Saturation, {0, 128, 1, 64, Flags_Manual}},
      {ControlId::BacklightCompensation, {0, 255, 1, 0, Flags_Manual}},
      {ControlId::Exposure, {-13, -1, 1, -6, both}},
      {ControlId::Focus, {0, 1023, 1, 512, both}},
  };
  return d;
}

// A path given in the description is used as it stands. Otherwise the default camera with id
// "cam1" gets "usb#vid_0c45&pid_1111&mi_00#simcam-cam1#video0".
std::string SimDevicePath(const SimCameraDesc& desc) {
  if (!desc.devicePath.empty()) return desc.devicePath;
  std::string vid = desc.vid, pid = desc.pid, id = desc.id;
  std::transform(vid.begin(), vid.end(), vid.begin(), ::tolower);
  std::transform(pid.begin(), pid.end(), pid.begin(), ::tolower);
  std::transform(id.begin(), id.end(), id.begin(), ::tolower);
  return "usb#vid_" + vid + "&pid_" + pid + "&mi_00#simcam-" + id + "#video0";
}

// Splits at the first 'x': "1920x1080" gives 1920 and 1080, while "1920x1080x2" fails because
// ToLong refuses "1080x2". A side of 8192 passes, 8193 does not.
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
  auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  long w = 0, h = 0;
  if (!ToLong(text.substr(0, x), w) || !ToLong(text.substr(x + 1), h)) return std::nullopt;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
  return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

// The id is the last component of the path, so cameraDir must not end in a slash. A missing vid or
// pid line leaves the struct's default.
std::optional<SimCameraDesc> ReadSimCamera(const std::string& cameraDir) {
  std::string text;
  if (!ReadText(cameraDir + "/" + kDescFile, text)) return std::nullopt;
  SimCameraDesc d;
  d.id = fs::path(cameraDir).filename().string();
  // The struct starts out with a name; clearing it makes a text without a "name" line describe a
  // nameless camera.
  d.hasFriendlyName = false;
  d.friendlyName.clear();
  for (const auto& [key, value] : ParseLines(text)) {
    long n = 0;
    if (key == "order" && ToLong(value, n)) {
      d.order = static_cast<int>(n);
    } else if (key == "name") {
      d.hasFriendlyName = true;
      d.friendlyName = value;
    } else if (key == "vid") {
      d.vid = value;
    } else if (key == "pid") {
      d.pid = value;
    } else if (key == "path") {
      d.devicePath = value;
    } else if (key == "xu" && ToLong(value, n)) {
      d.xuUnit = static_cast<int>(n);
    } else if (key == "format") {
      std::istringstream in(value);
      std::string sub, size;
      long fps = 0;
      // A bad format line is dropped alone; the rest of the description still counts.
      if (!(in >> sub >> size >> fps) || fps <= 0 || fps > 120) continue;
      auto wh = ParseSize(size);
      if (!wh || (sub != "MJPG" && sub != "YUY2")) continue;
      d.formats.push_back({sub == "YUY2" ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_MJPG, wh->first,
                           wh->second, static_cast<int32_t>(fps)});
    } else if (key == "control") {
      std::istringstream in(value);
      std::string name;
      SimControl c;
      if (!(in >> name >> c.range.min >> c.range.max >> c.range.step >> c.range.defaultValue >>
            c.range.capsFlags))
        continue;
      auto id = ControlFromName(name);
      if (!id) continue;
      c.id = *id;
      d.controls.push_back(c);
    }
  }
  return d;
}

std::string CreateSimCamera(const std::string& root, SimCameraDesc desc) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (!fs::is_directory(root)) return {};
  if (!ValidHex4(desc.vid) || !ValidHex4(desc.pid)) return {};
  FileLock rootLock(root + "/" + kRootLock);
  if (!rootLock.Held()) return {};
  int maxOrder = 0;
  // With orders 1 and 3 present, the new camera gets 4. The root lock is held until return, so two
  // creators cannot pick the same number.
  for (const auto& cam : ListSimCameras(root)) maxOrder = std::max(maxOrder, cam.order);
  desc.order = maxOrder + 1;
  if (desc.id.empty()) {
    // The search starts at the new order: if "cam4" is taken, "cam5" is tried next.
    for (int n = desc.order;; ++n) {
      desc.id = "cam" + std::to_string(n);
      if (!fs::exists(root + "/" + desc.id)) break;
    }
  }
  if (!ValidId(desc.id)) return {};
  std::string dir = root + "/" + desc.id;
  // create_directory returns false for a folder that is already there, so an existing camera is
  // refused, not overwritten.
  if (!fs::create_directory(dir, ec)) return {};
  SimCameraState state;
  for (const auto& c : desc.controls) {
    int i = static_cast<int>(c.id);
    state.values[i] = c.range.defaultValue;
    bool autoStart = (c.id == ControlId::Exposure || c.id == ControlId::Focus) &&
                     (c.range.capsFlags & Flags_Auto);
    state.flags[i] = autoStart ? Flags_Auto : Flags_Manual;
  }
  // The state first: a camera becomes visible with its description.
  if (!WriteTextAtomic(dir + "/" + kStateFile, FormatState(state)) ||
      !WriteTextAtomic(dir + "/" + kDescFile, FormatDesc(desc))) {
    // Clears the half-made folder so that the id can be used again.
    fs::remove_all(dir, ec);
    return {};
  }
  return desc.id;
}

// Takes no lock, because CreateSimCamera calls it while holding the root lock. A missing root
// gives an empty list, and a folder without a readable camera.txt is skipped.
std::vector<SimCameraDesc> ListSimCameras(const std::string& root) {
  std::vector<SimCameraDesc> cams;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (!entry.is_directory(ec)) continue;
    if (auto d = ReadSimCamera(entry.path().string())) cams.push_back(std::move(*d));
  }
  std::sort(cams.begin(), cams.end(), [](const SimCameraDesc& a, const SimCameraDesc& b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  return cams;
}

bool ReadSimState(const std::string& cameraDir, SimCameraState& state) {
  std::string text;
  if (!ReadText(cameraDir + "/" + kStateFile, text)) return false;
  return ParseState(text, state);
}

// The change function runs with the camera's lock held, so it must not call UpdateSimState for the
// same camera: that call would wait for its own caller.
bool UpdateSimState(const std::string& cameraDir,
                    const std::function<void(SimCameraState&)>& change) {
  if (!fs::is_directory(cameraDir)) return false;
  FileLock lock(cameraDir + "/" + kStateLock);
  if (!lock.Held()) return false;
  SimCameraState state;
  if (!ReadSimState(cameraDir, state)) return false;
  change(state);
  return WriteTextAtomic(cameraDir + "/" + kStateFile, FormatState(state));
}

}  // namespace platform::capture::sim
