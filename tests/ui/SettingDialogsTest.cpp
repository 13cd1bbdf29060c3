/*
 * Drives the photo delay, picture format, storage folder and folder browser dialogs and checks
 * both the modal result and the values they hand back. A test stores a callback in the script's
 * formAction, then platform::ShowModal runs the form and the callback acts on its widgets from
 * inside that run. The script's answer callback replies to message boxes and folder browsers. A
 * dialog object is often shown twice in one test, so its second run starts from the state the
 * first one left.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QRadioButton>
#include <QTouchEvent>

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/Languages.h"
#include "support/DialogScript.h"
#include "support/TempDir.h"
#include "ui/Browseforfolder.h"
#include "ui/Photodelay.h"
#include "ui/Pictureformat.h"
#include "ui/Storagedir.h"

namespace {

class SettingDialogsTest : public ::testing::Test {
 protected:
  // Titles and error texts are compared literally below, for example "Format", so the language is
  // fixed before each test.
  void SetUp() override { SetLanguage(ulEnglish); }
  DialogScript script;
};

TEST_F(SettingDialogsTest, PhotoDelayCloseBoxCancelsAndKeepsTheChoice) {
  TFormPhotoDelay dialog;
  // 0 means that nothing has been chosen yet.
  EXPECT_EQ(dialog.GetDelay(), 0);
  script.formAction = [&](QDialog&) {
    dialog.Panel5Sec->Clicked();
  };
  EXPECT_EQ(platform::ShowModal(&dialog), mrOk);
  EXPECT_EQ(dialog.GetDelay(), 5);
  // The same dialog is shown again with a new action, so the 5 of the first run is what closing
  // must leave alone.
  script.formAction = [](QDialog& form) { form.close(); };
  EXPECT_EQ(platform::ShowModal(&dialog), mrCancel);
  EXPECT_EQ(dialog.GetDelay(), 5);
}

TEST_F(SettingDialogsTest, TouchOnTheTenPanelTurnsItSilverThenChoosesTen) {
  TFormPhotoDelay dialog;
  // A touch event must name its device; this one is a finger touch screen with ten touch points
  // and no buttons.
  QPointingDevice device("touch", 91, QInputDevice::DeviceType::TouchScreen,
                         QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position,
                         10, 0);
  QString pressedStyle;
  script.formAction = [&](QDialog&) {
    // The finger lands on the digits, which belong to the panel.
    const QPoint at = dialog.Label4->mapToGlobal(QPoint(20, 20));
    // Begin and end use the same point id and the same position, so together they make a tap
    // without movement.
    auto touch = [&](QEvent::Type type, QEventPoint::State state) {
      QEventPoint p(1, state, dialog.Panel10Sec->mapFromGlobal(at), at);
      QTouchEvent e(type, &device, Qt::NoModifier, {p});
      QApplication::sendEvent(dialog.Panel10Sec, &e);
    };
    touch(QEvent::TouchBegin, QEventPoint::Pressed);
    // The silver lasts only while the finger is down, so the style is copied between the two
    // events. sendEvent delivers at once, which makes it readable here.
    pressedStyle = dialog.Panel10Sec->styleSheet();
    touch(QEvent::TouchEnd, QEventPoint::Released);
  };
  EXPECT_EQ(platform::ShowModal(&dialog), mrOk);
  EXPECT_EQ(dialog.GetDelay(), 10);
  EXPECT_TRUE(pressedStyle.contains("192, 192, 192")) << pressedStyle.toStdString();
  EXPECT_FALSE(dialog.Panel10Sec->styleSheet().contains("192, 192, 192"));
}

TEST_F(SettingDialogsTest, PictureFormatButtonsAnswerOkAndCancel) {
  TFormPictureFormat dialog;
  EXPECT_EQ(dialog.windowTitle(), "Format");
  // Starting from Pdf lets the later click on Bmp prove that choosing one format clears the other.
  dialog.RBPdf->setChecked(true);
  script.formAction = [&](QDialog&) {
    dialog.RBBmp->click();
    dialog.ButtonOk->click();
  };
  EXPECT_EQ(platform::ShowModal(&dialog), mrOk);
  EXPECT_TRUE(dialog.RBBmp->isChecked());
  EXPECT_FALSE(dialog.RBPdf->isChecked());
  script.formAction = [&](QDialog&) { dialog.ButtonCancel->click(); };
  EXPECT_EQ(platform::ShowModal(&dialog), mrCancel);
}

class StorageDirTest : public SettingDialogsTest {
 protected:
  TFormStorageDir dialog;
  TempDir folders;
  std::vector<std::string> boxes;  // "caption|text" of each message box

  void SetUp() override {
    SettingDialogsTest::SetUp();
    // Message boxes are recorded, and every request is answered with IDOK, so a refusal shows up
    // in boxes and the run goes on.
    script.answer = [this](const platform::DialogRequest& r) {
      if (r.kind == platform::DialogRequest::kMessageBox) boxes.push_back(r.caption + "|" + r.text);
      return platform::DialogAnswer{platform::IDOK, {}};
    };
  }
  // Presses OK in a showing; the result of the run (0: still open).
  int PressOk() {
    script.formAction = [this](QDialog&) { dialog.ButtonOk->click(); };
    return platform::ShowModal(&dialog);
  }
};

TEST_F(StorageDirTest, CustomWithoutAFolderIsRefusedAndTheDialogStaysOpen) {
  dialog.SetPhotoDir("default");
  dialog.SetVideoDir("default");
  // After "default" there is no remembered folder, so switching to custom leaves the photo folder
  // empty. Video stays on default, so just one box is expected.
  dialog.RBPhotoCustom->click();
  EXPECT_EQ(PressOk(), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Error|Invalid photo storage directory!"});
}

TEST_F(StorageDirTest, DeletedVideoFolderIsRefused) {
  const std::string photos = folders.file("photos"), videos = folders.file("videos");
  std::filesystem::create_directories(photos);
  std::filesystem::create_directories(videos);
  dialog.SetPhotoDir(photos);
  dialog.SetVideoDir(videos);
  // The folder exists when it is set and vanishes afterwards, so the refusal has to come from a
  // check made when OK is pressed.
  std::filesystem::remove(videos);
  EXPECT_EQ(PressOk(), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Error|Invalid record storage directory!"});
  std::filesystem::create_directories(videos);
  EXPECT_EQ(PressOk(), mrOk);
  EXPECT_EQ(dialog.GetPhotoDir(), photos);
  EXPECT_EQ(dialog.GetVideoDir(), videos);
}

TEST_F(StorageDirTest, DefaultAndBackRestoresTheCustomFolder) {
  dialog.SetPhotoDir("/srv/class/photos");
  EXPECT_TRUE(dialog.BtnPhotoDir->isEnabled());
  dialog.RBPhotoDefault->click();
  EXPECT_EQ(dialog.EditPhotoDir->text(), "");
  EXPECT_FALSE(dialog.BtnPhotoDir->isEnabled());
  // Default is reported as the word "default" although the edit field is empty.
  EXPECT_EQ(dialog.GetPhotoDir(), "default");
  dialog.RBPhotoCustom->click();
  EXPECT_EQ(dialog.EditPhotoDir->text(), "/srv/class/photos");
  EXPECT_TRUE(dialog.BtnPhotoDir->isEnabled());
  EXPECT_EQ(dialog.GetPhotoDir(), "/srv/class/photos");
  // A "default" value forgets the custom folder.
  dialog.SetPhotoDir("default");
  dialog.RBPhotoCustom->click();
  EXPECT_EQ(dialog.EditPhotoDir->text(), "");
}

TEST_F(StorageDirTest, FolderComesOnlyFromTheBrowserTitledForIt) {
  EXPECT_TRUE(dialog.EditPhotoDir->isReadOnly());
  EXPECT_TRUE(dialog.EditVideoDir->isReadOnly());
  dialog.SetVideoDir("default");
  dialog.RBVideoCustom->click();
  // The answer callback captures this string by reference, so changing it later changes what the
  // browser returns.
  std::string offered = folders.path();
  script.answer = [&](const platform::DialogRequest& r) {
    return platform::DialogAnswer{0, r.kind == platform::DialogRequest::kFolder ? offered : ""};
  };
  dialog.BtnVideoDir->click();
  auto asked = script.Of(platform::DialogRequest::kFolder);
  // Must stop the test on failure, since the next line reads asked[0].
  ASSERT_EQ(asked.size(), 1u);
  // The title is expected in Chinese although the fixture chose English.
  EXPECT_EQ(asked[0].caption, "请选择一个文件夹");
  EXPECT_EQ(dialog.EditVideoDir->text().toStdString(), folders.path());
  // Cancelling the browser keeps the folder.
  offered.clear();
  dialog.BtnVideoDir->click();
  EXPECT_EQ(dialog.EditVideoDir->text().toStdString(), folders.path());
  // A folder picked in the browser must survive a visit to default just like one passed to
  // SetVideoDir.
  dialog.RBVideoDefault->click();
  dialog.RBVideoCustom->click();
  EXPECT_EQ(dialog.GetVideoDir(), folders.path());
}

TEST_F(StorageDirTest, DrawingFolderAlwaysComesBackDefault) {
  dialog.SetDrawDir("/srv/class/drawings");
  EXPECT_EQ(dialog.GetDrawDir(), "default");
}

TEST(BrowseForFolder, CancelLeavesThePathEmpty) {
  DialogScript script;
  script.answer = [](const platform::DialogRequest&) { return platform::DialogAnswer{0, ""}; };
  // Starts non-empty to show that cancelling clears the path instead of leaving it untouched.
  std::string path = "stale";
  EXPECT_FALSE(BrowseForFolder(nullptr, "t", path));
  EXPECT_EQ(path, "");
}

}  // namespace
