#include "platform/sysutils/StrToInt.h"

#include <climits>

namespace platform {
namespace {

// The start of text for a message: whole when short, else cut before a UTF-8
// character that would not fit, with an ellipsis.
std::string Quoted(const std::string& text) {
  if (text.size() <= kMaxQuotedTextBytes) return text;
  std::size_t cut = kMaxQuotedTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "\u2026";
}

}  // namespace

int StrToInt(const std::string& text) {
  auto fail = [&]() -> int {
    throw EConvertError("'" + Quoted(text) + "' is not a valid integer value");
  };
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return fail();
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return fail();
    value = value * 10 + (c - '0');
    // One beyond INT_MAX is allowed through for INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) return fail();
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return fail();
  return static_cast<int>(value);
}

}  // namespace platform
