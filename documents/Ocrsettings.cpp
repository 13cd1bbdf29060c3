#include "documents/Ocrsettings.h"

#include "platform/inifile/IniFile.h"
#include "platform/protect/Protect.h"

namespace {

constexpr char Section[] = "CloudOcr";

// A plain value is rewritten protected; when it cannot be protected (no
// machine id) it stays as it was rather than being lost.
std::string ReadSecret(platform::TIniFile& ini, const char* key) {
  const std::string stored = ini.ReadString(Section, key, "");
  if (stored.empty() || platform::IsProtectedText(stored)) return platform::UnprotectText(stored);
  const std::string protectedText = platform::ProtectText(stored);
  if (!protectedText.empty()) {
    try {
      ini.WriteString(Section, key, protectedText);
    } catch (const platform::EIniFileException&) {
      // A read-only settings file keeps the plain value; the key still works.
    }
  }
  return stored;
}

}  // namespace

CloudOcrSettings LoadCloudOcrSettings(const std::string& iniPath) {
  platform::TIniFile ini(iniPath);
  CloudOcrSettings s;
  s.host = ini.ReadString(Section, "Host", "");
  s.account.appId = ini.ReadString(Section, "AppId", "");
  s.account.apiKey = ReadSecret(ini, "ApiKey");
  s.account.secretKey = ReadSecret(ini, "SecretKey");
  return s;
}
