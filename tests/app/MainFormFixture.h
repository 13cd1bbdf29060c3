#pragma once
// A main window built in a private program folder, with a private Documents
// folder, and the messages it dispatched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "ui/Languages.h"
#include "app/Main.h"
#include "support/TempDir.h"

class RecordingMainForm : public TMainForm {
 public:
  using TMainForm::TMainForm;
  void Dispatch(TMessage& message) override {
    seen.push_back(message.Msg);
    TMainForm::Dispatch(message);
  }
  std::vector<UINT> seen;
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetLanguage(ulEnglish);
  }
  void TearDown() override {
    // As the program does: closed (threads ended, settings saved) before freed.
    if (form) form->close();
    form.reset();
    TMainForm::SetThreadFactory(nullptr);
  }

  RecordingMainForm& Create() {
    form = std::make_unique<RecordingMainForm>(nullptr, exe.path());
    return *form;
  }
  std::string IniPath() const { return exe.file("System.ini"); }
  void WriteIni(const std::string& text) { std::ofstream(IniPath(), std::ios::binary) << text; }
  std::string ReadIni() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir exe;   // the program folder
  TempDir home;  // $HOME, holding Documents
  std::unique_ptr<RecordingMainForm> form;
};
