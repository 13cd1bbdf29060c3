// Resident memory of the photo strip: a main window with its strip, then 50
// camera photos of 3264 x 2448 added as stored photos, then one of them shown
// full screen. Prints the resident size after each step and the time one
// add takes.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Main.h"
#include "app/Photostrip.h"
#include "tests/support/TestJpeg.h"

namespace {

constexpr int PhotoWidth = 3264, PhotoHeight = 2448, Photos = 50;

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

void Print(const char* step) {
  std::printf("%-44s %8.1f MiB resident\n", step, ResidentKb() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  char exeTemplate[] = "/tmp/strip_bench_XXXXXX";
  const char* exeDir = mkdtemp(exeTemplate);
  if (!exeDir) return 1;
  setenv("HOME", exeDir, 1);

  // A page-like camera photo, encoded as the camera side writes it.
  const std::string photo = std::string(exeDir) + "/photo.jpg";
  {
    const auto jpeg = EncodeTestJpeg(TestCardRgb(PhotoWidth, PhotoHeight), PhotoWidth,
                                     PhotoHeight, JpegSampling::k420, 75);
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    std::printf("photo file %zu bytes\n", jpeg.size());
  }
  {
    TMainForm form(nullptr, exeDir);
    TPhotoStrip strip(form);
    Print("main window and strip");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Photos; ++i) strip.AddSavedPhoto(photo);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Print("after adding 50 photos of 3264 x 2448");
    std::printf("add one photo %.1f ms\n", ms / Photos);
    strip.SelectPhotoItem(0);
    Print("one of them shown full screen");
    strip.ReturnToLiveView();
    Print("back to the live view");
    std::printf("items %d\n", strip.PhotoItemCount());
  }
  std::error_code error;
  std::filesystem::remove_all(exeDir, error);
  return 0;
}
