#pragma once
// The saves of System.ini while the program runs: one group of keys at a time,
// groups whose save failed kept waiting for the next save that can write.

#include <bitset>
#include <functional>
#include <string>

namespace platform {
class TIniFile;
}

// The save operations of System.ini, one per group of keys.
enum TSaveGroup {
  sgPens, sgShape, sgEraser, sgUsbResolution, sgWifiResolution, sgPictureFormat, sgStorage,
  sgOcrGuide, sgRotateAngle, sgDispType, sgCount
};

class TSettingsSaves {
 public:
  // Writes one group's keys in their order; raises on the first that fails.
  using TWriter = std::function<void(TSaveGroup, platform::TIniFile&)>;
  explicit TSettingsSaves(TWriter write) : write_(std::move(write)) {}

  // Opens the file at path, writes the group and then every group that failed
  // to save before. Raises "Unable to write to <path>" when the group's own
  // keys cannot be written, leaving it waiting. GUI thread.
  void Save(const std::string& path, TSaveGroup group);

  // True once per run of failures: the first failed save after one went through.
  bool TakeErrorToShow();

 private:
  TWriter write_;
  std::bitset<sgCount> unsaved_;  // groups whose last save failed
  bool errorShown_ = false;       // a failed save has been shown since the last that went through
};
