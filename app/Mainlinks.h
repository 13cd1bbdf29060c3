#pragma once
// TMainLinks: the units the main window reaches through small interfaces, one
// slot each: the tool palette, the photo strip with the compare grid, the
// Wi-Fi camera and the smaller forms. Each slot starts with the unit's absent
// default (TNoPalette, TNoPhotos, TNoWifiCam, TNoForms), so the window runs
// whole without the unit.
//
// A unit installs itself in one of two ways:
// - on a running window, from the GUI thread: MainForm->Links().SetPalette(
//   std::make_unique<...>()) (likewise SetPhotos, SetForms), before the
//   window is first shown where worker threads call the unit;
// - on every main window before it creates its threads, by an installer
//   that start-up adds (TMainLinks::AddInstaller); the Wi-Fi camera needs
//   this, as its threads are created during the window's construction.
// Setting null puts the absent default back.
#include <functional>
#include <memory>
#include <vector>

#include "app/Formslink.h"
#include "app/Palettelink.h"
#include "app/Photolink.h"
#include "app/Wificamlink.h"

class TMainForm;

class TMainLinks {
 public:
  explicit TMainLinks(TMainForm& form);
  ~TMainLinks();
  TMainLinks(const TMainLinks&) = delete;
  TMainLinks& operator=(const TMainLinks&) = delete;

  TPaletteLink& Palette() const { return *palette_; }
  TPhotoLink& Photos() const { return *photos_; }
  TWifiCamLink& WifiCam() const { return *wifiCam_; }
  TFormsLink& Forms() const { return *forms_; }

  // Replace a slot's unit (null: the absent default). GUI thread.
  void SetPalette(std::unique_ptr<TPaletteLink> link);
  void SetPhotos(std::unique_ptr<TPhotoLink> link);
  void SetWifiCam(std::unique_ptr<TWifiCamLink> link);
  void SetForms(std::unique_ptr<TFormsLink> link);

  // Installers run, in the order added, on each new main window before its
  // threads are created. GUI thread; tests clear what they added.
  using Installer = std::function<void(TMainForm& form, TMainLinks& links)>;
  static void AddInstaller(Installer installer);
  static void ClearInstallers();
  void RunInstallers();

 private:
  static std::vector<Installer>& Installers();

  TMainForm& form_;  // borrowed: the window that holds these links
  std::unique_ptr<TPaletteLink> palette_;
  std::unique_ptr<TPhotoLink> photos_;
  std::unique_ptr<TWifiCamLink> wifiCam_;
  std::unique_ptr<TFormsLink> forms_;
};
