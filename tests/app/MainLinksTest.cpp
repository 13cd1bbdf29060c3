// The main window reaches the units it does not hold through their links: an
// installed unit gets the calls, an absent one answers as if it did not exist.
#include <algorithm>
#include <string>
#include <vector>

#include "MainFormFixture.h"
#include "app/Mainlinks.h"

namespace {

struct Calls {
  std::vector<std::string> seen;
  // Read afresh on each CompareGridExists call, so a test can flip it between two messages.
  bool gridOpen = false;
};

class RecordingPalette : public TNoPalette {
 public:
  RecordingPalette(TMainForm& form, Calls& calls) : TNoPalette(form), calls_(calls) {}
  void Rotate() override { calls_.seen.push_back("palette rotate"); }
  void FreeAtClose() override { calls_.seen.push_back("palette free"); }

 private:
  Calls& calls_;
};

class RecordingPhotos : public TNoPhotos {
 public:
  explicit RecordingPhotos(Calls& calls) : calls_(calls) {}
  bool CompareGridExists() const override { return calls_.gridOpen; }
  void RequestPhoto(int kind) override { calls_.seen.push_back("photo " + std::to_string(kind)); }
  void AddPhotoToStrip(const std::string& file) override { calls_.seen.push_back("strip " + file); }
  void ShutterFlash() override { calls_.seen.push_back("flash"); }
  void FreeAtClose() override { calls_.seen.push_back("strip free"); }

 private:
  Calls& calls_;
};

class RecordingWifiCam : public TNoWifiCam {
 public:
  explicit RecordingWifiCam(Calls& calls) : calls_(calls) {}
  platform::TThread* CreateFrameThread() override { return Note("wifi frame thread"); }
  platform::TThread* CreateKeyThread() override { return Note("wifi key thread"); }
  platform::TThread* CreateConnectThread() override { return Note("wifi connect thread"); }
  int GetResolutionCount() const override { return 1; }
  int GetResolutionWidth(int) const override { return 3264; }

 private:
  // Logs the request and hands back no thread, so the window has to accept null from all three
  // creators.
  platform::TThread* Note(const char* what) {
    calls_.seen.push_back(what);
    return nullptr;
  }
  Calls& calls_;
};

class MainLinksTest : public MainFormTest {
 protected:
  void TearDown() override {
    MainFormTest::TearDown();
    // The installer captures the fixture, so it must not stay registered for a later test's
    // window.
    TMainLinks::ClearInstallers();
  }
  // The recorders hold references to this, so it must outlive the links that own them.
  Calls calls;
};

TEST_F(MainLinksTest, InstalledWifiCameraCreatesItsThreadsAndAnswersReads) {
  // Must precede Create(), because the thread requests checked below are made while the window is
  // being set up.
  TMainLinks::AddInstaller([this](TMainForm&, TMainLinks& links) {
    links.SetWifiCam(std::make_unique<RecordingWifiCam>(calls));
  });
  TMainForm& f = Create();
  for (const char* what : {"wifi frame thread", "wifi key thread", "wifi connect thread"})
    EXPECT_NE(std::find(calls.seen.begin(), calls.seen.end(), what), calls.seen.end()) << what;
  // The resolution reads go to the Wi-Fi link only for this camera type.
  f.CameraType = ctWifi;
  EXPECT_EQ(f.GetResolutionCount(), 1);
  EXPECT_EQ(f.GetResolutionWidth(0), 3264);
  // Without the link the window answers as an absent camera.
  f.Links().SetWifiCam(nullptr);
  EXPECT_EQ(f.GetResolutionCount(), 0);
  EXPECT_EQ(f.GetResolutionWidth(0), 0);
}

TEST_F(MainLinksTest, KeysAndSavedPhotosReachThePaletteAndTheStrip) {
  TMainForm& f = Create();
  f.Links().SetPalette(std::make_unique<RecordingPalette>(f, calls));
  f.Links().SetPhotos(std::make_unique<RecordingPhotos>(calls));
  f.PhotoPath = "/photos/a.jpg";
  f.PictureFormat = fmtPng;
  // wParam carries the photo kind: 1 adds the file to the strip, 2 flashes. The path's .jpg
  // becomes .png to match PictureFormat.
  SendMessage(f.Handle(), WM_PHOTO_SAVED, 1, 0);
  SendMessage(f.Handle(), WM_PHOTO_SAVED, 2, 0);
  SendMessage(f.Handle(), WM_KEY_ROTATE, 0, 0);
  SendMessage(f.Handle(), WM_KEY_PHOTO, 0, 0);
  calls.gridOpen = true;  // an open compare grid takes no key photo
  SendMessage(f.Handle(), WM_KEY_PHOTO, 0, 0);
  f.FormClose();
  // The whole log is compared, so order counts and an extra call fails: one "photo 2" for two key
  // presses, and the strip freed before the palette.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"strip /photos/a.png", "flash",
                                                  "palette rotate", "photo 2", "strip free",
                                                  "palette free"}));
}

TEST_F(MainLinksTest, AbsentPaletteLeavesBlackboardModeAndTurnsNoClosedCamera) {
  TMainForm& f = Create();
  f.BlackboardRegionMode = true;
  // With no palette to take the key, zooming in still ends the blackboard mode.
  SendMessage(f.Handle(), WM_KEY_ZOOM_IN, 0, 0);
  EXPECT_FALSE(f.BlackboardRegionMode);
  const int before = f.CurrentView.Rotation;
  SendMessage(f.Handle(), WM_KEY_ROTATE, 0, 0);
  EXPECT_EQ(f.CurrentView.Rotation, before);
}

}  // namespace
