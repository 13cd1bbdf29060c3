/*
 * Loads cloud OCR settings from a temporary ini file and checks the returned values, the rewriting
 * of plain keys in protected form on disk, and the empty strings given when no file exists.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "documents/Ocrsettings.h"
#include "platform/protect/Protect.h"
#include "support/TempDir.h"

namespace {

TEST(OcrSettings, PlainKeysAreReadAndWrittenBackProtected) {
  if (platform::ProtectText("probe").empty()) GTEST_SKIP() << "no machine id to protect with";
  TempDir dir;
  const std::string ini = dir.file("System.ini");
  std::ofstream(ini) << "[CloudOcr]\nHost=https://ocr.example\nAppId=12345678\n"
                        "ApiKey=PLAINAPIKEY\nSecretKey=PLAINSECRET\n";
  // The first pass reads plain keys and must leave them protected; the second reads those enc1:
  // values and must still return the same plain text.
  for (int pass = 0; pass < 2; ++pass) {
    const CloudOcrSettings s = LoadCloudOcrSettings(ini);
    EXPECT_EQ(s.host, "https://ocr.example");
    EXPECT_EQ(s.account.appId, "12345678");
    EXPECT_EQ(s.account.apiKey, "PLAINAPIKEY");
    EXPECT_EQ(s.account.secretKey, "PLAINSECRET");
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("PLAIN"), std::string::npos) << text;
    EXPECT_NE(text.find("ApiKey=enc1:"), std::string::npos) << text;
  }
}

TEST(OcrSettings, MissingSectionGivesNoHost) {
  TempDir dir;
  const CloudOcrSettings s = LoadCloudOcrSettings(dir.file("System.ini"));
  EXPECT_EQ(s.host, "");
  EXPECT_EQ(s.account.apiKey, "");
}

}  // namespace
