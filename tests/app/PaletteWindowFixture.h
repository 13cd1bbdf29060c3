#pragma once
// The main window with its palette on one simulated USB camera, at a
// screenshot size: what the palette tests over the live picture share. The
// derived fixture names the camera's one size and makes the window.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Photoadapter.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Mfocus.h"
#include "platform/screen/Screen.h"
#include "support/Screenshots.h"
#include "support/SimCamFixture.h"
#include "support/TempDir.h"
#include "support/UsbCamSlots.h"
#include "ui/Languages.h"
#include "ui/Scale.h"

class PaletteWindowFixture : public SimCamFixture {
 protected:
  PaletteWindowFixture(int cameraWidth, int cameraHeight)
      : cameraWidth_(cameraWidth), cameraHeight_(cameraHeight) {}

  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("HOME", home.path().c_str(), 1);
    SetLanguage(ulEnglish);
    AddCamera("0c45", "1111", {Mjpg(cameraWidth_, cameraHeight_)}, "Document Camera");
    ASSERT_TRUE(MainCam_OpenAndChoose());
    ASSERT_TRUE(MainCam_Open());
  }
  void TearDown() override {
    if (form) form->close();
    form.reset();
    FormMFocus = nullptr;  // freed with the window
    CloseUsbCameraSlots();
    unsetenv("ORBIVUE_SCREEN");
    platform::UpdateScreenSize();
    InitScaleFactors();
    SimCamFixture::TearDown();
  }
  // The main window with its palette, focus button and photo strip, shown
  // at the screen size; the first show starts the camera.
  void MakeWindow(const ShotSize& s) {
    UseShotSize(s);
    platform::UpdateScreenSize();
    form = std::make_unique<TMainForm>(nullptr, exe.path());
    canvas = CreateFormCanvas(form.get());
    FormMFocus = new TFormMFocus(form.get());
    form->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*form));
    form->setGeometry(0, 0, s.width, s.height);
    form->show();
    QCoreApplication::processEvents();
  }
  void FitScreen(const ShotSize& s) { FitToShot(*form, s); }

  TempDir exe, home;
  std::unique_ptr<TMainForm> form;
  TFormCanvas* canvas = nullptr;  // owned by the window

 private:
  int cameraWidth_, cameraHeight_;
};
