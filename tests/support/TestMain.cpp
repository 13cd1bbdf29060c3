// Test entry: a Qt application on the main thread, which is the GUI thread,
// as in the programs.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/messages/Messages.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  // Each test program gets its own runtime folder, so windows, sockets and
  // locks of test programs running side by side never meet.
  if (!std::getenv("ORBIVUE_RUNTIME_DIR")) {
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("orbivue-rt-" + std::to_string(getpid()))).string();
    setenv("ORBIVUE_RUNTIME_DIR", dir.c_str(), 1);
  }
  QApplication app(argc, argv);
  SetGuiThread();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  ShutdownMessaging();
  std::error_code ec;
  std::filesystem::remove_all(std::getenv("ORBIVUE_RUNTIME_DIR"), ec);
  return rc;
}
