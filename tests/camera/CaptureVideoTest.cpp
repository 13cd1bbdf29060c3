// CCaptureVideo on simulated cameras: listing and device choice, the two
// resolution tables, format switching, pause and resume, properties and the
// camera-in-use probe.
#include <gtest/gtest.h>

#include <functional>

#include "camera/Ccapturevideo.h"
#include "platform/messages/Messages.h"
#include "support/SimCamFixture.h"

using namespace platform::capture;

namespace {

constexpr int kFrameWaitMs = 20000;

sim::SimCameraDesc Camera(const std::string& vid, const std::string& pid) {
  auto d = sim::DefaultDocumentCamera();
  d.vid = vid;
  d.pid = pid;
  return d;
}

// Waits for a frame and returns its length (-1 when none came).
int32_t NextFrameLength(CCaptureVideo& cam) {
  int32_t length = -1;
  WaitServing([&] {
    uint8_t* data = nullptr;
    int32_t slot = cam.TakeFrame(data, length);
    if (slot < 0) return false;
    cam.ReleaseFrame(slot);
    return true;
  }, kFrameWaitMs);
  return length;
}

// Frames captured before a format switch may still sit in the two slots:
// hand them back so the next frame taken is one of the running format.
void DropWaitingFrames(CCaptureVideo& cam) {
  for (int i = 0; i < 2; ++i) {
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t slot = cam.TakeFrame(data, length);
    if (slot < 0) return;
    cam.ReleaseFrame(slot);
  }
}

}  // namespace

class CaptureVideo : public SimCamFixture {
 protected:
  // A camera object bound to the device the main rule picks, with its graph built.
  std::unique_ptr<CCaptureVideo> OpenMain() {
    auto cam = std::make_unique<CCaptureVideo>();
    EXPECT_GT(cam->EnumDevices(), 0);
    cam->SetDeviceIndex(cam->ChooseDevice(roleMain, -1));
    EXPECT_EQ(cam->BuildGraph(), 0);
    return cam;
  }
};

TEST_F(CaptureVideo, DeviceChoiceFollowsTheIdRanking) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cameras;  // vid, pid in enumeration order
    TCameraRole role;
    int32_t exclude;
    int32_t chosen;
    bool manualFocus;
  } cases[] = {
      {"preferred ids before the others", {{"0c45", "8810"}, {"0c45", "1111"}, {"0c45", "07d3"}}, roleMain, -1, 1, true},
      {"pid_b00a beside pid_8810 keeps manual focus", {{"0c45", "8810"}, {"0c45", "b00a"}}, roleMain, -1, 1, true},
      {"last enumerated wins among equals", {{"0c45", "1111"}, {"0c45", "1111"}}, roleMain, -1, 1, true},
      {"excluded index is skipped", {{"0c45", "1111"}, {"0c45", "1111"}}, roleMain, 1, 0, true},
      {"pid_8810 has no manual focus", {{"0c45", "07d3"}, {"0c45", "8810"}}, roleMain, -1, 1, false},
      {"any vid_0c45 is a main camera", {{"1234", "5678"}, {"0c45", "6366"}}, roleMain, -1, 1, true},
      {"no main-type camera", {{"1bcf", "2284"}}, roleMain, -1, -1, true},
      {"second camera is vid_1bcf, last first", {{"1bcf", "0001"}, {"0c45", "1111"}, {"1bcf", "0002"}}, roleSecond, 2, 0, true},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    for (const auto& [vid, pid] : c.cameras) AddCamera(Camera(vid, pid));
    CCaptureVideo cam;
    EXPECT_EQ(cam.EnumDevices(), static_cast<int32_t>(c.cameras.size())) << c.name;
    EXPECT_EQ(cam.ChooseDevice(c.role, c.exclude), c.chosen) << c.name;
    EXPECT_EQ(cam.HasManualFocus(), c.manualFocus) << c.name;
    EXPECT_EQ(cam.GetDeviceIndex(), -1) << c.name;  // the choice is not stored
  }
}

TEST_F(CaptureVideo, InputsWithoutNameOrOffUsbKeepTheIndicesOfTheOthers) {
  auto nameless = Camera("0c45", "1111");
  nameless.hasFriendlyName = false;
  AddCamera(nameless);
  auto pci = Camera("0c45", "1111");
  pci.devicePath = "pci#ven_1234&dev_5678#capture0";
  pci.friendlyName = "Capture Card";
  AddCamera(pci);
  auto named = Camera("0c45", "b00a");
  named.friendlyName = "Named Camera";
  AddCamera(named);

  CCaptureVideo cam;
  EXPECT_EQ(cam.EnumDevices(), 2);  // the nameless one is not counted
  ASSERT_EQ(cam.ChooseDevice(roleMain, -1), 0);  // only the named USB camera is listed
  cam.SetDeviceIndex(0);
  EXPECT_EQ(cam.BuildGraph(), 0);
  EXPECT_EQ(cam.GetDeviceName(), "Named Camera");
  EXPECT_FALSE(cam.IsVid1bcf());
}

TEST_F(CaptureVideo, TablesOfferTheMjpgFormatsWidestFirst) {
  AddCamera("0c45", "1111",
            {Yuy2(1920, 1080, 5), Yuy2(1280, 720, 10), Mjpg(640, 480), Mjpg(1024, 768), Mjpg(1280, 720),
             Mjpg(2592, 1944, 15), Mjpg(1920, 1080), Mjpg(1920, 1080, 15)});
  auto cam = OpenMain();
  ASSERT_EQ(cam->LoadResolutions(), 0);
  ASSERT_EQ(cam->GetResolutionCount(), 3);
  const int32_t widths[] = {2592, 1920, 1280}, heights[] = {1944, 1080, 720};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cam->GetResolutionWidth(i), widths[i]);
    EXPECT_EQ(cam->GetResolutionHeight(i), heights[i]);
  }
  EXPECT_EQ(cam->GetResolutionWidth(-1), 0);
  EXPECT_EQ(cam->GetResolutionWidth(3), 0);
  EXPECT_EQ(cam->GetResolutionHeight(INT32_MAX), 0);

  // Table 1 holds the YUY2 formats behind the run; an index chosen from the
  // offered list names the entry at the same position there.
  struct Case {
    int32_t index, table, result, frameLength;
  } cases[] = {
      {0, 0, 0, 2592 * 1944 * 3},
      {1, 1, 0, 1280 * 720 * 3},
      {0, 1, 0, 1920 * 1080 * 3},
      {2, 1, 0, 1920 * 1080 * 3},        // a zero entry: the previous format runs on
      {5, 0, 0, 1920 * 1080 * 3},        // outside table 0: the same
      {-3, 0, 0, 1920 * 1080 * 3},
      {INT32_MAX, 1, 0, 1920 * 1080 * 3},  // beyond the 32 entries: no entry, no access
      {2, 7, 0, 1280 * 720 * 3},         // any table other than 1 is table 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cam->SetResolution(c.index, c.table), c.result) << c.index << "/" << c.table;
    DropWaitingFrames(*cam);
    EXPECT_EQ(NextFrameLength(*cam), c.frameLength) << c.index << "/" << c.table;
  }
}

TEST_F(CaptureVideo, OnlyMjpgCameraHasAnEmptySecondTable) {
  AddCamera("0c45", "1111", {Mjpg(1920, 1080), Mjpg(1280, 720)});
  auto cam = OpenMain();
  ASSERT_EQ(cam->LoadResolutions(), 0);
  EXPECT_EQ(cam->GetResolutionCount(), 2);
  EXPECT_EQ(cam->SetResolution(1, 0), 0);
  EXPECT_EQ(NextFrameLength(*cam), 1280 * 720 * 3);
  EXPECT_EQ(cam->SetResolution(0, 1), 0);  // zero entry: 1280x720 runs on
  DropWaitingFrames(*cam);
  EXPECT_EQ(NextFrameLength(*cam), 1280 * 720 * 3);
}

TEST_F(CaptureVideo, AtMost31FormatsAreStoredAndAtMost30Offered) {
  std::vector<StreamFormat> formats;
  for (int i = 0; i < 40; ++i) formats.push_back(Mjpg(1280 + 16 * i, 720));
  AddCamera("0c45", "1111", formats);
  auto cam = OpenMain();
  ASSERT_EQ(cam->LoadResolutions(), 0);
  EXPECT_EQ(cam->GetResolutionCount(), 30);
  EXPECT_EQ(cam->GetResolutionWidth(0), 1280 + 16 * 30);  // the widest of the first 31
  EXPECT_EQ(cam->GetResolutionWidth(30), 1280);           // the 31st is stored, not offered
  EXPECT_EQ(cam->GetResolutionWidth(31), 0);
}

TEST_F(CaptureVideo, PauseFreesTheSlotsAndResumeRunsTheSavedFormat) {
  AddCamera("0c45", "1111", {Mjpg(1920, 1080), Mjpg(1280, 720)});
  auto cam = OpenMain();
  cam->LoadResolutions();
  EXPECT_EQ(cam->Resume(), 0);  // not paused
  ASSERT_EQ(cam->SetResolution(0, 0), 0);
  EXPECT_EQ(NextFrameLength(*cam), 1920 * 1080 * 3);
  EXPECT_EQ(cam->Pause(), 0);
  EXPECT_TRUE(cam->IsPaused());
  EXPECT_EQ(cam->Pause(), 0);
  uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(cam->TakeFrame(data, length), -1);
  EXPECT_EQ(cam->Resume(), 0);
  EXPECT_FALSE(cam->IsPaused());
  EXPECT_EQ(NextFrameLength(*cam), 1920 * 1080 * 3);
}

TEST_F(CaptureVideo, PropertiesFollowTheirWriteRules) {
  auto id = AddCamera("0c45", "1111");
  auto cam = OpenMain();
  int32_t min = 0, max = 0, def = 0;
  ASSERT_TRUE(cam->GetBrightnessRange(min, max, def));
  EXPECT_EQ(min, -64);
  EXPECT_EQ(max, 64);
  cam->SetBrightness(10);
  cam->SetContrast(40);
  PressKey(id, 6);
  EXPECT_EQ(cam->GetKeyCode(), 6);
  cam->SetKeyCode(0);
  EXPECT_EQ(KeyChannel(id), 0);

  cam->SetFocus(300);
  EXPECT_EQ(cam->GetFocus(), 300);
  sim::SimCameraState s;
  ASSERT_TRUE(sim::ReadSimState(CameraDir(id), s));
  EXPECT_EQ(s.values[static_cast<int>(ControlId::Brightness)], 10);
  EXPECT_EQ(s.values[static_cast<int>(ControlId::Contrast)], 40);
  EXPECT_EQ(s.flags[static_cast<int>(ControlId::Focus)], Flags_Manual);
  cam->SetAutoFocus();
  cam->SetExposure(-9);
  ASSERT_TRUE(sim::ReadSimState(CameraDir(id), s));
  EXPECT_EQ(s.flags[static_cast<int>(ControlId::Focus)], Flags_Auto);
  EXPECT_EQ(s.values[static_cast<int>(ControlId::Exposure)], -9);
  EXPECT_EQ(s.flags[static_cast<int>(ControlId::Exposure)], Flags_Manual);
  cam->SetAutoExposure();
  ASSERT_TRUE(sim::ReadSimState(CameraDir(id), s));
  EXPECT_EQ(s.values[static_cast<int>(ControlId::Exposure)], -6);
  EXPECT_EQ(s.flags[static_cast<int>(ControlId::Exposure)], Flags_Auto);
  EXPECT_TRUE(cam->IsResponsive());
  SetPlugged(id, false);
  EXPECT_FALSE(cam->IsResponsive());
  EXPECT_EQ(cam->GetKeyCode(), 0);
  EXPECT_EQ(cam->GetFocus(), -1);
}

TEST_F(CaptureVideo, CameraWithoutBrightnessIsNotOpened) {
  auto desc = Camera("0c45", "1111");
  desc.controls.erase(desc.controls.begin());  // Brightness
  AddCamera(desc);
  CCaptureVideo cam;
  cam.EnumDevices();
  cam.SetDeviceIndex(cam.ChooseDevice(roleMain, -1));
  EXPECT_EQ(cam.BuildGraph(), 1);
  CCaptureVideo none;
  EXPECT_EQ(none.BuildGraph(), 1);  // no device index
  EXPECT_EQ(none.LoadResolutions(), 1);
  EXPECT_EQ(none.SetResolution(0, 0), 1);
  EXPECT_EQ(none.GetKeyCode(), 0);
  EXPECT_EQ(none.GetFocus(), -1);
  CCaptureVideo fresh;  // no graph at all
  EXPECT_EQ(fresh.Pause(), -1);
  EXPECT_EQ(fresh.Resume(), -1);
  EXPECT_EQ(fresh.SetResolution(0, 0), 1);
}

TEST_F(CaptureVideo, ProbeReleasesTheCameraItStarted) {
  AddCamera(Camera("0c45", "1111"));
  const std::string name = sim::DefaultDocumentCamera().friendlyName;
  EXPECT_EQ(ProbeCameraInUse(name), 0);
  EXPECT_EQ(ProbeCameraInUse("No Such Camera"), 0);
  {
    // The probe left nothing open: the camera streams normally afterwards.
    auto cam = OpenMain();
    cam->LoadResolutions();
    ASSERT_EQ(cam->SetResolution(0, 0), 0);
    EXPECT_GT(NextFrameLength(*cam), 0);
    EXPECT_EQ(ProbeCameraInUse(name), 1);  // streaming: cannot be started again
  }
  EXPECT_EQ(ProbeCameraInUse(name), 0);
}
