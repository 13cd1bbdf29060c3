// The OCR server's JSON replies as the client and the job thread read them:
// the token reply, the table request's id and the poll state.
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents/Cloud_ocr_api.h"
#include "documents/Ocrthread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  std::string token = "kept";
  if (!ParseAccessToken(reply, token) && token != "kept") __builtin_trap();
  OcrThread::ParseRequestId(reply);
  const int state = OcrThread::ParsePollReply(reply);
  if (state < -1 || state > 1) __builtin_trap();
  return 0;
}
