// The forms a teacher meets first, on the screen this test runs on: each one
// lies inside the screen's work area and every caption fits its control.
// With ORBIVUE_SCREENSHOT_DIR set, each state is also saved there as a PNG of
// the whole screen (scripts/screenshots.sh runs this under Xvfb at
// 1920 x 1080 and 3840 x 2160).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Welcome.h"
#include "camera/Subcam.h"
#include "camera/Subcamcalls.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Maincamconnectthread.h"
#include "liveview/Wificonnectthread.h"
#include "platform/messages/Messages.h"
#include "support/DialogScript.h"
#include "support/SimCamFixture.h"
#include "support/TempDir.h"
#include "ui/Languages.h"
#include "ui/Msgdialog.h"
#include "ui/Scale.h"
#include "ui/Storagedir.h"

namespace {

class Screenshots : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    // Pictures are found beside the program, as the program itself does.
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(ORBIVUE_BIN_DIR);
    SetLanguage(ulEnglish);
    InitScaleFactors();
    SetSubCamCalls(DefaultSubCamCalls());
    const char* dir = std::getenv("ORBIVUE_SCREENSHOT_DIR");
    if (dir && *dir) {
      // The presenter's empty video area behind the forms, as they appear
      // over the main window.
      backdrop_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
      backdrop_->setStyleSheet("background-color: rgb(46, 46, 46);");
      backdrop_->setGeometry(QGuiApplication::primaryScreen()->geometry());
      backdrop_->show();
    }
  }
  void TearDown() override {
    delete mainCamConnectThread.exchange(nullptr);
    delete wifiConnectThread.exchange(nullptr);
    SubCam_Close();
    std::filesystem::current_path(previousDir_);
    SimCamFixture::TearDown();
  }
  std::filesystem::path previousDir_;
  std::unique_ptr<QWidget> backdrop_;

  static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // The form lies inside the work area and no caption is cut off.
  static void ExpectLaidOut(QWidget& form, const char* name) {
    EXPECT_TRUE(WorkArea().contains(form.frameGeometry())) << name;
    for (QWidget* w : form.findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      QString text;
      bool wraps = false;
      int room = w->width();
      if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
        wraps = label->wordWrap();
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
        // A radio button's caption stands beside its indicator.
        if (qobject_cast<QRadioButton*>(w)) room -= ScaleValue(20);
      }
      if (text.isEmpty() || text.contains('\n')) continue;
      const QFontMetrics metrics(w->font());
      if (wraps) {
        const QRect need = metrics.boundingRect(QRect(0, 0, w->width(), 10000), Qt::TextWordWrap, text);
        EXPECT_LE(need.height(), w->height()) << name << ": \"" << text.toStdString() << "\"";
      } else {
        EXPECT_LE(metrics.horizontalAdvance(text), room) << name << ": \"" << text.toStdString() << "\"";
      }
    }
  }

  // The whole screen with the form on it, saved as <dir>/<name>.png when
  // screenshots are asked for.
  static void Save(QWidget& form, const char* name) {
    const char* dir = std::getenv("ORBIVUE_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QElapsedTimer waited;
    waited.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && waited.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    form.repaint();
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage shot = screen->grabWindow(0).toImage();
    if (shot.isNull() || shot.size() != screen->geometry().size()) {
      // A platform without a screen to read back: the form on an empty screen.
      shot = QImage(screen->geometry().size(), QImage::Format_RGB32);
      shot.fill(QColor(46, 46, 46));
      QPainter painter(&shot);
      painter.drawPixmap(form.frameGeometry().topLeft(), form.grab());
    }
    EXPECT_TRUE(shot.save(QString("%1/%2.png").arg(dir, name))) << name;
  }
};

TEST_F(Screenshots, SplashWaitingForTheCamera) {
  TempDir data;
  TFormWelcome splash(nullptr, data.path());
  splash.show();
  for (int tick = 0; tick < 60; ++tick) splash.TimerWaitingTimer();
  ExpectLaidOut(splash, "splash");
  Save(splash, "splash");
  splash.reject();
}

TEST_F(Screenshots, MessageDialogAskingYesOrNo) {
  DialogScript script;
  TFormMsgDialog dialog;
  script.formAction = [](QDialog& form) {
    ExpectLaidOut(form, "message dialog");
    Save(form, "message_dialog");
    form.close();
  };
  dialog.Show("Do you want to enter the board?", "Enter the board", mdtYesNoCancel);
}

TEST_F(Screenshots, StorageDialogWithCustomFolders) {
  DialogScript script;
  TempDir folders;
  TFormStorageDir dialog;
  dialog.SetPhotoDir(folders.path());
  dialog.SetVideoDir("default");
  dialog.SetDrawDir("default");
  script.formAction = [](QDialog& form) {
    ExpectLaidOut(form, "storage dialog");
    Save(form, "storage_dialog");
    form.close();
  };
  platform::ShowModal(&dialog);
}

TEST_F(Screenshots, SecondCameraConnectingThenShowingItsPicture) {
  TFormSubCam form;
  form.show();
  ASSERT_TRUE(WaitServing([&] { return form.IsConnectingShown(); }, 20000));
  ExpectLaidOut(form, "second camera, connecting");
  Save(form, "second_camera_connecting");

  AddCamera("1bcf", "0002", {Mjpg(1920, 1080)}, "Second Camera");
  ASSERT_TRUE(WaitServing([&] { return !form.IsConnectingShown(); }, 60000));
  ExpectLaidOut(form, "second camera");
  Save(form, "second_camera");
  form.hide();
}

}  // namespace
