#include "platform/codepage/Codepage.h"

#include <iconv.h>
#include <cerrno>
#include <memory>

namespace platform {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Bytes of the one character (or malformed sequence) at `in` that gets one
// '?': the lead byte and the continuation bytes it announces, never a byte
// that could start the next character.
size_t BadSequenceLength(const char* in, size_t inLeft) {
  auto lead = static_cast<unsigned char>(in[0]);
  size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < announced && n < inLeft && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8) {
  iconv_t raw = iconv_open(kAnsiCodePage, "UTF-8");
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::string(utf8.size(), '?');
  IconvHandle cd(raw);

  std::string out;
  // GBK never needs more bytes than UTF-8 for the same text.
  out.resize(utf8.size() + 16);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    size_t rc = iconv(cd.get(), &in, &inLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ (not representable or malformed) or EINVAL (cut short at the end).
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = '?';
    size_t skip = errno == EINVAL ? inLeft : BadSequenceLength(in, inLeft);
    in += skip;
    inLeft -= skip;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

}  // namespace platform
