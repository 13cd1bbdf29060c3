#pragma once
// The system's "ANSI code page": Simplified Chinese GBK (code page 936),
// converted through iconv. Any thread.
#include <string>

namespace platform {

// The iconv name of the ANSI code page.
inline constexpr const char* kAnsiCodePage = "CP936";

// Converts UTF-8 text to the ANSI code page. A character the code page cannot
// hold, and every malformed UTF-8 sequence, becomes '?', as the Windows
// conversion does with its default character; the rest of the text is kept.
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace platform
