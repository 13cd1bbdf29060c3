// The Wi-Fi camera session: resolution table, start, stop and settings,
// against SDK calls of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "camera/Wifi_camera_api.h"
#include "platform/inifile/IniFile.h"
#include "platform/protect/Protect.h"
#include "support/TempDir.h"
#include "support/WlanSimFixture.h"

namespace {

std::vector<std::uint8_t> replyBlock;
bool replyAnswers = true;
std::atomic<int> startCalls{0}, stopCalls{0}, setResolutionCalls{0};
std::mutex stopLock;
std::condition_variable stopReleased, stopEntered;
int stopsEnded = 0;  // worker threads gone after a stop call that returned

// Counts its thread's end: by then the worker has reported itself no longer busy.
struct StopEndNote {
  ~StopEndNote() {
    std::lock_guard lock(stopLock);
    ++stopsEnded;
    stopEntered.notify_all();
  }
};
int sleeps = 0;
int stopsToBlock = 0;  // the first n stop calls block until released
bool released = false;

void SetReply(const std::vector<std::pair<int, int>>& sizes) {
  replyBlock.assign(4, 0);
  replyBlock[0] = static_cast<std::uint8_t>(sizes.size());
  for (auto [w, h] : sizes)
    for (int v : {w, h, 15})
      for (int i = 0; i < 4; ++i) replyBlock.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class WifiSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WifiCam_ResetForTest();
    startCalls = stopCalls = setResolutionCalls = 0;
    replyAnswers = true;
    stopsToBlock = 0;
    stopsEnded = 0;
    released = false;
    TWifiSdkCalls c = DefaultWifiSdkCalls();
    c.StartPreview = [](const char*) { return ++startCalls, 11; };
    c.StopPreview = [](int) {
      std::unique_lock lock(stopLock);
      const int n = ++stopCalls;
      stopEntered.notify_all();
      if (n <= stopsToBlock) {
        stopReleased.wait(lock, [] { return released; });
      } else {
        thread_local StopEndNote endNote;
      }
      return 1;
    };
    c.GetResolution = [](const char*) -> const std::uint8_t* {
      return replyAnswers ? replyBlock.data() : nullptr;
    };
    c.SetResolution = [](const char*, int, int) { return ++setResolutionCalls, 1; };
    // The stop's polls: each worker is polled 200 times; a poll waits until
    // the worker of its turn has made its call and, when that call returns,
    // until its thread has ended, so no worker is given up before it ran or
    // while it is on its way out of a call that returned.
    c.SleepMs = [](int) {
      const int worker = sleeps++ / 200 + 1;
      std::unique_lock lock(stopLock);
      stopEntered.wait_for(lock, std::chrono::seconds(10), [worker] {
        if (worker <= stopsToBlock) return stopCalls >= worker;
        return stopsEnded >= worker - stopsToBlock;
      });
    };
    sleeps = 0;
    SetWifiSdkCalls(c);
  }
  void TearDown() override {
    Release();
    WifiCam_ResetForTest();
    SetWifiSdkCalls(DefaultWifiSdkCalls());
  }
  void Release() {
    std::lock_guard lock(stopLock);
    released = true;
    stopReleased.notify_all();
  }
  std::vector<int> Widths() {
    std::vector<int> w;
    for (int i = 0; i < 5; ++i) w.push_back(WifiCam_GetResolutionWidth(i));
    return w;
  }
};

TEST_F(WifiSessionTest, ResolutionTableTakesTheLargestWidthsFirst) {
  SetReply({{1280, 720}, {3264, 2448}, {1920, 1080}, {640, 480}, {2592, 1944}, {1024, 768}, {800, 600}});
  ASSERT_TRUE(WifiCam_LoadResolutions());
  EXPECT_EQ(WifiCam_GetResolutionCount(), 5);
  EXPECT_EQ(Widths(), (std::vector<int>{3264, 2592, 1920, 1280, 1024}));
  EXPECT_EQ(WifiCam_GetResolutionHeight(3), 720);
  EXPECT_EQ(WifiCam_GetResolutionWidth(5), 0);

  SetReply({{800, 600}, {1920, 1080}, {1024, 768}});
  ASSERT_TRUE(WifiCam_LoadResolutions());
  EXPECT_EQ(Widths(), (std::vector<int>{1920, 1024, 800, 0, 0}));
  replyAnswers = false;  // no reply: defaults under the old count
  EXPECT_FALSE(WifiCam_LoadResolutions());
  EXPECT_EQ(WifiCam_GetResolutionCount(), 3);
  EXPECT_EQ(Widths(), (std::vector<int>{3264, 2592, 2048, 0, 0}));

  replyAnswers = true;
  SetReply({});
  ASSERT_TRUE(WifiCam_LoadResolutions());
  EXPECT_EQ(WifiCam_GetResolutionCount(), 0);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(WifiCam_GetResolutionHeight(0), 0);
}

TEST_F(WifiSessionTest, ResolutionWithoutWidthIsNotSent) {
  SetReply({{0, 480}, {640, 0}, {0, 0}});
  ASSERT_TRUE(WifiCam_LoadResolutions());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(WifiCam_SetResolution(i)) << i;
  EXPECT_FALSE(WifiCam_SetResolution(-1));
  EXPECT_FALSE(WifiCam_SetResolution(5));
  EXPECT_EQ(setResolutionCalls, 0);
  EXPECT_TRUE(WifiCam_SetResolution(3));  // a default entry under the count
  EXPECT_EQ(setResolutionCalls, 1);
}

TEST_F(WifiSessionTest, StartOnceStopClears) {
  ASSERT_TRUE(WifiCam_StartPreview());
  ASSERT_TRUE(WifiCam_StartPreview());
  EXPECT_EQ(startCalls, 1);
  EXPECT_TRUE(WifiCam_IsPreviewing());
  EXPECT_TRUE(WifiCam_StopPreview());
  EXPECT_FALSE(WifiCam_IsPreviewing());
  EXPECT_EQ(stopCalls, 1);
  EXPECT_TRUE(WifiCam_StopPreview());  // nothing to stop
  EXPECT_EQ(stopCalls, 1);
  int length = 0;
  std::vector<std::uint8_t> buffer(16);
  EXPECT_FALSE(WifiCam_GetFrame(buffer.data(), length));
  EXPECT_FALSE(WifiCam_GetFrame(nullptr, length));
  EXPECT_FALSE(WifiCam_IsDeviceConnected());
}

TEST_F(WifiSessionTest, HangingStopGetsASecondWorker) {
  stopsToBlock = 1;
  ASSERT_TRUE(WifiCam_StartPreview());
  EXPECT_TRUE(WifiCam_StopPreview());
  EXPECT_EQ(stopCalls, 2);
  EXPECT_FALSE(WifiCam_IsPreviewing());
  ASSERT_TRUE(WifiCam_StartPreview());  // the lock is free again
  EXPECT_EQ(startCalls, 2);
}

TEST_F(WifiSessionTest, StopThatNeverReturnsIsGivenUp) {
  stopsToBlock = 1000;
  ASSERT_TRUE(WifiCam_StartPreview());
  EXPECT_TRUE(WifiCam_StopPreview());
  EXPECT_EQ(stopCalls, 3);
  EXPECT_FALSE(WifiCam_IsPreviewing());
  int length = 0;
  std::vector<std::uint8_t> buffer(16);
  EXPECT_FALSE(WifiCam_GetFrame(buffer.data(), length));  // not held up by the stop
}

class WifiSettingsTest : public WlanSimFixture {};

TEST_F(WifiSettingsTest, PassPhraseIsReadProtectedOrPlain) {
  TWifiSdkCalls c = WifiSdkCalls();
  c.StartPreview = [](const char*) { return 3; };
  c.StopPreview = [](int) { return 1; };
  SetWifiSdkCalls(c);
  SimHotspot h{"MIRL_SET"};
  h.PassPhrase = "s3cret-pass";
  SetHotspots({h});
  const std::string protectedForm = platform::ProtectText("s3cret-pass");
  ASSERT_FALSE(protectedForm.empty());
  for (const std::string& stored : {protectedForm, std::string("s3cret-pass")}) {
    WifiCam_ResetForTest();
    DropLink();
    platform::TIniFile ini(dir.file("System.ini"));
    ini.WriteString("Wifi", "Name", "MIRL_SET");
    ini.WriteString("Wifi", "Password", stored);
    WifiCam_LoadWifiSettings(dir.file("System.ini"));
    EXPECT_EQ(WifiCam_GetWifiName(), "MIRL_SET");
    EXPECT_EQ(WifiCam_EnsureLink(true), 0);
    EXPECT_EQ(Link(), "MIRL_SET");
  }
}

}  // namespace
