// The Wi-Fi camera's small replies: the /key body, and the /resolution block,
// which the camera layer turns into its resolution table when the SDK
// accepts it. Byte 0 picks the reply; the rest is the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "camera/Wifi_camera_api.h"
#include "platform/wifisdk/WifiReplies.h"

namespace {

std::string gBody;  // the /resolution body the fake camera answers with

const std::uint8_t* AnswerResolution(const char*) {
  if (!platform::IsResolutionReply(gBody)) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(gBody.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    TWifiSdkCalls calls = DefaultWifiSdkCalls();
    calls.GetResolution = AnswerResolution;
    SetWifiSdkCalls(calls);
    return true;
  }();
  (void)installed;
  if (size < 1 || size > 8192) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    if (platform::KeyReplyState(body) < 0) __builtin_trap();  // nine digits at most
    return 0;
  }
  gBody = body;
  if (!WifiCam_LoadResolutions()) return 0;
  const int count = WifiCam_GetResolutionCount();
  if (count < 0 || count > 5) __builtin_trap();
  for (int i = -1; i <= count; ++i) {
    WifiCam_GetResolutionWidth(i);
    WifiCam_GetResolutionHeight(i);
  }
  return 0;
}
