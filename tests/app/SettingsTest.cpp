/*
 * Drives the main form through start and close with different settings files, and checks both what
 * the form loads and what it writes back. WriteIni prepares the file, Create builds the form and
 * loads from it, and FormClose or close saves, so a test has to write the file before Create and
 * read it after the close. Values outside their range are corrected at load and saved corrected,
 * while a pen width that is not a number stops the start. The last tests cover files that cannot
 * be saved, where the failure is reported in a dialog and, for an oversized file, the content
 * stays as it was.
 */
#include <filesystem>
#include <sys/stat.h>

#include "MainFormFixture.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/sysutils/StrToInt.h"

namespace fs = std::filesystem;

namespace {

using SettingsTest = MainFormTest;

TEST_F(SettingsTest, FirstRunCreatesFoldersAndWritesEveryDefaultInOrder) {
  TMainForm& f = Create();
  const std::string docs = home.path() + "/Documents/Ravenor";
  for (const char* sub : {"photo", "video", "draw"}) EXPECT_TRUE(fs::is_directory(docs + "/" + sub)) << sub;
  EXPECT_TRUE(fs::is_directory(exe.file("temp")));
  // The file exists only while the form runs: it is there after Create and gone again after
  // FormClose.
  EXPECT_TRUE(fs::exists(exe.file("running.dat")));
  EXPECT_EQ(f.PenWidth, 1);
  EXPECT_EQ(f.PenColor, 3);
  EXPECT_EQ(f.EraserId, 1);
  EXPECT_EQ(f.PictureFormat, fmtJpg);
  EXPECT_TRUE(f.OcrGuide);
  EXPECT_EQ(f.CameraType, ctUsb);
  EXPECT_EQ(f.DispType, 1);
  EXPECT_EQ(f.DefaultRotateAngle, 0);
  EXPECT_FALSE(f.BlackboardButtonEnabled);
  EXPECT_FALSE(f.HelpButtonEnabled);
  EXPECT_FALSE(f.LogoEnabled);
  EXPECT_FALSE(fs::exists(IniPath()));  // nothing is written before the close

  f.FormClose();
  EXPECT_FALSE(fs::exists(exe.file("running.dat")));
  std::string expected;
  // The four presets come first and are all zeros, unlike the active pen below, which starts with
  // width 1 and colour 3.
  for (const char* pen : {"Pen1", "Pen2", "Pen3", "LightPen"})
    expected += std::string("[") + pen + "]\nWidth=0\nType=0\nColor=0\n";
  expected +=
      "[Pen]\nWidth=1\nColor=3\n"
      "[Shape]\nWidth=1\nColor=5\n"
      "[Eraser]\nid=1\n"
      "[Resolution]\nUsbResolution=0\nWifiResolution=0\n"
      "[PictureFormat]\nFormat=0\n"
      "[Storage]\nVideo=default\nPhoto=default\nDraw=default\n"
      "[GuideSetting]\nOcrGuide=1\n"
      "[DefaultRotateAngle]\nRotateAngle=0\n"
      "[DispType]\nDispType=1\n";
  // Comparing the whole text makes a changed order or an extra key fail too. There is no [System]
  // section in it, so the camera type is loaded at start but not added by the close.
  EXPECT_EQ(ReadIni(), expected);
}

TEST_F(SettingsTest, ValuesAreCheckedAtLoadAndWrittenBackChecked) {
  struct Case {
    const char* name;
    // Null marks the one case whose text needs the run-time folder path; the loop below builds
    // that text itself.
    const char* ini;
    std::function<void(TMainForm&)> check;
    const char* writtenBack;  // a line the close must write, or null
  };
  const std::string folder = exe.path() + "/pics";
  const std::vector<Case> cases = {
      {"PresetWidthAboveRange", "[Pen2]\nWidth=9\n", [](TMainForm& f) { EXPECT_EQ(f.Pen2.Width, 4); },
       "[Pen2]\nWidth=4\n"},
      {"PresetWidthBelowRange", "[Pen2]\nWidth=-3\n", [](TMainForm& f) { EXPECT_EQ(f.Pen2.Width, 0); },
       "[Pen2]\nWidth=0\n"},
      {"ShapeWidthClamped", "[Shape]\nWidth=7\n", [](TMainForm& f) { EXPECT_EQ(f.ShapeWidth, 4); },
       nullptr},
      {"PenWidthInsideTable", "[Pen]\nWidth=5\nColor=12\n",
       [](TMainForm& f) {
         // The active pen has a narrower range than the presets: width 5 becomes 2 here, whereas 9
         // becomes 4 for Pen2. Colour 12 becomes 8.
         EXPECT_EQ(f.PenWidth, 2);
         EXPECT_EQ(f.PenColor, 8);
       },
       "[Pen]\nWidth=2\nColor=8\n"},
      {"PenNegative", "[Pen]\nWidth=-1\nColor=-4\n",
       [](TMainForm& f) {
         EXPECT_EQ(f.PenWidth, 0);
         EXPECT_EQ(f.PenColor, 0);
       },
       nullptr},
      {"UsbResolution30", "[Resolution]\nUsbResolution=30\n",
       [](TMainForm& f) {
         // An index out of range falls back to 0 instead of moving to the nearest limit: 30 and -1
         // both give 0, while 29 is still accepted.
         f.LoadUsbResolution();
         EXPECT_EQ(f.UsbResolutionIndex, 0);
       },
       nullptr},
      {"UsbResolutionMinus1", "[Resolution]\nUsbResolution=-1\n",
       [](TMainForm& f) {
         f.LoadUsbResolution();
         EXPECT_EQ(f.UsbResolutionIndex, 0);
       },
       nullptr},
      {"UsbResolution29Kept", "[Resolution]\nUsbResolution=29\n",
       [](TMainForm& f) {
         f.LoadUsbResolution();
         EXPECT_EQ(f.UsbResolutionIndex, 29);
       },
       nullptr},
      {"WifiResolution7", "[Resolution]\nWifiResolution=7\n",
       [](TMainForm& f) {
         f.LoadWifiResolution();
         EXPECT_EQ(f.WifiResolutionIndex, 0);
         // The value read is kept beside the corrected index, so 7 is still known although index 0
         // is in use.
         EXPECT_EQ(f.WifiResolutionStored, 7);
       },
       nullptr},
      {"CameraType2IsUsb", "[System]\nCameraType=2\n",
       [](TMainForm& f) { EXPECT_EQ(f.CameraType, ctUsb); }, nullptr},
      {"CameraType1IsWifi", "[System]\nCameraType=1\n",
       [](TMainForm& f) { EXPECT_EQ(f.CameraType, ctWifi); }, nullptr},
      {"DispType0StartsFitted", "[DispType]\nDispType=0\n",
       [](TMainForm& f) { EXPECT_EQ(f.DispType, 1); }, "[DispType]\nDispType=1\n"},
      {"RotateAngleKept", "[DefaultRotateAngle]\nRotateAngle=1\n",
       [](TMainForm& f) { EXPECT_EQ(f.DefaultRotateAngle, 1); },
       "[DefaultRotateAngle]\nRotateAngle=1\n"},
      {"FolderTrailingBackslashDropped", nullptr,
       [folder](TMainForm& f) {
         EXPECT_EQ(f.StoragePhoto, folder);
         EXPECT_EQ(f.GetPhotoDir(), folder);
         EXPECT_TRUE(fs::is_directory(folder));
       },
       nullptr},
      {"CapitalDefaultIsAFolder", "[Storage]\nDraw=Default\n",
       [](TMainForm& f) { EXPECT_EQ(f.GetDrawDir(), "Default"); }, "Draw=Default\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's close left its own settings here, which must not leak into this one.
    fs::remove(IniPath());
    WriteIni(c.ini ? c.ini : "[Storage]\nPhoto=" + folder + "\\\n");
    TMainForm& f = Create();
    c.check(f);
    f.FormClose();
    if (c.writtenBack) {
      EXPECT_NE(ReadIni().find(c.writtenBack), std::string::npos) << ReadIni();
    }
    // The path went in with a trailing backslash and must be saved without it.
    if (!c.ini) {
      EXPECT_NE(ReadIni().find("Photo=" + folder + "\n"), std::string::npos) << ReadIni();
    }
    // The window is destroyed before the next case replaces the settings file; f must not be used
    // after this.
    form.reset();
  }
  fs::remove_all(exe.path() + "/Default");
}

TEST_F(SettingsTest, NonNumericPenWidthStopsStartUpQuotingItsStart) {
  // A number of half a megabyte still fits a settings file; its box quotes
  // its start only.
  const std::string most(platform::kMaxQuotedTextBytes, '9');
  struct Case { std::string value, quoted; };
  const Case cases[] = {
      {"abc", "abc"},
      {std::string(512 * 1024, '9'), most + "\u2026"},
  };
  for (const Case& c : cases) {
    WriteIni("[Pen]\nWidth=" + c.value + "\n");
    try {
      Create();
      // Reached only if Create returns, which means the bad value was accepted.
      ADD_FAILURE() << "constructed";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.quoted + "' is not a valid integer value");
    }
  }
}

// A file far larger than settings (here a 10 MB number) is not read: the
// start goes on with the defaults, and the close says it cannot write it.
TEST_F(SettingsTest, SettingsFileOfMegabytesStartsWithDefaultsAndIsKept) {
  const std::string huge = "[Pen]\nWidth=" + std::string(10 * 1000 * 1000, '9') + "\n";
  WriteIni(huge);
  std::vector<std::string> shown;
  // Answers each dialog with OK and records its text. It holds a reference to the local list, so
  // it is removed before the assertions, one of which can leave the test early.
  platform::SetDialogHandler([&](const platform::DialogRequest& r) -> std::optional<platform::DialogAnswer> {
    shown.push_back(r.text);
    return platform::DialogAnswer{platform::IDOK, {}};
  });
  TMainForm& f = Create();
  EXPECT_EQ(f.PenWidth, 1);
  EXPECT_EQ(f.PenColor, 3);
  f.close();
  platform::SetDialogHandler(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Unable to write to " + IniPath());
  // A plain truth check keeps a failure from printing both 10 MB strings.
  EXPECT_TRUE(ReadIni() == huge);
}

TEST_F(SettingsTest, ReadOnlyFileIsReportedAtClose) {
  WriteIni("[Pen]\nWidth=2\n");
  // The file stays readable, so the load succeeds and the write at close is what fails.
  ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
  std::vector<std::string> shown;
  platform::SetDialogHandler([&](const platform::DialogRequest& r) -> std::optional<platform::DialogAnswer> {
    shown.push_back(r.text);
    return platform::DialogAnswer{platform::IDOK, {}};
  });
  TMainForm& f = Create();
  f.close();
  platform::SetDialogHandler(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Unable to write to " + IniPath());
  // A failed save does not stop the rest of the close: the running mark is still removed.
  EXPECT_FALSE(fs::exists(exe.file("running.dat")));
}

}  // namespace
