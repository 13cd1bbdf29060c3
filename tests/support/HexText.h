#pragma once
// Bytes as lower-case hexadecimal text, as the simulated WLAN's files name
// networks.
#include <string>

inline std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(d[b >> 4]);
    out.push_back(d[b & 15]);
  }
  return out;
}
