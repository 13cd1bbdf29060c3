// The main window with its Wi-Fi camera link in place, on the simulated
// WLAN and the Wi-Fi camera simulator, without a USB camera: the setup
// assistant it opens binds a hotspot, and the connect thread joins that
// hotspot with the stored pass phrase and brings the Wi-Fi camera on; the
// camera's small requests never hold the window up, even when the camera
// never answers them.
#include <gtest/gtest.h>

#include <QListWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
#include "platform/wifisdk/WifiSdk.h"
#include "support/DialogScript.h"
#include "support/SimCamFixture.h"
#include "support/HexText.h"
#include "support/TempDir.h"
#include "support/WifiCamSim.h"
#include "ui/Languages.h"

namespace {

constexpr int WaitMs = 120000;

// The small requests the camera was sent, in the order sent, whichever
// thread sent them (key polls left out).
std::mutex sentLock;
std::vector<std::string> sent;  // guarded by sentLock

void NoteSent(std::string what) {
  std::lock_guard lock(sentLock);
  sent.push_back(std::move(what));
}

std::vector<std::string> Sent() {
  std::lock_guard lock(sentLock);
  return sent;
}

int SentCount(const std::string& what) {
  const std::vector<std::string> all = Sent();
  return static_cast<int>(std::count(all.begin(), all.end(), what));
}

TWifiSdkCalls RecordingSdkCalls() {
  TWifiSdkCalls c = DefaultWifiSdkCalls();
  c.GetResolution = [](const char* address) {
    NoteSent("get resolution");
    return ML_SendGetResolution(address);
  };
  c.SetResolution = [](const char* address, int width, int height) {
    NoteSent("set " + std::to_string(width) + "x" + std::to_string(height));
    return ML_SendSetResolution(address, width, height);
  };
  c.SetAutoFocus = [](const char* address, int start) {
    NoteSent(start ? "focus on" : "focus off");
    return ML_SendSetAutoFocus(address, start);
  };
  return c;
}

// A bound far above the time the GUI thread takes to reach a posted message
// between two handlers, also on a heavily loaded machine (a quarter second
// seen), and below the camera's 2 s time-out that a blocked GUI thread waits
// out; the sanitizers slow every step down several times.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::milliseconds kServedWithin{1500};
#else
constexpr std::chrono::milliseconds kServedWithin{500};
#endif

// Posts a message to a window of the GUI thread from a thread of its own,
// the next once the last was handled, and keeps the longest time one waited
// to be handled.
class GuiProbe : public MessageWindow {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr UINT kProbe = WM_USER + 1;

  GuiProbe() : MessageWindow("WifiGuiProbe", "", false) { thread_ = std::thread([this] { Run(); }); }
  ~GuiProbe() override {
    Stop();
    UnregisterWindow();
  }
  // Ends the posting; a post still waiting counts with the time it waited.
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  std::chrono::milliseconds Longest() const { return std::chrono::milliseconds(longestMs_.load()); }
  int Handled() const { return static_cast<int>(handled_.load()); }

  void Dispatch(TMessage& message) override {
    if (message.Msg != kProbe) return;
    handledAt_.store(Clock::now().time_since_epoch().count());
    handled_.store(message.WParam);
  }

 private:
  void Run() {
    for (WPARAM n = 1; !stop_.load(); ++n) {
      const Clock::time_point posted = Clock::now();
      if (!PostMessage(Handle(), kProbe, n, 0)) return;
      while (!stop_.load() && handled_.load() != n)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Timed where it was handled, so this thread's own wake-ups do not count.
      const Clock::time_point handled = handled_.load() == n
                                            ? Clock::time_point(Clock::duration(handledAt_.load()))
                                            : Clock::now();
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(handled - posted).count();
      longestMs_.store(std::max<long long>(longestMs_.load(), waited));
      // Paces the posts; nothing waits on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<WPARAM> handled_{0};
  std::atomic<Clock::rep> handledAt_{0};  // written before handled_
  std::atomic<long long> longestMs_{0};
  std::thread thread_;
};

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
    StartSim({"--sizes", "1920x1080"});
    WifiCam_ResetForTest();
    {
      std::lock_guard lock(sentLock);
      sent.clear();
    }
    SetWifiSdkCalls(RecordingSdkCalls());
    InstallWifiCamAdapter();
  }
  void TearDown() override {
    if (form) form->close();
    form.reset();
    TMainLinks::ClearInstallers();
    WifiCam_StopPreview();
    WifiCam_ResetForTest();
    SetWifiSdkCalls(DefaultWifiSdkCalls());
    sim.reset();
    for (const char* v : {"ORBIVUE_WLAN", "ORBIVUE_WLAN_DIR", "ORBIVUE_WIFICAM_ADDR"}) unsetenv(v);
    SimCamFixture::TearDown();
  }

  std::string Link() const { return UnhexFirstLine(wlan.file("link")); }

  void StartSim(std::vector<std::string> args) {
    sim.reset();
    sim = std::make_unique<WifiCamSim>(std::move(args));
    setenv("ORBIVUE_WIFICAM_ADDR", sim->address().c_str(), 1);
  }

  // As the frame thread does when its camera is gone: the connect thread
  // joins the bound hotspot, starts the session and the window switches.
  bool SwitchToBoundCamera() {
    WifiCam_SetWifiName("MIRL_BIND");
    ResumeWifiConnectThread();
    return WaitServing([&] { return form->CameraType == ctWifi; }, WaitMs);
  }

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
  // The start goes on as the camera answers; its last step shows the panel.
  EXPECT_TRUE(WaitServing([&] { return !form->PanelMain->isHidden(); }, WaitMs));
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

TEST_F(WifiCamAdapterTest, CameraThatNeverAnswersItsRequestsLeavesTheWindowServing) {
  // Streams at one size, never answers the list, the resolution or focus.
  StartSim({"--sizes", "1920x1080", "--replies", "no"});
  form = std::make_unique<TMainForm>(nullptr, exe.path());
  GuiProbe probe;
  ASSERT_TRUE(SwitchToBoundCamera());
  // The start asks for the list (three tries), the resolution of the first
  // use and focus; then the frames, of another size, are reported and the
  // resolution is asked again.
  EXPECT_TRUE(WaitServing([&] { return SentCount("set 3264x2448") >= 2; }, WaitMs));
  probe.Stop();
  EXPECT_GT(probe.Handled(), 0);
  EXPECT_LT(probe.Longest(), kServedWithin);
  const std::vector<std::string> all = Sent();
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5),
            (std::vector<std::string>{"get resolution", "get resolution", "get resolution",
                                      "set 3264x2448", "focus on"}));
}

TEST_F(WifiCamAdapterTest, FirstWifiStartChoosesFromTheCamerasListThenFocuses) {
  // Sorted widest first, the full size is the camera's second entry.
  StartSim({"--sizes", "1280x720,3264x2448,4000x3000", "--fps", "5"});
  form = std::make_unique<TMainForm>(nullptr, exe.path());
  ASSERT_TRUE(SwitchToBoundCamera());
  WifiFrameQueueThread* queue = wifiFrameThread.load()->Queue();
  // The frames flow once the camera has been given its resolution.
  ASSERT_TRUE(WaitServing([&] { return SentCount("focus on") == 1 && !queue->Suspended(); },
                          WaitMs));
  EXPECT_EQ(form->WifiResolutionIndex, 1);
  EXPECT_EQ(platform::TIniFile(form->GetIniPath()).ReadString("Resolution", "WifiResolution", ""),
            "1");
  const std::vector<std::string> all = Sent();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
            (std::vector<std::string>{"get resolution", "set 3264x2448", "focus on"}));
  // The window's five-second timer ends the focusing.
  form->TimerAutoFocusTimer();
  EXPECT_TRUE(WaitServing([&] { return SentCount("focus off") == 1; }, WaitMs));
}

}  // namespace
