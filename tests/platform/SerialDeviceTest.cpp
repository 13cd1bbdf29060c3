/*
 * Checks how COM names become device paths and how a port opened by such a name reads, writes,
 * purges and refuses bad settings. Pseudo-terminals stand in for hardware: a test links one into
 * the fixture's private folder as com and a number, then opens the matching name, and the pty's
 * other end plays the device. The folder variable and the link have to be in place before the
 * open. Reads do not wait, so tests that expect data poll until it has come.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "platform/messages/Messages.h"
#include "platform/serial/SerialDevice.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace {

using platform::ComDevicePath;
using platform::SerialDevice;

// Points the port folder at a private folder for one test.
class SerialPortFixture : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so TearDown has to remove it or later tests would
  // resolve names in a deleted folder.
  void SetUp() override { setenv("ORBIVUE_COM_DIR", dir.path().c_str(), 1); }
  void TearDown() override { unsetenv("ORBIVUE_COM_DIR"); }

  // Reads until `want` bytes came or the wait ends.
  static std::string ReadSome(SerialDevice& port, std::size_t want) {
    std::string got;
    // The wait's result is dropped on purpose: after a timeout the short string is returned, and
    // the caller's comparison shows what did arrive.
    WaitServing(
        [&] {
          char buf[64];
          long n = port.Read(buf, sizeof buf);
          if (n > 0) got.append(buf, static_cast<std::size_t>(n));
          return got.size() >= want;
        },
        20000);
    return got;
  }

  TempDir dir;
};

TEST(SerialNames, ComNamesResolveToDevices) {
  unsetenv("ORBIVUE_COM_DIR");
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"\\\\.\\COM3", "/dev/ttyS2"},
      {"com32", "/dev/ttyS31"},
      {"COM0", ""},
      {"COM33", ""},
      {"COM03", ""},
      {"COM", ""},
      {"COM3x", ""},
      {"LPT1", ""},
      {"../COM1", ""},
      {"\\\\.\\COM-1", ""},
  };
  // COM numbers start at 1 and ttyS numbers at 0, so COM3 becomes ttyS2. An empty path means the
  // name was refused, as for 0, 33 and the leading zero in COM03.
  for (const auto& c : cases) EXPECT_EQ(ComDevicePath(c.name), c.path) << c.name;
}

TEST_F(SerialPortFixture, PortFolderNamesTheLinks) {
  EXPECT_EQ(ComDevicePath("\\\\.\\COM7"), dir.path() + "/com7");
  EXPECT_EQ(ComDevicePath("COM32"), dir.path() + "/com32");
}

TEST_F(SerialPortFixture, OpenFailsForMissingPortsAndNonTerminals) {
  SerialDevice port;
  // COM3 is a valid name with no link behind it, while COM99 is no valid name; both give ENOENT.
  EXPECT_EQ(port.Open("COM3"), ENOENT);
  EXPECT_EQ(port.Open("COM99"), ENOENT);
  std::ofstream(dir.file("plain")) << "x";
  ASSERT_EQ(symlink(dir.file("plain").c_str(), dir.file("com5").c_str()), 0);
  EXPECT_EQ(port.Open("COM5"), ENOTTY);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortFixture, ReadReturnsAtOnceWithWhatHasArrived) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(pty.LinkAs(dir.file("com3")));
  SerialDevice port;
  ASSERT_EQ(port.Open("\\\\.\\COM3"), 0);
  ASSERT_EQ(port.Configure(9600, 8, 0, 0), 0);

  char buf[16];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);  // nothing arrived: no wait, no error

  ASSERT_TRUE(pty.Write("ab"));
  EXPECT_EQ(ReadSome(port, 2), "ab");
}

TEST_F(SerialPortFixture, LineIsRawBothWays) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(pty.LinkAs(dir.file("com4")));
  SerialDevice port;
  ASSERT_EQ(port.Open("COM4"), 0);
  ASSERT_EQ(port.Configure(9600, 8, 0, 0), 0);

  // Carriage returns, interrupt and end-of-file characters and bytes above
  // 0x7f pass untouched, and nothing is echoed back to the device.
  const std::string bytes("\r\n\x03\x04\x00\xff", 6);
  ASSERT_TRUE(pty.Write(bytes));
  EXPECT_EQ(ReadSome(port, bytes.size()), bytes);
  EXPECT_EQ(pty.ReadAvailable(), "");

  // The explicit length keeps the zero byte in the middle, where a plain literal would end.
  const std::string out("\n\r\x00\x7fQ", 5);
  ASSERT_EQ(port.Write(out.data(), out.size()), static_cast<long>(out.size()));
  std::string seen;
  WaitServing([&] { return (seen += pty.ReadAvailable()).size() >= out.size(); }, 20000);
  EXPECT_EQ(seen, out);
}

TEST_F(SerialPortFixture, PurgeDiscardsWhatWaited) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(pty.LinkAs(dir.file("com3")));
  SerialDevice port;
  ASSERT_EQ(port.Open("COM3"), 0);
  ASSERT_TRUE(pty.Write("old"));
  // Purge can only drop bytes that have reached the port's queue; without this wait a late one
  // would turn up in the read below.
  ASSERT_TRUE(WaitServing([&] { return pty.PendingForProgram() == 3; }, 20000));
  port.Purge();
  char buf[16];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
}

TEST_F(SerialPortFixture, ConfigureRejectsWhatTheLineCannotTake) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(pty.LinkAs(dir.file("com3")));
  SerialDevice port;
  EXPECT_EQ(port.Configure(9600, 8, 0, 0), EBADF);
  ASSERT_EQ(port.Open("COM3"), 0);
  EXPECT_EQ(port.Configure(12345, 8, 0, 0), EINVAL);
  // Each refused call differs from the working 9600, 8, 0, 0 in one value, so the error belongs to
  // that value.
  EXPECT_EQ(port.Configure(9600, 9, 0, 0), EINVAL);
  EXPECT_EQ(port.Configure(9600, 8, 3, 0), EINVAL);
  EXPECT_EQ(port.Configure(9600, 8, 0, 1), EINVAL);
  EXPECT_EQ(port.Configure(115200, 7, 2, 2), 0);
}

TEST_F(SerialPortFixture, SecondOpenOfAnOpenPortFails) {
  if (geteuid() == 0) GTEST_SKIP() << "exclusive mode does not bind root";
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(pty.LinkAs(dir.file("com3")));
  SerialDevice first;
  SerialDevice second;
  ASSERT_EQ(first.Open("COM3"), 0);
  EXPECT_EQ(second.Open("COM3"), EBUSY);
  first.Close();
  EXPECT_EQ(second.Open("COM3"), 0);
}

}  // namespace
