// The main window with its Wi-Fi camera link in place, on the simulated
// WLAN and the Wi-Fi camera simulator, without a USB camera: the setup
// assistant it opens binds a hotspot, and the connect thread joins that
// hotspot with the stored pass phrase and brings the Wi-Fi camera on.
#include <gtest/gtest.h>

#include <QListWidget>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Wificamadapter.h"
#include "camera/Wifi_camera_api.h"
#include "camera/Wifilist.h"
#include "ipc/Crossprogram.h"
#include "liveview/Wificonnectthread.h"
#include "camera/Wififramequeuethread.h"
#include "liveview/Wififramethread.h"
#include "platform/inifile/IniFile.h"
#include "platform/protect/Protect.h"
#include "support/DialogScript.h"
#include "support/SimCamFixture.h"
#include "support/HexText.h"
#include "support/TempDir.h"
#include "support/WifiCamSim.h"
#include "ui/Languages.h"

namespace {

constexpr int WaitMs = 120000;

class WifiCamAdapterTest : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();  // no USB camera at all
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetLanguage(ulEnglish);
    setenv("ORBIVUE_WLAN", "sim", 1);
    setenv("ORBIVUE_WLAN_DIR", wlan.path().c_str(), 1);
    std::ofstream(wlan.file("adapters")) << "USB Wireless LAN\tUSB\\VID_0BDA&PID_8179\n";
    std::ofstream(wlan.file("hotspots"))
        << Hex("HomeNet") << "\t90\t7\t4\t0\t1\t12345678\n"
        << Hex("MIRL_BIND") << "\t80\t7\t4\t0\t1\t" << DefaultWifiPassPhrase << "\n"
        << Hex("k7_other") << "\t70\t7\t4\t0\t1\t" << DefaultWifiPassPhrase << "\n";
    sim = std::make_unique<WifiCamSim>(std::vector<std::string>{"--sizes", "1920x1080"});
    setenv("ORBIVUE_WIFICAM_ADDR", sim->address().c_str(), 1);
    WifiCam_ResetForTest();
    InstallWifiCamAdapter();
  }
  void TearDown() override {
    if (form) form->close();
    form.reset();
    TMainLinks::ClearInstallers();
    WifiCam_StopPreview();
    WifiCam_ResetForTest();
    sim.reset();
    for (const char* v : {"ORBIVUE_WLAN", "ORBIVUE_WLAN_DIR", "ORBIVUE_WIFICAM_ADDR"}) unsetenv(v);
    SimCamFixture::TearDown();
  }

  std::string Link() const { return UnhexFirstLine(wlan.file("link")); }

  TempDir exe, home, wlan;
  std::unique_ptr<WifiCamSim> sim;
  std::unique_ptr<TMainForm> form;
};

TEST_F(WifiCamAdapterTest, BoundHotspotIsJoinedWithItsPassPhraseAndShown) {
  form = std::make_unique<TMainForm>(nullptr, exe.path());
  // The window holds the Wi-Fi threads, published where the others find them.
  ASSERT_NE(form->Thread(trWifiFrame), nullptr);
  EXPECT_EQ(form->Thread(trWifiFrame), wifiFrameThread.load());
  EXPECT_EQ(form->Thread(trWifiConnect), wifiConnectThread.load());
  EXPECT_NE(form->Thread(trWifiKey), nullptr);

  DialogScript script;
  QStringList listed;
  script.formAction = [&](QDialog& dialog) {
    auto* assistant = dynamic_cast<TFormWifiList*>(&dialog);
    ASSERT_NE(assistant, nullptr);
    QListWidget* list = assistant->ListBoxWifiName;
    ASSERT_TRUE(WaitServing([&] { return list->count() == 2; }, WaitMs));
    for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
    list->setCurrentRow(listed.indexOf("MIRL_BIND"));
    assistant->ImageBindClick();
  };
  SendMessage(form->Handle(), WM_SHOW_WIFI_LIST, 0, 0);
  EXPECT_EQ(listed, (QStringList{"MIRL_BIND", "K7_OTHER"}));
  platform::TIniFile ini(form->GetIniPath());
  EXPECT_EQ(ini.ReadString("Wifi", "Name", ""), "MIRL_BIND");
  EXPECT_EQ(platform::UnprotectText(ini.ReadString("Wifi", "Password", "")),
            DefaultWifiPassPhrase);
  EXPECT_EQ(WifiCam_GetWifiName(), "MIRL_BIND");
  EXPECT_EQ(Link(), "");

  // As the frame thread does when its camera is gone: the connect thread
  // joins the bound hotspot, starts the session and the window switches.
  ResumeWifiConnectThread();
  EXPECT_TRUE(WaitServing([&] { return Link() == "MIRL_BIND"; }, WaitMs));
  EXPECT_TRUE(WaitServing([&] { return form->CameraType == ctWifi; }, WaitMs));
  EXPECT_EQ(form->ActiveFrameThread, wifiFrameThread.load());
  EXPECT_TRUE(form->IsCameraOpen());
  EXPECT_TRUE(WifiCam_IsPreviewing());

  // The window's freeze pauses the Wi-Fi frames and stops their queue; its
  // hold for a view change stops the queue until released. (The connect
  // thread wakes the frame thread once the window has switched.)
  WifiFrameThread* frames = wifiFrameThread.load();
  WifiFrameQueueThread* queue = frames->Queue();
  ASSERT_TRUE(WaitServing([&] { return !frames->Suspended(); }, WaitMs));
  form->Freeze();
  EXPECT_TRUE(WaitServing([&] { return frames->IsPaused() && queue->Suspended(); }, WaitMs));
  form->Unfreeze();
  EXPECT_FALSE(frames->IsPaused());
  EXPECT_FALSE(queue->Suspended());
  form->HoldFrames();
  EXPECT_TRUE(WaitServing([&] { return queue->Suspended(); }, WaitMs));
  form->ReleaseFrames();
  EXPECT_FALSE(queue->Suspended());

  // At close the window frees its threads and forgets them.
  form->close();
  form.reset();
  EXPECT_EQ(wifiFrameThread.load(), nullptr);
  EXPECT_EQ(wifiConnectThread.load(), nullptr);
}

TEST_F(WifiCamAdapterTest, CancelledAssistantReloadsNothing) {
  form = std::make_unique<TMainForm>(nullptr, exe.path());
  WifiCam_SetWifiName("MIRL_KEPT");
  DialogScript script;
  script.formAction = [](QDialog& dialog) { dialog.reject(); };
  SendMessage(form->Handle(), WM_SHOW_WIFI_LIST, 0, 0);
  EXPECT_EQ(script.Of(platform::DialogRequest::kModalForm).size(), 1u);
  EXPECT_EQ(WifiCam_GetWifiName(), "MIRL_KEPT");
}

}  // namespace
