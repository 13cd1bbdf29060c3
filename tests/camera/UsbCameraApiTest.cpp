// The USB camera API: the two slots, the main-camera choice, the closed-slot
// defaults, the key channel across processes and slot replacement while
// other threads use the camera.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <thread>

#include "camera/Usb_camera_api.h"
#include "platform/messages/Messages.h"
#include "platform/shell/Shell.h"
#include "support/SimCamFixture.h"
#include "support/UsbCamSlots.h"

using namespace platform::capture;

namespace {

// Upper limit for a frame to arrive. Both waits that use it are asserted, so running out of time
// fails the test.
constexpr int kFrameWaitMs = 20000;

}  // namespace

// The API calls take no camera handle, so the slots are state shared by the whole process and a
// test that left one open would affect the next.
class UsbCameraApi : public SimCamFixture {
 protected:
  void TearDown() override {
    // The slots are closed before the base fixture is torn down, so none still holds one of its
    // cameras at that point.
    CloseUsbCameraSlots();
    SimCamFixture::TearDown();
  }
  // Gives the camera two modes: the requested size at index 0 and 1280x720 at index 1. Tests rely
  // on that order when they select a resolution by index. The returned id addresses the camera's
  // key channel.
  std::string AddSized(const std::string& pid, int width, int height, const std::string& name) {
    return AddCamera("0c45", pid, {Mjpg(width, height), Mjpg(1280, 720)}, name);
  }
};

TEST_F(UsbCameraApi, OneMainCameraStaysInSlotA) {
  AddSized("1111", 1920, 1080, "Only");
  ASSERT_TRUE(UsbCam_OpenAndChoose());
  EXPECT_FALSE(UsbCam_MainIsB());
  EXPECT_EQ(UsbCamB_GetDeviceIndex(), -1);
  EXPECT_FALSE(MainCam_IsOpen());  // built but not open until MainCam_Open
  ASSERT_TRUE(MainCam_Open());
  EXPECT_EQ(MainCam_GetDeviceName(), "Only");
  ASSERT_TRUE(MainCam_LoadResolutions());
  EXPECT_EQ(MainCam_GetResolutionCount(), 2);
}

// Only widths decide. In the last case both are 1920, and "First" in slot B wins although "Second"
// is taller (1200 against 1080).
TEST_F(UsbCameraApi, WiderCameraBecomesMainAndSlotBWinsTies) {
  struct Case {
    const char* name;
    int firstWidth, firstHeight, secondWidth, secondHeight;
    const char* mainName;
    bool mainIsB;
  } cases[] = {
      // Slot A takes the camera enumerated last ("Second"), slot B the other.
      {"wider camera in slot B", 2592, 1944, 1920, 1080, "First", true},
      {"wider camera in slot A", 1920, 1080, 2592, 1944, "Second", false},
      {"equal widths: slot B", 1920, 1080, 1920, 1200, "First", true},
  };
  for (const auto& c : cases) {
    // Run by hand so that each case starts with empty slots and just its own two cameras. gtest's
    // own SetUp precedes the first round and its TearDown follows the last.
    TearDown();
    SetUp();
    AddSized("1111", c.firstWidth, c.firstHeight, "First");
    AddSized("1111", c.secondWidth, c.secondHeight, "Second");
    ASSERT_TRUE(UsbCam_OpenAndChoose()) << c.name;
    EXPECT_EQ(UsbCam_MainIsB(), c.mainIsB) << c.name;
    ASSERT_TRUE(MainCam_Open()) << c.name;
    EXPECT_EQ(MainCam_GetDeviceName(), c.mainName) << c.name;
    EXPECT_FALSE(SubCam_IsOpen()) << c.name;
    // The slot that lost the choice must have been given up, so the index is read from the slot
    // opposite the main one.
    EXPECT_EQ(c.mainIsB ? UsbCamA_GetDeviceIndex() : UsbCamB_GetDeviceIndex(), -1) << c.name;
  }
}

TEST_F(UsbCameraApi, FirstCameraThatCannotOpenDiscardsBoth) {
  AddSized("1111", 1920, 1080, "Good");
  auto broken = sim::DefaultDocumentCamera();
  broken.controls.erase(broken.controls.begin());  // no brightness: the open test fails
  AddCamera(broken);  // enumerated last, so slot A's choice
  // One failure ends the whole choice: the working camera "Good" is not used as a fallback, and
  // both slots end up empty.
  EXPECT_FALSE(UsbCam_OpenAndChoose());
  EXPECT_EQ(UsbCamA_GetDeviceIndex(), -1);
  EXPECT_EQ(UsbCamB_GetDeviceIndex(), -1);
}

TEST_F(UsbCameraApi, ClosedSlotsGiveTheirDefaults) {
  int32_t a = 7, b = 7, c = 7;
  uint8_t* data = nullptr;
  int32_t length = 0;
  struct Case {
    const char* name;
    // Evaluated on each call rather than when the table is built, so the same table can be checked
    // in two different slot states.
    std::function<bool()> holds;
  } cases[] = {
      {"GetResolutionCount 0", [] { return MainCam_GetResolutionCount() == 0; }},
      {"GetResolutionWidth 0", [] { return MainCam_GetResolutionWidth(0) == 0; }},
      {"GetResolutionHeight 0", [] { return SubCam_GetResolutionHeight(0) == 0; }},
      {"GetKeyCode 0", [] { return MainCam_GetKeyCode() == 0; }},
      {"GetFocus -1", [] { return MainCam_GetFocus() == -1; }},
      {"GetBrightnessRange false", [&] { return !MainCam_GetBrightnessRange(a, b, c); }},
      {"GetFocusRange false", [&] { return !UsbCamB_GetFocusRange(a, b, c); }},
      {"LoadResolutions false", [] { return !MainCam_LoadResolutions(); }},
      {"SetResolution false", [] { return !MainCam_SetResolution(0, 0) && !SubCam_SetResolution(0); }},
      {"Pause false", [] { return !MainCam_Pause(); }},
      {"Resume false", [] { return !MainCam_Resume() && !MainCam_ResumeAfterPause(); }},
      {"TakeFrame -1", [&] { return MainCam_TakeFrame(data, length) == -1 && SubCam_TakeFrame(data, length) == -1; }},
      {"IsPaused false", [] { return !MainCam_IsPaused(); }},
      {"IsResponsive false", [] { return !MainCam_IsResponsive(); }},
      {"HasManualFocus false", [] { return !MainCam_HasManualFocus(); }},
      {"IsVid1bcf false", [] { return !MainCam_IsVid1bcf(); }},
      {"IsVid0111Or0c45 false", [] { return !MainCam_IsVid0111Or0c45(); }},
      {"GetDeviceName empty", [] { return MainCam_GetDeviceName().empty(); }},
      {"GetDeviceIndex -1", [] { return MainCam_GetDeviceIndex() == -1; }},
      {"Open false", [] { return !MainCam_Open(); }},
      {"Close true", [] { return MainCam_Close(); }},
      {"StartupHook true", [] { return UsbCam_StartupHook(1); }},
  };
  auto run = [&](const char* phase) {
    for (const auto& k : cases) EXPECT_TRUE(k.holds()) << phase << ": " << k.name;
    // These calls give no result to check; they only have to return normally while the slots are
    // closed.
    MainCam_SetKeyCode(3);
    MainCam_SetAutoFocus();
    MainCam_ReleaseFrame(0);
  };
  run("empty");
  // A camera created but not opened behaves as closed too (except its index).
  auto id = AddSized("1111", 1920, 1080, "Cam");
  // The key is pressed before the slot is opened. The API must report 0 while the channel still
  // holds 4, which shows that the unopened camera neither delivers nor consumes the key.
  PressKey(id, 4);
  ASSERT_TRUE(UsbCamA_Create(roleMain, -1));
  EXPECT_EQ(UsbCamA_GetDeviceIndex(), 0);
  EXPECT_FALSE(MainCam_IsOpen());
  EXPECT_EQ(MainCam_GetKeyCode(), 0);
  EXPECT_EQ(KeyChannel(id), 4);
  UsbCamA_Close();
  run("closed");
}

TEST_F(UsbCameraApi, KeyPressedWithSimcamIsReadAndReset) {
  auto id = AddSized("1111", 1920, 1080, "Keys");
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  EXPECT_EQ(MainCam_GetKeyCode(), 0);
  // The key comes from a separate process working on the same directory, so the code has to cross
  // a process boundary to be seen here.
  auto r = platform::RunProgram(std::string(ORBIVUE_BIN_DIR) + "/simcam", {"--dir", Root(), "press", id, "5"}, 10000);
  ASSERT_TRUE(r.started && !r.timedOut);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(MainCam_GetKeyCode(), 5);
  MainCam_SetKeyCode(0);
  EXPECT_EQ(MainCam_GetKeyCode(), 0);
  // Reads the channel itself, so a reset that only changed a value kept by the API would not pass.
  EXPECT_EQ(KeyChannel(id), 0);
}

TEST_F(UsbCameraApi, SecondCameraUsesTheOtherSlot) {
  AddCamera("1bcf", "0001", {}, "Visualiser A");
  AddSized("1111", 1920, 1080, "Main");
  AddCamera("1bcf", "0002", {}, "Visualiser B");
  EXPECT_TRUE(UsbCam_HasSecondCamera());
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  EXPECT_TRUE(UsbCam_HasSecondCamera());
  // With slot B as main, the SubCam calls go to slot A, which then takes index 2, the 1bcf camera
  // added last.
  UsbCam_SetMainIsB(true);  // as after a choice that kept slot B
  UsbCamB_Close();
  ASSERT_TRUE(UsbCamB_Create(roleMain, -1));
  ASSERT_TRUE(SubCam_Create());
  EXPECT_EQ(UsbCamA_GetDeviceIndex(), 2);
  ASSERT_TRUE(SubCam_Open());
  EXPECT_TRUE(UsbCamA_IsVid1bcf());
  ASSERT_TRUE(SubCam_LoadResolutions());
  ASSERT_TRUE(SubCam_SetResolution(0));
  int32_t width = SubCam_GetResolutionWidth(0), height = SubCam_GetResolutionHeight(0);
  int32_t length = -1;
  // A negative slot means no frame yet, so the wait tries again. The frame is released at once;
  // only its length outlives the lambda, compared below at three bytes per pixel.
  ASSERT_TRUE(WaitServing([&] {
    uint8_t* data = nullptr;
    int32_t slot = SubCam_TakeFrame(data, length);
    if (slot < 0) return false;
    SubCam_ReleaseFrame(slot);
    return true;
  }, kFrameWaitMs));
  EXPECT_EQ(length, width * height * 3);
}

TEST_F(UsbCameraApi, FrameHeldAcrossCloseStaysValid) {
  AddSized("1111", 1920, 1080, "Main");
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  MainCam_LoadResolutions();
  ASSERT_TRUE(MainCam_SetResolution(1, 0));
  uint8_t* data = nullptr;
  int32_t length = 0, slot = -1;
  // The slot is kept rather than released inside the wait, because the test needs to hold the
  // frame while the camera closes.
  ASSERT_TRUE(WaitServing([&] { return (slot = MainCam_TakeFrame(data, length)) >= 0; }, kFrameWaitMs));
  ASSERT_EQ(length, 1280 * 720 * 3);
  MainCam_Close();
  // The closed camera's slot buffer is still owned by the frame holder.
  uint64_t sum = 0;
  // Reads one byte in every 4096, 675 reads for 2764800 bytes, to touch the whole buffer cheaply
  // after the close.
  for (int32_t i = 0; i < length; i += 4096) sum += data[i];
  EXPECT_GT(sum, 0u);
  MainCam_ReleaseFrame(slot);
  // The camera is free again for the next open.
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  MainCam_LoadResolutions();
  EXPECT_TRUE(MainCam_SetResolution(1, 0));
}

TEST_F(UsbCameraApi, KeyPollingSurvivesReconnection) {
  auto id = AddSized("1111", 1920, 1080, "Main");
  // Nothing resets this key, so the polling thread can read 2 whenever the camera is open.
  PressKey(id, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::thread keyThread([&] {
    while (!stop.load()) {
      if (MainCam_GetKeyCode() == 2) seen++;
      MainCam_IsResponsive();
    }
  });
  for (int i = 0; i < 20; ++i) {
    MainCam_Close();
    ASSERT_TRUE(MainCam_OpenAndChoose());
    ASSERT_TRUE(MainCam_Open());
  }
  // The camera stays open after the last round, so the poller gets a further chance to see the
  // key. The result is checked after the join.
  WaitServing([&] { return seen.load() > 0; }, 10000);
  stop = true;
  keyThread.join();
  EXPECT_GT(seen.load(), 0);
}

TEST(UsbCameraSdk, IsBoundAtLoadTime) {
  // Already loaded with the program: RTLD_NOLOAD finds it without loading it.
  void* handle = dlopen("libSPHCAM.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  // Balances the reference that a successful dlopen adds even with RTLD_NOLOAD; the program's own
  // reference keeps the library loaded.
  dlclose(handle);
}
