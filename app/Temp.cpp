/*
 * Small helpers shared by the program: places for temporary pictures, timestamp names, URL
 * encoding, colour parts and path trimming. MakeTempJpegPath creates the file as well as naming
 * it, and reports a failure on stderr plus an empty path, so callers test for empty. The rest are
 * short conversions that keep no state between calls.
 */
#include "app/Temp.h"

#include <cstdio>

#include "platform/paths/Paths.h"

std::string GetTempJpegFolder() { return platform::PrivateTempDir(); }

std::string GetProgramFolder() { return platform::ExeDir(); }

std::string MakeTempJpegPath() {
  const std::string folder = GetTempJpegFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "no private temporary folder for pictures\n");
    return {};
  }
  // Created with O_EXCL in a folder only this user can enter, so the name is
  // ours until the caller deletes the file; the attempts are bounded.
  std::string path = platform::CreateUniqueFile(folder, "~temp", ".jpg");
  if (path.empty()) std::fprintf(stderr, "cannot create a temporary picture in %s\n", folder.c_str());
  return path;
}

// tm_year counts from 1900 and tm_mon from 0, hence the two corrections: year 124, month 2, day 5,
// 07:08:09 becomes "20240305070809". The zero padding makes such texts sort by time.
std::string MakeTimestampText(const std::tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string MakeTimestampText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, so threads do not share a static buffer as with
  // localtime.
  localtime_r(&now, &local);
  return MakeTimestampText(local);
}

char HexDigit(int value) {
  value &= 0x0F;
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". A space becomes "+", which suits form data
// and query values but not a URL's path. The reserve covers the worst case of three characters per
// byte.
std::string UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '_' || b == '.' || b == '~') {
      out += static_cast<char>(b);
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HexDigit(b >> 4);
      out += HexDigit(b & 0x0F);
    }
  }
  return out;
}

// COLORREF keeps red in the lowest byte: 0x00332211 gives red 17, green 34, blue 51.
int GetRed(COLORREF color) { return static_cast<int>(color & 0xFF); }
int GetGreen(COLORREF color) { return static_cast<int>((color >> 8) & 0xFF); }
int GetBlue(COLORREF color) { return static_cast<int>((color >> 16) & 0xFF); }

// Takes off one backslash at most; a text ending in two keeps the first.
void StripTrailingBackslash(std::string& text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
}

std::int32_t GetAppVersionCode() { return AppVersionCode; }
