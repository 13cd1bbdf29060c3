#pragma once
// TMainOcrHost: the OCR window's view of the main window (its guide setting,
// photo folder and settings file). GUI thread.
#include "documents/Ocrhost.h"

class TMainForm;

class TMainOcrHost : public TOcrHost {
 public:
  explicit TMainOcrHost(TMainForm& form) : form_(form) {}

  bool GetOcrGuide() const override;
  void SetOcrGuide(bool on) override;
  std::string GetPhotoDir() const override;
  std::string GetIniPath() const override;

 private:
  TMainForm& form_;  // borrowed: created before the OCR window, freed after it
};
