#pragma once
// The main window on a chosen screen with the tool palette laid over it, in
// a private program folder and home. The edition flags are set before the
// palette is built, as the main window's construction sets them.
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "support/LoopUntil.h"
#include "support/ScreenFixture.h"
#include "support/TempDir.h"
#include "ui/Languages.h"

class CanvasFixture : public ScreenFixture {
 protected:
  void Build(int width, int height, bool board = false, bool help = false) {
    UseScreen(width, height);
    if (const char* h = std::getenv("HOME")) previousHome = h;
    setenv("HOME", homeDir.path().c_str(), 1);
    SetLanguage(ulEnglish);
    form = std::make_unique<TMainForm>(nullptr, exeDir.path());
    form->resize(width, height);
    form->BlackboardButtonEnabled = board;
    form->HelpButtonEnabled = help;
    canvas = CreateFormCanvas(form.get());
  }
  void TearDown() override {
    if (form) form->close();  // as the program does: closed before freed
    form.reset();
    canvas = nullptr;
    if (!previousHome.empty()) setenv("HOME", previousHome.c_str(), 1);
    ScreenFixture::TearDown();
  }
  TempDir exeDir, homeDir;
  std::string previousHome;
  std::unique_ptr<TMainForm> form;
  TFormCanvas* canvas = nullptr;  // owned by the main window
};
