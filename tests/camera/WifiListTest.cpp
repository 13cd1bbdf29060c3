// The setup assistant over the simulated WLAN.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include <chrono>
#include <filesystem>
#include <thread>

#include "camera/Wificamcalls.h"
#include "camera/Wifilist.h"
#include "platform/inifile/IniFile.h"
#include "platform/protect/Protect.h"
#include "support/Contrast.h"
#include "support/WlanSimFixture.h"

namespace {

// Runs the setup assistant's dialog over simulated adapters and hotspots, from the repeated scan
// to the stored settings. The form scans by itself once created, and its list and label change
// while WaitServing handles events. Binding writes the selected name and the protected default
// pass phrase to the ini file and also hands the name to the camera session. The sleep call is
// shortened to 1 ms, so new scans follow quickly after a test changes the hotspots or adapters.
class WifiListTest : public WlanSimFixture {
 protected:
  void SetUp() override {
    WlanSimFixture::SetUp();
    TWifiCamCalls calls = DefaultWifiCamCalls();
    calls.SleepMs = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    SetWifiCamCalls(calls);
    SetHotspots({{"mirl_one"}, {"Office"}, {"k7_two"}});
  }
  // The form is destroyed first, while the replaced calls and the simulated WLAN it scans through
  // are still in place.
  void TearDown() override {
    form.reset();
    SetWifiCamCalls(DefaultWifiCamCalls());
    WlanSimFixture::TearDown();
  }
  void Open() {
    form = std::make_unique<TFormWifiList>();
    form->SetIniPath(ini());
  }
  std::string ini() const { return dir.file("System.ini"); }
  QStringList Items() const {
    QStringList l;
    for (int i = 0; i < form->ListBoxWifiName->count(); ++i) l << form->ListBoxWifiName->item(i)->text();
    return l;
  }
  // Waits for the exact number of entries, so it fails if the list jumps past n.
  bool WaitItems(int n) {
    return WaitServing([&] { return form->ListBoxWifiName->count() == n; }, 20000);
  }
  std::unique_ptr<TFormWifiList> form;
};

TEST_F(WifiListTest, CameraHotspotsAreListedUpperCasedAndStay) {
  Open();
  EXPECT_EQ(form->width(), 311);
  EXPECT_EQ(form->height(), 401);
  ASSERT_TRUE(WaitItems(2));
  EXPECT_EQ(Items(), (QStringList{"MIRL_ONE", "K7_TWO"}));
  EXPECT_FALSE(form->ListBoxWifiName->isHidden());
  EXPECT_TRUE(form->LabelNoNetCard->isHidden());
  // Selects K7_TWO, so the next scan has a selection it could lose.
  form->ListBoxWifiName->setCurrentRow(1);
  // A new camera is appended; the selection survives; a camera gone from
  // range stays listed.
  SetHotspots({{"k7_two"}, {"MIRL_NEW"}});
  ASSERT_TRUE(WaitItems(3));
  EXPECT_EQ(Items(), (QStringList{"MIRL_ONE", "K7_TWO", "MIRL_NEW"}));
  EXPECT_EQ(form->ListBoxWifiName->currentRow(), 1);
  EXPECT_TRUE(form->ListBoxWifiName->currentItem()->isSelected());
}

TEST_F(WifiListTest, NoAdapterShowsTheLabelUntilOneIsBack) {
  // An adapter is present but it is not wireless, which the form treats like having none.
  SetAdapters({{"Ethernet", "PCI\\VEN_8086"}});
  Open();
  ASSERT_TRUE(WaitServing([&] { return !form->LabelNoNetCard->isHidden(); }, 20000));
  EXPECT_TRUE(form->ListBoxWifiName->isHidden());
  EXPECT_EQ(form->LabelNoNetCard->text(), "No USB network card detected");
  const TextColours label = ReadTextColours(form->grab().toImage(), form->LabelNoNetCard->geometry());
  // 4.5 to 1 is the WCAG AA minimum for normal text. It is measured on the rendered label, so
  // style sheets and palette both count.
  EXPECT_GE(label.Contrast(), 4.5) << std::hex << "text " << label.text << " on " << label.background;
  SetAdapters({{"USB Wireless LAN", "USB\\VID_0BDA&PID_8179"}});
  ASSERT_TRUE(WaitItems(2));
  EXPECT_TRUE(form->LabelNoNetCard->isHidden());
}

TEST_F(WifiListTest, BindStoresTheNameAndTheProtectedDefaultPassPhrase) {
  // An earlier pass phrase that binding has to replace; a click without a selection leaves the
  // name unwritten.
  platform::TIniFile(ini()).WriteString("Wifi", "Password", "older-pass");
  Open();
  ASSERT_TRUE(WaitItems(2));
  form->ImageBindClick();  // no selection: nothing
  EXPECT_EQ(platform::TIniFile(ini()).ReadString("Wifi", "Name", "none"), "none");
  EXPECT_EQ(form->result(), 0);
  form->ListBoxWifiName->setCurrentRow(1);
  form->ImageBindClick();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // Opened after the click, so the values are those that reached the file.
  platform::TIniFile file(ini());
  EXPECT_EQ(file.ReadString("Wifi", "Name", ""), "K7_TWO");
  const std::string stored = file.ReadString("Wifi", "Password", "");
  // The file holds the protected form, and only unprotecting it gives the default pass phrase
  // back.
  EXPECT_TRUE(platform::IsProtectedText(stored));
  EXPECT_EQ(platform::UnprotectText(stored), DefaultWifiPassPhrase);
  EXPECT_EQ(WifiCam_GetWifiName(), "K7_TWO");
}

TEST_F(WifiListTest, HostileNamesBindSafely) {
  // The length of 16 covers the NUL inside the name and the literal's own terminating one. Written
  // raw, the line break would start an [Other] section in the ini file.
  SetHotspots({{std::string("MIRL\r\n[Other]\0x", 16)}, {"MIRL\"'<x>"}});
  Open();
  ASSERT_TRUE(WaitItems(2));
  for (int row : {0, 1}) {
    form->ListBoxWifiName->setCurrentRow(row);
    const std::string name = form->ListBoxWifiName->currentItem()->text().toStdString();
    EXPECT_EQ(name.find_first_of("\r\n<>"), std::string::npos);
    form->ImageBindClick();
    // The stored name equals the listed one, so reading the settings later leads to the same
    // network.
    EXPECT_EQ(platform::TIniFile(ini()).ReadString("Wifi", "Name", ""), name);
  }
  // What the file refuses is not bound, and nothing is written.
  EXPECT_FALSE(WriteWifiSettings(dir.file("other.ini"), "A\nB", DefaultWifiPassPhrase));
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.ini")));
}

}  // namespace
