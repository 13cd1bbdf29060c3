#pragma once
// The class library's strict text-to-integer conversion, which the settings
// file relies on for every numeric key. Any thread.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform {

// The most of a text that its error message quotes, in bytes: a longer text
// (a settings file can hold megabytes in one value) is cut at a character
// boundary within this many bytes and ends in an ellipsis.
constexpr std::size_t kMaxQuotedTextBytes = 48;

// Raised when a text is no integer; what() is "'<text>' is not a valid
// integer value", the text cut to kMaxQuotedTextBytes.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Converts optional leading blanks, an optional sign and decimal digits that
// fit a 32-bit int. Anything else (also an empty text or trailing characters)
// raises EConvertError.
int StrToInt(const std::string& text);

}  // namespace platform
