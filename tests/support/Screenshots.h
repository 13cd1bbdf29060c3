#pragma once
// What the screenshot tests share: the two screen sizes they are taken at,
// the folder they are saved in, and running from the program folder, where
// the pictures are loaded from by name.
#include <filesystem>
#include <string>

#include <cstdlib>

#include <QCoreApplication>

#include "ui/Scale.h"

struct ShotSize {
  int width, height, factor;
};
inline constexpr ShotSize kShotSizes[] = {{1920, 1080, 1}, {3840, 2160, 2}};

// Sets the screen size the scaling code sees.
inline void UseShotSize(const ShotSize& s) {
  const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
  setenv("ORBIVUE_SCREEN", size.c_str(), 1);
  InitScaleFactors();
}

// The main window at the screen's size, its view fitted, after the camera's
// maximise request, which the small offscreen screen would shrink.
template <class MainWindow>
void FitToShot(MainWindow& form, const ShotSize& s) {
  form.setWindowState(Qt::WindowNoState);
  form.setGeometry(0, 0, s.width, s.height);
  QCoreApplication::processEvents();
  form.FitView();
}

// The program folder as the working folder while it lives; the shots' folder made.
class InProgramFolder {
 public:
  InProgramFolder() : was_(std::filesystem::current_path()) {
    std::filesystem::current_path(ORBIVUE_BIN_DIR);
    std::filesystem::create_directories(Shots());
  }
  ~InProgramFolder() { std::filesystem::current_path(was_); }
  static std::string Shots() { return std::string(ORBIVUE_BIN_DIR) + "/screenshots"; }

 private:
  std::filesystem::path was_;
};
