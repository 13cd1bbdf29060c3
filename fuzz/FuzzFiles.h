#pragma once
// A private folder for fuzz targets that read files, made once per run and
// removed at exit, and a helper that puts an input into a file there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzzfiles {

inline const std::string& Folder() {
  // Kept for the whole run and never destroyed: the exit handler that removes
  // the folder runs after the static objects made before it are gone.
  static const std::string* folder = [] {
    // In memory where the machine has it: the writers sync every file they
    // write, which on a disk would cost most of each run.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "orbivue-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return made;
  }();
  return *folder;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

}  // namespace fuzzfiles
