// Writes one photo of a fixed picture as the frame thread's photo writer
// does, with the size of any file it writes limited, so a test can have it
// killed at a chosen byte: photowrite <target.jpg> <format 0-3> <limit>
// (limit 0: none). Exits 0 when the photo was saved, 1 when it failed; a write
// past the limit ends it with SIGXFSZ.
#include <sys/resource.h>

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "liveview/Framethread.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string target = argv[1];
  const auto format = static_cast<TPictureFormat>(std::atoi(argv[2]));
  const long long limit = std::atoll(argv[3]);
  // Busy enough that the JPEG is hundreds of kilobytes, and the same every run.
  QImage picture(1200, 900, QImage::Format_RGB32);
  std::uint32_t seed = 12345;
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = qRgb(x % 256, y % 256, static_cast<int>(seed >> 24));
    }
  }
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (limit > 0) {
    const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
  }
  const TPhotoResult result = WritePhoto(picture, target, format);
  std::printf("%s\n", result.Saved ? result.File.c_str() : result.FailedFile.c_str());
  return result.Saved ? 0 : 1;
}
