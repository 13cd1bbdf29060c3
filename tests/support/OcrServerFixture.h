#pragma once
// A loopback HTTPS server standing in for the cloud OCR service, an HTTP
// client that trusts its test CA, and the endpoint table pointed at it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "documents/Cloud_ocr_api.h"
#include "platform/http/Http.h"
#include "support/HttpsServer.h"
#include "support/TempDir.h"

class OcrServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestPki::Get().ok) << "openssl could not make the test certificates";
    client.SetCaFile(TestPki::Get().caFile);
    ConfigureOcrClient(client);
    InitOcrEndpoints(server.Url());
  }
  void TearDown() override { ClearOcrEndpoints(); }

  // A small file standing in for the crop JPEG.
  std::string WritePicture(const std::string& bytes = std::string("\xFF\xD8\xFF\xD9", 4)) {
    const std::string path = dir.file("crop.jpg");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  HttpsServer server;
  platform::THttpClient client;
  TempDir dir;
};
