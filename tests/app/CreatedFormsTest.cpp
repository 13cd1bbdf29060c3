// The forms start-up creates reach the main window through its forms link:
// a lost main camera hides the second-camera window, ending its threads.
#include <chrono>
#include <thread>

#include "MainFormFixture.h"
#include "app/Createdforms.h"
#include "app/Mainlinks.h"
#include "camera/Subcam.h"
#include "camera/Subcamcalls.h"
#include "liveview/Usbmaincamframethread.h"

namespace {

class CreatedFormsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // No second camera: the window keeps trying while it is shown.
    TSubCamCalls calls = DefaultSubCamCalls();
    calls.Create = [] { return false; };
    calls.SleepMs = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    SetSubCamCalls(calls);
  }
  void TearDown() override {
    delete FormSubCam;
    FormSubCam = nullptr;
    MainFormTest::TearDown();
    SetSubCamCalls(DefaultSubCamCalls());
  }
};

TEST_F(CreatedFormsTest, LostMainCameraHidesTheSecondCameraWindow) {
  TMainForm& main = Create();
  FormSubCam = new TFormSubCam(&main);
  LinkCreatedForms(main);
  FormSubCam->show();
  ASSERT_TRUE(WaitServing([] { return FormSubCam->IsConnectingShown(); }, 20000));
  ASSERT_NE(subCamConnectThread, nullptr);
  SendMessage(main.Handle(), WM_CAMERA_LOST, 0, 0);
  EXPECT_TRUE(FormSubCam->isHidden());
  EXPECT_EQ(subCamConnectThread, nullptr);
  EXPECT_EQ(usbSubCamFrameThread, nullptr);
  // Hidden stays hidden.
  main.Links().Forms().HideSubCam();
  EXPECT_TRUE(FormSubCam->isHidden());
}

}  // namespace
