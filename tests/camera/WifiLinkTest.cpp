// The WLAN link to the camera's hotspot over the simulated WLAN.
#include <gtest/gtest.h>

#include "support/WlanSimFixture.h"
#include "camera/Wifi_camera_api.h"
#include "platform/wlan/Wlan.h"

namespace {

// Checks scanning, adapter choice, profile building and joining over simulated adapters and
// hotspots. The fixture replaces only the SDK's preview calls, so a successful join can go on to
// start a session without a camera. Tests set the hotspots and the configured name and pass
// phrase, then call WifiCam_EnsureLink and compare its result code with the link the simulation
// really holds. Camera names are listed in upper case while the link keeps the network's own
// spelling, so comparisons between the two go through this ASCII-only conversion, which leaves
// other bytes alone.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

class WifiLinkTest : public WlanSimFixture {
 protected:
  void SetUp() override {
    WlanSimFixture::SetUp();
    TWifiSdkCalls calls = WifiSdkCalls();
    calls.StartPreview = [](const char*) { return 7; };
    calls.StopPreview = [](int) { return 1; };
    SetWifiSdkCalls(calls);
  }
  // Fetches the record list anew on each call, so it shows the state after the latest scan or
  // join. An index past the end gives an empty string, which fails the comparison instead of
  // reading outside the list.
  std::string FieldOf(int index, const char* name) {
    const auto records = Wlan_RecordList();
    std::string v;
    if (index < static_cast<int>(records.size())) Wlan_RecordField(records[index], name, v);
    return v;
  }
};

TEST_F(WifiLinkTest, RecordFieldsDescribeEachNetwork) {
  SimHotspot strong{"MIRL_A", 80, 4, 4, 0, 3, "12345678"};
  SimHotspot hidden{"", 50};
  SimHotspot weak{"Office", 0, 1, 0, 0, 1, ""};
  SimHotspot refused{"K7_B", 100, 7, 2, 5, 2};
  SetHotspots({strong, hidden, weak, refused});
  ASSERT_EQ(Wlan_RefreshNetworkList(false), 0);
  // Four hotspots give three records: the one with an empty name is left out.
  ASSERT_EQ(Wlan_RecordList().size(), 3u);
  EXPECT_EQ(Wlan_SsidList(), (std::vector<std::string>{"MIRL_A", "Office", "K7_B"}));
  // The record number is the position in the list, while the index field keeps the place in the
  // scan. Skipping the hidden network at 1 therefore gives indexes 0, 2 and 3. The bracketed
  // signal is quality / 2 - 100: 80 gives -60, 0 gives -100 and 100 gives -50.
  struct Case {
    int record;
    const char* field;
    std::string value;
  } cases[] = {
      {0, "index", "0"},           {0, "strRssi", "80[-60]"},
      {0, "str8021x", "WPA-PSL(4)"}, {0, "strDefaultAlgorithm", "CCMP(0x4)"},
      {0, "strFlags", "无法获取信息"}, {0, "strNUM", "3"},
      {0, "strSecurEn", "Yes"},    {0, "strConnect", "Can be linked"},
      {1, "index", "2"},           {1, "strRssi", "0[-100]"},
      {1, "str8021x", "802.11OPEN(1)"}, {1, "strDefaultAlgorithm", "None(0x0)"},
      {1, "strSecurEn", "No"},     {2, "index", "3"},
      {2, "strRssi", "100[-50]"},  {2, "strConnect", "Can not be linked[5]"},
      {2, "str8021x", "RSNA with RSK(7)"}, {2, "strDefaultAlgorithm", "TKIP(0x2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldOf(c.record, c.field), c.value) << c.field;
}

TEST_F(WifiLinkTest, AdapterChoiceFollowsTheFourPasses) {
  using L = std::vector<platform::WlanInterfaceInfo>;
  // The lists below carry no hardware ids. The ids come from these simulated adapters, which is
  // how "Maker Wireless" wins although its name matches no known chip.
  SetAdapters({{"Maker Wireless", "USB\\VID_0E8D&PID_7612"},
               {"Generic Wireless", "PCI\\VEN_8086"},
               {"Realtek 8811CU Wireless LAN", "USB\\VID_0BDA&PID_C811"}});
  // A stronger kind of match beats the position in the list: the USB wireless adapter is chosen
  // both as second entry (1) and as first (0) against the same Intel card. The result is an index
  // into the list, or -1 when nothing matches or the list is empty.
  struct Case {
    L list;
    int expected;
    const char* name;
  } cases[] = {
      {{{"a", "Generic Wireless"}, {"b", "Maker Wireless"}}, 1, "maker chip by hardware id"},
      {{{"a", "Generic Wireless"}, {"b", "Realtek 8811CU Wireless LAN"}}, 1, "known chip"},
      {{{"a", "Intel Wireless-AC 9560"}, {"b", "Some Wireless USB Adapter"}}, 1, "USB wireless"},
      {{{"a", "Some Wireless USB Adapter"}, {"b", "Intel Wireless-AC 9560"}}, 0, "USB first"},
      {{{"a", "Ethernet"}, {"b", "Qualcomm 802.11ac"}}, 1, "802.11"},
      {{{"a", "Ethernet"}, {"b", "Loopback"}}, -1, "none"},
      {{}, -1, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(Wlan_ChooseInterface(c.list), c.expected) << c.name;
}

TEST_F(WifiLinkTest, NoSuitableAdapterIsAWlanFailure) {
  SetAdapters({{"Ethernet Controller", "PCI\\VEN_8086"}});
  // A camera hotspot is in range, so the failure can only come from the adapter.
  SetHotspots({{"MIRL_A"}});
  // Filled beforehand to show that a failed listing empties the caller's list. A null list is
  // accepted as well and gives the same code.
  std::vector<std::string> list{"stale"};
  EXPECT_EQ(Wlan_ListCameraSsids(&list, true), 1);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Wlan_ListCameraSsids(nullptr, false), 1);
  EXPECT_EQ(Wlan_GetLinkState(), 1);
  EXPECT_EQ(WifiCam_EnsureLink(true), 1);
}

TEST_F(WifiLinkTest, ProfileFollowsThePassPhraseAndTheNetwork) {
  // Eight characters is the shortest WPA pass phrase. Seven therefore give an open profile joined
  // by hand, and eight a secured one joined automatically, with wpa choosing between WPAPSK and
  // WPA2PSK.
  struct Case {
    std::string pass;
    bool wpa;
    const char* auth;
    const char* mode;
    bool secured;
    const char* encryption;
  } cases[] = {
      {"1234567", false, "open", "manual", false, "none"},
      {"12345678", false, "WPA2PSK", "auto", true, "AES"},
      {"12345678", true, "WPAPSK", "auto", true, "AES"},
      {"pa<ss&\"word'>", false, "WPA2PSK", "auto", true, "AES"},
  };
  for (const auto& c : cases) {
    const std::string xml = WlanProfileXml("MIRL_A", c.pass, c.wpa);
    EXPECT_NE(xml.find(std::string("<authentication>") + c.auth + "</authentication>"),
              std::string::npos);
    EXPECT_NE(xml.find(std::string("<connectionMode>") + c.mode + "</connectionMode>"),
              std::string::npos);
    EXPECT_NE(xml.find(std::string("<encryption>") + c.encryption + "</encryption>"),
              std::string::npos);
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    platform::WlanProfile p;
    // Parsing the profile back shows that markup characters in the pass phrase were escaped:
    // pa<ss&"word'> must return unchanged.
    ASSERT_TRUE(platform::ParseWlanProfile(xml, p)) << c.pass;
    EXPECT_EQ(p.Ssid, "MIRL_A");
    EXPECT_EQ(p.Secured, c.secured);
    // An open profile carries no pass phrase, even though a short one was supplied.
    EXPECT_EQ(p.PassPhrase, c.secured ? c.pass : "");
  }
}

TEST_F(WifiLinkTest, OneConnectAttemptBetweenScans) {
  SetHotspots({{"MIRL_CAM"}});
  WifiCam_SetWifiName("MIRL_CAM");
  WifiCam_SetWifiPassword("wrongpass");
  EXPECT_EQ(WifiCam_EnsureLink(true), 4);  // the attempt is made, the key does not fit
  EXPECT_EQ(Link(), "");
  // Correcting the pass phrase does not by itself allow another attempt; the failed one stays used
  // up until a call that scans.
  WifiCam_SetWifiPassword(DefaultWifiPassPhrase);
  EXPECT_EQ(WifiCam_EnsureLink(false), 5);  // only watching: no second attempt
  EXPECT_EQ(Link(), "");
  EXPECT_EQ(WifiCam_EnsureLink(true), 0);   // a scan allows the next attempt
  EXPECT_EQ(Link(), "MIRL_CAM");
  // EnsureLink goes past joining: it also starts the preview, here through the fixture's
  // StartPreview.
  EXPECT_TRUE(WifiCam_IsPreviewing());
  EXPECT_EQ(Wlan_GetLinkState(), 0);
  EXPECT_EQ(FieldOf(0, "strFlags"), "Currently connected");
}

TEST_F(WifiLinkTest, UnlistedAndUnconnectableCameraHotspots) {
  SimHotspot refused{"MIRL_FULL"};
  refused.Reason = 3;
  SetHotspots({refused, {"K7_OK"}, {"HomeNet"}});
  std::vector<std::string> list;
  EXPECT_EQ(Wlan_ListCameraSsids(&list, false), 0);
  // One of three remains: MIRL_FULL is refused with reason 3, and HomeNet is not a camera name.
  EXPECT_EQ(list, std::vector<std::string>{"K7_OK"});
  WifiCam_SetWifiName("MIRL_FULL");
  EXPECT_EQ(WifiCam_ConnectConfigured(false), 3);
  EXPECT_EQ(Link(), "");
  WifiCam_SetWifiName("MIRL_GONE");
  // A configured name missing from the scan gives 2, unlike the 3 for a network that is present
  // but cannot be joined.
  EXPECT_EQ(WifiCam_EnsureLink(true), 2);
}

// SSIDs are case-sensitive, so the upper-case name shown to the user has to be traced back to the
// network's real spelling before joining.
TEST_F(WifiLinkTest, LowerCaseHotspotIsJoinedByItsOwnName) {
  SetHotspots({{"mirl_cam"}});
  std::vector<std::string> list;
  ASSERT_EQ(Wlan_ListCameraSsids(&list, false), 0);
  ASSERT_EQ(list, std::vector<std::string>{"MIRL_CAM"});
  WifiCam_SetWifiName(list[0]);
  EXPECT_EQ(WifiCam_EnsureLink(true), 0);
  EXPECT_EQ(Link(), "mirl_cam");
  EXPECT_EQ(Wlan_GetConfiguredState(), 0);
}

TEST_F(WifiLinkTest, HostileSsidsStayInsideTheirField) {
  // An SSID that tries to close its own field and add a false connection state after it.
  const std::string forged = "MIRL</strSSID><strFlags>Currently connected</strFlags>";
  // Explicit lengths keep the bytes after an embedded NUL. An SSID holds at most 32 bytes, so the
  // 45-byte MIRL_xxx name is expected back cut to 32. The literal %41 must return as those three
  // characters and not as the letter A.
  const std::vector<std::string> ssids = {
      std::string("MIRL\"q'\n\r", 9), std::string("MIRL\0Z", 6), std::string(32, '\xFF'),
      "MIRL_" + std::string(40, 'x'), "MIRL %41 ", forged.substr(0, 32), "MIRL\xFF\xE9"};
  std::vector<SimHotspot> hotspots;
  for (const auto& s : ssids) hotspots.push_back({s});
  SetHotspots(hotspots);
  ASSERT_EQ(Wlan_RefreshNetworkList(false), 0);
  const auto records = Wlan_RecordList();
  ASSERT_EQ(records.size(), ssids.size());
  for (std::size_t i = 0; i < ssids.size(); ++i) {
    std::string text, bytes, flags;
    ASSERT_TRUE(Wlan_RecordField(records[i], "strSSID", text));
    EXPECT_EQ(text.find_first_of("<>\r\n\"'"), std::string::npos) << i;
    ASSERT_TRUE(Wlan_SsidBytes(text, bytes));
    EXPECT_EQ(bytes, ssids[i].substr(0, 32)) << i;
    ASSERT_TRUE(Wlan_RecordField(records[i], "strFlags", flags));
    EXPECT_EQ(flags, "无法获取信息") << i;
  }
  // Each camera name listed joins exactly its own network.
  std::vector<std::string> list;
  ASSERT_EQ(Wlan_ListCameraSsids(&list, false), 0);
  for (const std::string& name : list) {
    // Each name starts with no link and no used-up attempt, so a join cannot pass on the result of
    // the one before.
    WifiCam_ResetForTest();
    DropLink();
    WifiCam_SetWifiName(name);
    std::string bytes;
    ASSERT_TRUE(Wlan_SsidBytes(name, bytes));
    EXPECT_EQ(WifiCam_EnsureLink(true), 0) << name;
    EXPECT_EQ(Upper(Link()), Upper(bytes)) << name;
  }
}

}  // namespace
