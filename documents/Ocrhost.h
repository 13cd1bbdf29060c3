#pragma once
// TOcrHost: what the OCR window asks of the main window: the first-use guide
// setting, the photo folder its open dialog starts in, and the settings file
// that holds the cloud account. Every call comes on the GUI thread.
//
// TNoOcrHost answers as if there were no main window: no guide, no photo
// folder, no settings file (so no account and no service host).
#include <string>

class TOcrHost {
 public:
  virtual ~TOcrHost() = default;

  // Show the guide instead of the picture side when the window is created.
  virtual bool GetOcrGuide() const = 0;
  // Takes effect the next time the window is created.
  virtual void SetOcrGuide(bool on) = 0;
  virtual std::string GetPhotoDir() const = 0;
  // System.ini, whose [CloudOcr] section names the service and the account.
  virtual std::string GetIniPath() const = 0;
};

class TNoOcrHost : public TOcrHost {
 public:
  bool GetOcrGuide() const override { return false; }
  void SetOcrGuide(bool) override {}
  std::string GetPhotoDir() const override { return {}; }
  std::string GetIniPath() const override { return {}; }
};
