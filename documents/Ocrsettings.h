#pragma once
// The cloud OCR account in System.ini [CloudOcr]: Host, AppId, ApiKey,
// SecretKey. The two keys are stored protected for this computer; a plain
// key found there is read and written back protected. GUI thread.
#include <string>

#include "documents/Ocrthread.h"

struct CloudOcrSettings {
  std::string host;  // "" when none is set: the token request then fails
  OcrAccount account;
};

CloudOcrSettings LoadCloudOcrSettings(const std::string& iniPath);
