// TMainLinks: the main window's unit slots and the installers of new windows.
#include "app/Mainlinks.h"

// Each slot gets a default object here and the setters never store null, so a slot always holds
// something to call.
TMainLinks::TMainLinks(TMainForm& form)
    : form_(form),
      palette_(std::make_unique<TNoPalette>(form)),
      photos_(std::make_unique<TNoPhotos>()),
      wifiCam_(std::make_unique<TNoWifiCam>()),
      forms_(std::make_unique<TNoForms>()) {}

TMainLinks::~TMainLinks() = default;

// Null puts the default back. The assignment destroys the previous link, so references to it must
// not be kept across this call.
void TMainLinks::SetPalette(std::unique_ptr<TPaletteLink> link) {
  palette_ = link ? std::move(link) : std::make_unique<TNoPalette>(form_);
}

void TMainLinks::SetPhotos(std::unique_ptr<TPhotoLink> link) {
  photos_ = link ? std::move(link) : std::make_unique<TNoPhotos>();
}

void TMainLinks::SetWifiCam(std::unique_ptr<TWifiCamLink> link) {
  wifiCam_ = link ? std::move(link) : std::make_unique<TNoWifiCam>();
}

void TMainLinks::SetForms(std::unique_ptr<TFormsLink> link) {
  forms_ = link ? std::move(link) : std::make_unique<TNoForms>();
}

// Built on first call, so installers can be added even during static initialisation of other
// units.
std::vector<TMainLinks::Installer>& TMainLinks::Installers() {
  static std::vector<Installer> installers;
  return installers;
}

// Empty installers are dropped because RunInstallers calls each entry unchecked.
void TMainLinks::AddInstaller(Installer installer) {
  if (installer) Installers().push_back(std::move(installer));
}

void TMainLinks::ClearInstallers() { Installers().clear(); }

// Runs in the order added, so a later installer wins a slot. Installers must not add or clear
// entries here, as that would invalidate the loop.
void TMainLinks::RunInstallers() {
  for (const Installer& install : Installers()) install(form_, *this);
}
