#include "platform/screen/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Width in the high half, height in the low half: one atomic, so a reader
// never sees the width of one screen with the height of another.
std::atomic<std::uint64_t> gScreenSize{0};

std::uint64_t Pack(TSize s) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.cx)) << 32) |
         static_cast<std::uint32_t>(s.cy);
}

TSize Unpack(std::uint64_t v) {
  return TSize{static_cast<std::int32_t>(v >> 32), static_cast<std::int32_t>(v & 0xffffffffu)};
}

bool ParsePositive(std::string_view text, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return false;
  *out = v;
  return true;
}

// "WIDTHxHEIGHT", both positive decimal numbers.
bool SizeFromEnvironment(TSize* size) {
  const char* env = std::getenv("ORBIVUE_SCREEN");
  if (!env || !*env) return false;
  std::string_view text(env);
  size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  int w = 0, h = 0;
  if (!ParsePositive(text.substr(0, x), &w) || !ParsePositive(text.substr(x + 1), &h)) return false;
  *size = TSize{w, h};
  return true;
}

}  // namespace

TSize UpdateScreenSize() {
  TSize size;
  if (!SizeFromEnvironment(&size) && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect g = screen->geometry();
      size = TSize{g.width(), g.height()};
    }
  }
  gScreenSize.store(Pack(size));
  return size;
}

TSize CurrentScreenSize() { return Unpack(gScreenSize.load()); }

}  // namespace platform
