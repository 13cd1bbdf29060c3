// The NetworkManager backend of the WLAN link against a mock NetworkManager
// on a private bus that stands in for the system bus.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Languages.h"
#include "camera/Wifi_camera_api.h"
#include "platform/messages/Messages.h"

// POSIX leaves the declaration of environ to the program; Spawn passes it on, so children see what
// setenv changed here.
extern char** environ;

using NmSettings = QMap<QString, QVariantMap>;
// Lets a QVariant hold the nested map; qDBusRegisterMetaType in SetUp needs this declaration to
// add the D-Bus conversion.
Q_DECLARE_METATYPE(NmSettings)

namespace {

const QString kNm = "org.freedesktop.NetworkManager";
const QString kNmPath = "/org/freedesktop/NetworkManager";
const QString kMock = "org.freedesktop.DBus.Mock";

// Takes the arguments by value because argv points into these strings, which must stay writable
// and alive until posix_spawn returns. posix_spawn does not search PATH, so args[0] has to be a
// full path. Gives -1 when the start fails.
pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

class WlanNmTest : public ::testing::Test {
 protected:
  // Importing the module is the real test: exit status 0 means python3 runs and finds dbusmock.
  static bool Available() {
    return std::filesystem::exists("/usr/bin/dbus-daemon") &&
           std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") == 0;
  }

  // The order matters. The bus address must be in the environment before the mock is spawned,
  // which inherits it, and before the first systemBus() call, because Qt opens that connection
  // once and keeps it for the process.
  void SetUp() override {
    if (!Available()) GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing";
    qDBusRegisterMetaType<NmSettings>();
    FILE* p = popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(p, nullptr);
    char addr[512] = {}, pid[32] = {};
    ASSERT_TRUE(std::fgets(addr, sizeof addr, p));
    ASSERT_TRUE(std::fgets(pid, sizeof pid, p));
    pclose(p);
    std::string a = addr;
    // Cuts the line end that fgets keeps. With nothing but line ends, npos + 1 wraps to 0 and the
    // whole string goes.
    a.erase(a.find_last_not_of("\r\n") + 1);
    busPid = std::atoi(pid);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", a.c_str(), 1);
    unsetenv("ORBIVUE_WLAN");
    mockPid = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"});
    ASSERT_GT(mockPid, 0);
    // A started process is not yet a service: the calls below would fail until the mock owns the
    // NetworkManager name on the bus.
    ASSERT_TRUE(WaitServing(
        [] { return QDBusConnection::systemBus().interface()->isServiceRegistered(kNm).value(); },
        20000));
    SetLanguage(0);
    WifiCam_ResetForTest();
    // Only the sleep is replaced, so pauses made through this table cost no time while the other
    // calls stay the default ones.
    TWifiSdkCalls c = DefaultWifiSdkCalls();
    c.SleepMs = [](int) {};
    SetWifiSdkCalls(c);

    device = Mock(kNmPath, "AddWiFiDevice", {"wlan0dev", "wlan0", 30u}).toString();
    // What the template lacks: the device's Disconnect.
    Mock(device, "AddMethod", {"org.freedesktop.NetworkManager.Device", "Disconnect", "", "", ""});
    constexpr unsigned wpa2Psk = 0x100 | 0x8 | 0x80;
    // The strength is wrapped as uchar so that it travels as a D-Bus byte; a plain 80 would go out
    // as a 32-bit integer. The security flags add up to 0x188.
    Mock(kNmPath, "AddAccessPoint",
         {device, "ap1", "MIRL_NM", "11:22:33:44:55:01", 2u, 2437u, 54000u,
          QVariant::fromValue<uchar>(80), wpa2Psk});
    Mock(kNmPath, "AddAccessPoint",
         {device, "ap2", "MIRL_NM", "11:22:33:44:55:02", 2u, 2437u, 54000u,
          QVariant::fromValue<uchar>(40), wpa2Psk});
    const QString ap3 = Mock(kNmPath, "AddAccessPoint",
                             {device, "ap3", "placeholder", "11:22:33:44:55:03", 2u, 2412u, 54000u,
                              QVariant::fromValue<uchar>(100), 0u})
                            .toString();
    Mock(kNmPath, "SetProperty",
         {ap3, "org.freedesktop.NetworkManager.AccessPoint", "Ssid",
          QVariant::fromValue(QDBusVariant(QByteArray(hostile.data(), hostile.size())))});
  }

  // Runs after a skipped or failed SetUp too, hence the checks on the pids. The mock is a child
  // and is reaped here; the bus daemon forked itself away from popen's shell, so it can only be
  // signalled.
  void TearDown() override {
    SetWifiSdkCalls(DefaultWifiSdkCalls());
    WifiCam_ResetForTest();
    if (mockPid > 0) {
      ::kill(mockPid, SIGTERM);
      ::waitpid(mockPid, nullptr, 0);
    }
    if (busPid > 0) ::kill(busPid, SIGTERM);
  }

  // Blocks for up to 5 seconds. An error reply fails the test but does not stop it, and a reply
  // without arguments gives an invalid QVariant.
  QVariant Mock(const QString& path, const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kNm, path, kMock, method);
    m.setArguments(args);
    const QDBusMessage r = QDBusConnection::systemBus().call(m, QDBus::Block, 5000);
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << method.toStdString() << " "
                                                    << r.errorMessage().toStdString();
    return r.arguments().value(0);
  }

  // Nested maps arrive as an undecoded QDBusArgument, which is streamed into the registered type.
  // A reply without arguments gives an empty map.
  NmSettings ConnectionSettings(const QString& path) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        kNm, path, "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings");
    const QDBusMessage r = QDBusConnection::systemBus().call(m, QDBus::Block, 5000);
    NmSettings s;
    if (!r.arguments().isEmpty()) r.arguments()[0].value<QDBusArgument>() >> s;
    return s;
  }

  std::string Field(const std::string& record, const char* name) {
    std::string v;
    Wlan_RecordField(record, name, v);
    return v;
  }

  // The explicit length keeps the bytes after the embedded zero. The literal spells 18 bytes, and
  // the 19th is its own terminating zero, so the SSID holds two zeros.
  const std::string hostile = std::string("MIRL</strSSID>\"\n\0\xFF", 19);
  pid_t busPid = -1, mockPid = -1;
  QString device;
};

TEST_F(WlanNmTest, RecordsConnectAndHostileSsid) {
  ASSERT_EQ(Wlan_RefreshNetworkList(true), 0);
  const auto records = Wlan_RecordList();
  ASSERT_EQ(records.size(), 2u);  // two access points of one SSID are one network
  EXPECT_EQ(Field(records[0], "strSSID"), "MIRL_NM");
  // Of the strengths 80 and 40 the merged record shows the stronger; strNUM still counts both
  // access points.
  EXPECT_EQ(Field(records[0], "strRssi"), "80[-60]");
  EXPECT_EQ(Field(records[0], "strNUM"), "2");
  EXPECT_EQ(Field(records[0], "str8021x"), "RSNA with RSK(7)");
  EXPECT_EQ(Field(records[0], "strDefaultAlgorithm"), "CCMP(0x4)");
  std::string bytes;
  ASSERT_TRUE(Wlan_SsidBytes(Field(records[1], "strSSID"), bytes));
  EXPECT_EQ(bytes, hostile);
  EXPECT_EQ(Field(records[1], "strFlags"), "无法获取信息");

  // Both join with a stored connection holding the SSID bytes and the key.
  std::vector<std::string> cams;
  ASSERT_EQ(Wlan_ListCameraSsids(&cams, false), 0);
  ASSERT_EQ(cams.size(), 2u);
  for (std::size_t i = 0; i < cams.size(); ++i) {
    WifiCam_SetWifiName(cams[i]);
    WifiCam_SetWifiPassword("pass<&>word");
    ASSERT_EQ(WifiCam_ConnectConfigured(false), 0) << i;
    // The mock numbers stored connections from 0, so this path holds only if each join adds
    // exactly one: pass 0 reads Settings/0, pass 1 Settings/1.
    const NmSettings s = ConnectionSettings(QString("/org/freedesktop/NetworkManager/Settings/%1").arg(i));
    const std::string ssid = s.value("802-11-wireless").value("ssid").toByteArray().toStdString();
    EXPECT_EQ(ssid, i == 0 ? std::string("MIRL_NM") : hostile);
    EXPECT_EQ(s.value("802-11-wireless-security").value("psk").toString(), "pass<&>word");
    EXPECT_EQ(s.value("802-11-wireless-security").value("key-mgmt").toString(), "wpa-psk");
    EXPECT_TRUE(s.value("connection").value("autoconnect").toBool());
  }
  // The stored connection names its network in later records.
  ASSERT_EQ(Wlan_RefreshNetworkList(false), 0);
  EXPECT_EQ(Field(Wlan_RecordList()[0], "strName"), "MIRL_NM");
  EXPECT_EQ(Field(Wlan_RecordList()[0], "strFlags"), "");

  // A pass phrase under 8 characters gives an open connection.
  WifiCam_SetWifiName("MIRL_NM");
  WifiCam_SetWifiPassword("short");
  ASSERT_EQ(WifiCam_ConnectConfigured(false), 0);
  // Still number 0: joining MIRL_NM again is expected to change its first connection. Autoconnect
  // was true there after the loop, so false shows that the five-character pass phrase took effect.
  const NmSettings open = ConnectionSettings("/org/freedesktop/NetworkManager/Settings/0");
  EXPECT_FALSE(open.value("connection").value("autoconnect").toBool());

  // NetworkManager gone: a WLAN failure.
  ::kill(mockPid, SIGTERM);
  ::waitpid(mockPid, nullptr, 0);
  // The mock is already reaped; without this TearDown would signal a pid that may since belong to
  // another process.
  mockPid = -1;
  EXPECT_EQ(Wlan_RefreshNetworkList(false), 1);
  EXPECT_EQ(WifiCam_EnsureLink(false), 1);
}

}  // namespace
