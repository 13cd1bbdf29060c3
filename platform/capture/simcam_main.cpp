// simcam: creates, lists, unplugs and replugs simulated cameras and presses
// their keys. The folder is ORBIVUE_SIMCAM_DIR, or --dir DIR before the command.
//
//   simcam [--dir DIR] create [--id ID] [--name NAME | --no-name] [--vid XXXX] [--pid YYYY]
//                             [--path PATH] [--sizes WxH,...] [--formats SUB:WxH@FPS,...]
//   simcam [--dir DIR] list
//   simcam [--dir DIR] press ID KEY
//   simcam [--dir DIR] unplug ID
//   simcam [--dir DIR] replug ID
//
// --sizes gives MJPG sizes (30 fps up to 1920x1080, 15 fps above); --formats
// gives formats in order, SUB being MJPG or YUY2. Exit code 0 on success.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/capture/SimCamStore.h"
#include "platform/capture/TestCard.h"

using namespace platform::capture;
using namespace platform::capture::sim;

namespace {

constexpr int kLargeSizeFps = 15;
constexpr int kSmallSizeFps = 30;
// This is 2073600 pixels. The test in ParseSizes is strict, so 1920x1080 itself keeps 30 fps and
// 1920x1200 gets 15.
constexpr long kFullHdPixels = 1920L * 1080L;

int Usage() {
  std::fprintf(stderr,
               "usage: simcam [--dir DIR] create [--id ID] [--name NAME|--no-name] [--vid XXXX] "
               "[--pid YYYY] [--path PATH] [--sizes WxH,...] [--formats SUB:WxH@FPS,...]\n"
               "       simcam [--dir DIR] list | press ID KEY | unplug ID | replug ID\n");
  return 2;
}

// Empty pieces are dropped, so "a,,b" gives two items and an empty text none, which the parsers
// then refuse.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep))
    if (!item.empty()) out.push_back(item);
  return out;
}

// Replaces what out held, which is how --sizes overrides the default formats. One bad item fails
// the whole list; out may then be partly filled, and Create gives up before using it.
bool ParseSizes(const std::string& text, std::vector<StreamFormat>& out) {
  out.clear();
  for (const auto& s : Split(text, ',')) {
    auto wh = ParseSize(s);
    if (!wh) return false;
    long pixels = static_cast<long>(wh->first) * wh->second;
    out.push_back({MEDIASUBTYPE_MJPG, wh->first, wh->second,
                   pixels > kFullHdPixels ? kLargeSizeFps : kSmallSizeFps});
  }
  return !out.empty();
}

bool ParseFormats(const std::string& text, std::vector<StreamFormat>& out) {
  out.clear();
  for (const auto& item : Split(text, ',')) {
    auto colon = item.find(':');
    auto at = item.find('@');
    if (colon == std::string::npos) return false;
    std::string sub = item.substr(0, colon);
    // In "MJPG:640x480@15" the colon is at 4 and the at sign at 12, so the size is the 7
    // characters from 5. Without a rate the text runs to the end and 30 fps applies.
    std::string size = item.substr(colon + 1, at == std::string::npos ? std::string::npos : at - colon - 1);
    int fps = kSmallSizeFps;
    if (at != std::string::npos) {
      char* end = nullptr;
      long v = std::strtol(item.c_str() + at + 1, &end, 10);
      if (*end != '\0' || v <= 0 || v > 120) return false;
      fps = static_cast<int>(v);
    }
    auto wh = ParseSize(size);
    if (!wh || (sub != "MJPG" && sub != "YUY2")) return false;
    out.push_back({sub == "YUY2" ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_MJPG, wh->first, wh->second, fps});
  }
  return !out.empty();
}

// Starts from the default camera and lets the options replace parts of it. They are all read
// before the store is touched, so a usage error creates nothing. --sizes and --formats fill the
// same list, so the later one wins.
int Create(const std::string& root, const std::vector<std::string>& args) {
  SimCameraDesc desc = DefaultDocumentCamera();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-name") {
      desc.hasFriendlyName = false;
      desc.friendlyName.clear();
      continue;
    }
    if (i + 1 >= args.size()) return Usage();
    const std::string& v = args[++i];
    if (a == "--id") desc.id = v;
    else if (a == "--name") desc.friendlyName = v;
    else if (a == "--vid") desc.vid = v;
    else if (a == "--pid") desc.pid = v;
    else if (a == "--path") desc.devicePath = v;
    else if (a == "--sizes") {
      if (!ParseSizes(v, desc.formats)) return Usage();
    } else if (a == "--formats") {
      if (!ParseFormats(v, desc.formats)) return Usage();
    } else {
      return Usage();
    }
  }
  std::string id = CreateSimCamera(root, desc);
  if (id.empty()) {
    std::fprintf(stderr, "simcam: cannot create the camera in %s\n", root.c_str());
    return 1;
  }
  // The camera's pictures are made now, not at the first stream of each size.
  for (const StreamFormat& f : desc.formats)
    if (f.subtype == MEDIASUBTYPE_MJPG) StoredTestCardMjpeg(root + "/" + id, f.width, f.height);
  // The id alone goes to standard output, so a script can capture it; errors go to stderr.
  std::printf("%s\n", id.c_str());
  return 0;
}

// Prints one tab-separated line per camera: id, state, key, name and path. A camera whose state
// cannot be read is still listed, as gone.
int List(const std::string& root) {
  for (const auto& cam : ListSimCameras(root)) {
    SimCameraState state;
    bool ok = ReadSimState(root + "/" + cam.id, state);
    long key = state.values[static_cast<int>(ControlId::BacklightCompensation)];
    std::printf("%s\t%s\tkey=%ld\t%s\t%s\n", cam.id.c_str(),
                !ok ? "gone" : state.plugged ? "plugged" : "unplugged", key,
                cam.hasFriendlyName ? cam.friendlyName.c_str() : "-", SimDevicePath(cam).c_str());
  }
  return 0;
}

// The pointer leads into d, so it is valid only while the description lives; it is null when the
// camera lacks the control.
const SimControl* FindControl(const SimCameraDesc& d, ControlId id) {
  for (const auto& c : d.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// A press is simulated by writing the key code into the backlight compensation value of the stored
// state, where List reads it back. Nothing here clears it afterwards.
int Press(const std::string& root, const std::string& id, const std::string& keyText) {
  auto desc = ReadSimCamera(root + "/" + id);
  if (!desc) {
    std::fprintf(stderr, "simcam: no camera %s\n", id.c_str());
    return 1;
  }
  char* end = nullptr;
  long key = std::strtol(keyText.c_str(), &end, 10);
  const SimControl* c = FindControl(*desc, ControlId::BacklightCompensation);
  // For an empty text strtol leaves end on the terminator, so that case needs its own test; c is
  // checked before its range is read.
  if (keyText.empty() || *end != '\0' || !c || key < c->range.min || key > c->range.max) {
    std::fprintf(stderr, "simcam: key %s is not a key code of this camera\n", keyText.c_str());
    return 1;
  }
  bool ok = UpdateSimState(root + "/" + id, [&](SimCameraState& s) {
    s.values[static_cast<int>(ControlId::BacklightCompensation)] = key;
  });
  return ok ? 0 : 1;
}

// Changes the plugged flag alone. The description is read first to give an unknown id its own
// message; both failures return 1.
int SetPlugged(const std::string& root, const std::string& id, bool plugged) {
  if (!ReadSimCamera(root + "/" + id)) {
    std::fprintf(stderr, "simcam: no camera %s\n", id.c_str());
    return 1;
  }
  return UpdateSimState(root + "/" + id, [&](SimCameraState& s) { s.plugged = plugged; }) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string root = SimCamRoot();
  // Counts only as the first argument and wins over the folder from SimCamRoot. It is cut off with
  // its value, so that the command becomes args[0].
  if (args.size() >= 2 && args[0] == "--dir") {
    root = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (root.empty()) {
    std::fprintf(stderr, "simcam: set ORBIVUE_SIMCAM_DIR or pass --dir DIR\n");
    return 2;
  }
  if (args.empty()) return Usage();
  const std::string cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Argument counts are part of the match, so a known command with too few or too many falls
  // through to the usage text; create checks its own.
  if (cmd == "create") return Create(root, rest);
  if (cmd == "list" && rest.empty()) return List(root);
  if (cmd == "press" && rest.size() == 2) return Press(root, rest[0], rest[1]);
  if (cmd == "unplug" && rest.size() == 1) return SetPlugged(root, rest[0], false);
  if (cmd == "replug" && rest.size() == 1) return SetPlugged(root, rest[0], true);
  return Usage();
}
