/*
 * Converts GUIDs to and from text and into descriptor bytes, and maps property numbers and names
 * to the layer's control ids. The functions keep no state, and a lookup or parse that fails
 * returns an empty optional. Both name directions use one table whose order must match ControlId.
 */
#include "platform/capture/CaptureTypes.h"

#include <cctype>
#include <cstdio>

namespace platform::capture {

std::string GuidToString(const Guid& g) {
  // The text takes 38 characters and a terminator, so it fits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.d1, g.d2,
                g.d3, g.d4[0], g.d4[1], g.d4[2], g.d4[3], g.d4[4], g.d4[5], g.d4[6], g.d4[7]);
  return buf;
}

std::optional<Guid> ParseGuid(const std::string& text) {
  std::string s = text;
  // Braces are removed only as a pair; a single one leaves 37 characters and is refused below.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return std::nullopt;
  std::string hex;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
    if (dash) {
      if (s[i] != '-') return std::nullopt;
      continue;
    }
    // Each character is checked here, so the stoul calls below cannot throw.
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    hex += s[i];
  }
  auto byteAt = [&](size_t pos) {
    return static_cast<uint8_t>(std::stoul(hex.substr(pos * 2, 2), nullptr, 16));
  };
  Guid g;
  g.d1 = static_cast<uint32_t>(std::stoul(hex.substr(0, 8), nullptr, 16));
  g.d2 = static_cast<uint16_t>(std::stoul(hex.substr(8, 4), nullptr, 16));
  g.d3 = static_cast<uint16_t>(std::stoul(hex.substr(12, 4), nullptr, 16));
  // The first three fields use 16 digits, or 8 bytes, so d4 starts at byte 8.
  for (size_t i = 0; i < 8; ++i) g.d4[i] = byteAt(8 + i);
  return g;
}

std::array<uint8_t, 16> GuidToDescriptorBytes(const Guid& g) {
  std::array<uint8_t, 16> b{};
  // Lowest byte first: a d1 of 0x47504A4D is stored as 4D 4A 50 47.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.d1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<uint8_t>(g.d2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<uint8_t>(g.d3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = g.d4[i];
  return b;
}

std::optional<ControlId> ControlFromVideoProcAmp(long property) {
  switch (property) {
    case static_cast<long>(VideoProcAmpProperty::Brightness): return ControlId::Brightness;
    case static_cast<long>(VideoProcAmpProperty::Contrast): return ControlId::Contrast;
    case static_cast<long>(VideoProcAmpProperty::Saturation): return ControlId::Saturation;
    case static_cast<long>(VideoProcAmpProperty::BacklightCompensation):
      return ControlId::BacklightCompensation;
    default: return std::nullopt;
  }
}

// Numbered apart from the other property set: 4 is Exposure here but gives an empty result in
// ControlFromVideoProcAmp.
std::optional<ControlId> ControlFromCameraControl(long property) {
  switch (property) {
    case static_cast<long>(CameraControlProperty::Exposure): return ControlId::Exposure;
    case static_cast<long>(CameraControlProperty::Focus): return ControlId::Focus;
    default: return std::nullopt;
  }
}

namespace {
constexpr const char* kControlNames[ControlCount] = {
    "Brightness", "Contrast", "Saturation", "BacklightCompensation", "Exposure", "Focus"};
}

const char* ControlName(ControlId id) { return kControlNames[static_cast<int>(id)]; }

std::optional<ControlId> ControlFromName(const std::string& name) {
  for (int i = 0; i < ControlCount; ++i) {
    if (name == kControlNames[i]) return static_cast<ControlId>(i);
  }
  return std::nullopt;
}

}  // namespace platform::capture
