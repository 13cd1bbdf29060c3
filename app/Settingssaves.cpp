#include "app/Settingssaves.h"

#include "platform/inifile/IniFile.h"

void TSettingsSaves::Save(const std::string& path, TSaveGroup group) {
  platform::TIniFile ini(path);
  try {
    write_(group, ini);
  } catch (const platform::EIniFileException&) {
    unsaved_.set(group);
    throw;
  }
  unsaved_.reset(group);
  errorShown_ = false;
  // Values whose save failed before go out with the first save that can
  // write; they stay in memory (and waiting) while the file still refuses.
  for (int g = 0; g < sgCount; ++g) {
    if (!unsaved_.test(g)) continue;
    try {
      write_(static_cast<TSaveGroup>(g), ini);
      unsaved_.reset(g);
    } catch (const platform::EIniFileException&) {
    }
  }
}

bool TSettingsSaves::TakeErrorToShow() {
  if (errorShown_) return false;
  errorShown_ = true;
  return true;
}
