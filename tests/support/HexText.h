#pragma once
// Bytes as lower-case hexadecimal text and back, as the simulated WLAN's
// files name networks.
#include <fstream>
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

// The bytes named by the hexadecimal text on the first line of a file ("" for
// a missing or empty file): the SSID the simulated adapter is joined to when
// given its "link" file.
inline std::string UnhexFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string hex, bytes;
  std::getline(in, hex);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}
