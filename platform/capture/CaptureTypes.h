#pragma once
// Types shared by the capture layer: GUIDs, result codes, media types and the
// picture-property numbers the camera code uses. Plain values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::capture {

// A GUID in its usual textual layout {d1-d2-d3-d4[0..1]-d4[2..7]}.
struct Guid {
  uint32_t d1 = 0;
  uint16_t d2 = 0;
  uint16_t d3 = 0;
  std::array<uint8_t, 8> d4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const Guid& g);
// Parses the form above, with or without braces, any case. Empty on error.
std::optional<Guid> ParseGuid(const std::string& text);
// The 16 bytes as USB descriptors store a GUID (first three fields little endian).
std::array<uint8_t, 16> GuidToDescriptorBytes(const Guid& g);

// Result codes. Negative values are failures; the errno-style helper keeps
// the cause visible (0x8007xxxx with the errno in the low bits).
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x8004023Bu);
inline HRESULT HResultFromErrno(int err) {
  return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu));
}
inline bool Failed(HRESULT hr) { return hr < 0; }
inline bool Succeeded(HRESULT hr) { return hr >= 0; }

// Media types and subtypes (the registered values, so stored or compared
// GUIDs mean what they mean elsewhere).
constexpr Guid MEDIATYPE_Video{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr Guid MEDIASUBTYPE_MJPG{0x47504A4D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr Guid MEDIASUBTYPE_YUY2{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr Guid MEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr Guid FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr Guid PIN_CATEGORY_CAPTURE{0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr Guid PIN_CATEGORY_PREVIEW{0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

// Size of one stream-capability record; callers check it before reading.
constexpr int VideoStreamConfigCapsSize = 128;

// One stream format of a capture pin, or the grabber's accepted type.
struct MediaType {
  Guid majortype{};
  Guid subtype{};
  Guid formattype{};
  int32_t width = 0;   // biWidth
  int32_t height = 0;  // biHeight
  int64_t avgTimePerFrame = 0;  // 100 ns units; 0 unknown
};

// Picture properties. The numbers are the ones the camera code passes.
enum class VideoProcAmpProperty : long {
  Brightness = 0,
  Contrast = 1,
  Saturation = 3,
  BacklightCompensation = 8,
};
enum class CameraControlProperty : long {
  Exposure = 4,  // log2 seconds: -5 is 1/32 s
  Focus = 6,
};
constexpr long Flags_Auto = 1;
constexpr long Flags_Manual = 2;

// The six controls the layer knows, backend-neutral.
enum class ControlId { Brightness, Contrast, Saturation, BacklightCompensation, Exposure, Focus };
constexpr int ControlCount = 6;

// Maps the property numbers to ControlId; empty for numbers the layer does not serve.
std::optional<ControlId> ControlFromVideoProcAmp(long property);
std::optional<ControlId> ControlFromCameraControl(long property);
// "Brightness", "Contrast", ... as used in the simulated camera's files.
const char* ControlName(ControlId id);
std::optional<ControlId> ControlFromName(const std::string& name);

struct ControlRange {
  long min = 0;
  long max = 0;
  long step = 1;
  long defaultValue = 0;
  long capsFlags = Flags_Manual;  // Flags_Auto and/or Flags_Manual
};

enum class FilterState { Stopped = 0, Paused = 1, Running = 2 };

}  // namespace platform::capture
