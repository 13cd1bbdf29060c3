#pragma once
// A simulated WLAN for one test: the adapter and hotspot files in a fresh
// folder, the link code's sleeps skipped, the Wi-Fi API's state reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/HexText.h"
#include "support/TempDir.h"
#include "ui/Languages.h"
#include "camera/Wifi_camera_api.h"

struct SimHotspot {
  std::string Ssid;  // raw bytes; "" = hidden
  unsigned Quality = 80;
  unsigned Auth = 7;
  unsigned Cipher = 4;
  unsigned Reason = 0;
  unsigned Bssids = 1;
  std::string PassPhrase = DefaultWifiPassPhrase;
};

class WlanSimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORBIVUE_WLAN", "sim", 1);
    setenv("ORBIVUE_WLAN_DIR", dir.path().c_str(), 1);
    SetLanguage(0);
    WifiCam_ResetForTest();
    TWifiSdkCalls calls = DefaultWifiSdkCalls();
    calls.SleepMs = [](int) {};
    SetWifiSdkCalls(calls);
    SetAdapters({{"Realtek Wireless USB Adapter", "USB\\VID_0BDA&PID_8179"}});
  }
  void TearDown() override {
    WifiCam_ResetForTest();
    SetWifiSdkCalls(DefaultWifiSdkCalls());
    unsetenv("ORBIVUE_WLAN");
    unsetenv("ORBIVUE_WLAN_DIR");
  }

  void SetAdapters(const std::vector<std::pair<std::string, std::string>>& adapters) {
    std::ofstream out(dir.file("adapters"), std::ios::trunc);
    for (const auto& [desc, hwid] : adapters) out << desc << '\t' << hwid << '\n';
  }

  void SetHotspots(const std::vector<SimHotspot>& hotspots) {
    std::ofstream out(dir.file("hotspots"), std::ios::trunc);
    for (const auto& h : hotspots)
      out << Hex(h.Ssid) << '\t' << h.Quality << '\t' << h.Auth << '\t' << h.Cipher << '\t'
          << h.Reason << '\t' << h.Bssids << '\t' << h.PassPhrase << '\n';
  }

  // The SSID bytes the simulated adapter is joined to ("" = none).
  std::string Link() const { return UnhexFirstLine(dir.file("link")); }
  void DropLink() { std::ofstream(dir.file("link"), std::ios::trunc); }

  TempDir dir;
};
