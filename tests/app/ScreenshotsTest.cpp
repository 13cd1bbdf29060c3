// The forms a teacher meets first, and the main window's states with the
// boxes it raises, on the screen this test runs on: each form lies inside the
// screen's work area and every caption fits its control.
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
#include <QTreeView>
#include <QWindow>

#include <fstream>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Photoadapter.h"
#include "app/Photostrip.h"
#include "app/Welcome.h"
#include "camera/Wifilist.h"
#include "camera/Subcam.h"
#include "camera/Subcamcalls.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Maincamconnectthread.h"
#include "liveview/Wificonnectthread.h"
#include "platform/messages/Messages.h"
#include "liveview/Ccomparewnd.h"
#include "platform/paths/Paths.h"
#include "support/DialogScript.h"
#include "support/RealDialogs.h"
#include "support/UsbCamSlots.h"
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
  // repaint: the form painted anew first; without it, the screen as it is.
  static void Save(QWidget& form, const char* name, bool repaint = true) {
    const char* dir = std::getenv("ORBIVUE_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QElapsedTimer waited;
    waited.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && waited.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (repaint) form.repaint();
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

TEST_F(Screenshots, WifiAssistantWithoutAnAdapter) {
  TempDir wlan;
  std::ofstream(wlan.file("adapters")) << "Ethernet\tPCI\\VEN_8086\n";
  setenv("ORBIVUE_WLAN", "sim", 1);
  setenv("ORBIVUE_WLAN_DIR", wlan.path().c_str(), 1);
  {
    TFormWifiList assistant;
    assistant.show();
    ASSERT_TRUE(WaitServing([&] { return !assistant.LabelNoNetCard->isHidden(); }, 20000));
    ExpectLaidOut(assistant, "Wi-Fi assistant without an adapter");
    Save(assistant, "wifi_assistant_no_adapter");
    assistant.reject();
  }
  unsetenv("ORBIVUE_WLAN");
  unsetenv("ORBIVUE_WLAN_DIR");
}

// The main window on the live simulated camera, at the screen's size, as a
// teacher goes through it: a box raised by the palette, the menu opened
// after it, the menu opened and closed again, the compare grid with photos, its limit hint, the box refusing a
// seventeenth window, the import picker and the scan mode.
TEST_F(Screenshots, MainWindowItsBoxesAndModes) {
  TempDir exe, home;
  const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.path().c_str(), 1);
  AddCamera("0c45", "1111", {Mjpg(1280, 720)}, "Document Camera");
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  {
    auto form = std::make_unique<TMainForm>(nullptr, exe.path());
    TFormCanvas* canvas = CreateFormCanvas(form.get());
    form->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*form));
    TPhotoStrip& strip = static_cast<TPhotoAdapter&>(form->Links().Photos()).Strip();
    form->ShowCoveringScreen();
    const auto live = [&] {
      const QImage shown = form->PanelMain->GrabBacking();
      return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) != BackgroundColor;
    };
    ASSERT_TRUE(WaitServing(live, 30000));
    // The camera's maximise request came with its first picture.
    form->ShowCoveringScreen();
    QApplication::processEvents();
    form->FitView();
    // The window as it is now, once the frame thread has composed it again.
    const auto shoot = [&](const char* name) {
      canvas->UpdateInputMask();
      const QImage before = form->PanelMain->GrabBacking();
      form->ActiveFrameThread->RequestRepaint();
      WaitServing([&] { return form->PanelMain->GrabBacking() != before; }, 1000);
      Save(*form, name);
    };

    // The palette's box for a missing second camera, then the menu.
    canvas->HasSecondCamera = [] { return false; };
    {
      RealDialogs dialogs([&](QDialog& box) {
        ExpectLaidOut(box, "no second camera box");
        Save(box, "box_no_second_camera");
      });
      canvas->ImgSubCamClick();
      EXPECT_EQ(dialogs.shown, 1);
    }
    canvas->ShowMenuColumn();
    shoot("menu_after_a_box");
    canvas->CloseAllPopups();

    // The menu and tool-box columns opened from the bar over the left margin,
    // then closed again, as the screen shows them a few frames later: nothing
    // repaints the window for these shots.
    const auto shootAsShown = [&](const char* name) {
      const std::uint64_t composed = form->PanelMain->ComposeCount();
      WaitServing([&] { return form->PanelMain->ComposeCount() >= composed + 3; }, 5000);
      Save(*form, name, false);
    };
    canvas->ShowMenuColumn();
    canvas->ShowToolboxColumn();
    shootAsShown("menu_opened");
    canvas->HideSubMenus();
    canvas->HideMenuColumn();
    shootAsShown("menu_closed");

    // Photos in the strip (the last added stand at its top), the compare grid
    // pressed, then four pictures in it and a fifth clicked: the limit hint.
    const std::string photoDir = platform::NativePath(form->GetPhotoDir());
    std::filesystem::create_directories(photoDir);
    QImage picture(640, 480, QImage::Format_RGB32);
    constexpr int kPhotos = 17;
    for (int i = 0; i < kPhotos; ++i) {
      picture.fill(QColor::fromHsv(i * 21 % 360, 160, 220));
      const std::string file = photoDir + "/photo" + std::to_string(i) + ".jpg";
      picture.save(QString::fromStdString(file));
      strip.AddPhotoItem(file);
    }
    strip.LayoutPhotoItems();
    canvas->ImgCompareMouseDown();
    ASSERT_NE(compareWnd, nullptr);
    shoot("compare_grid");
    for (int i = kPhotos - 1; i > kPhotos - 5; --i) strip.ImgPhotoItemClick(i);
    shoot("compare_grid_four_pictures");
    const int fifth = kPhotos - 5;
    strip.ImgPhotoItemClick(fifth);
    shoot("compare_limit_hint");

    // Sixteen windows full: one more is refused with a box. The fifth photo
    // goes in at its fourth click in a row.
    for (int i = 0; i < 3; ++i) strip.ImgPhotoItemClick(fifth);
    for (int i = 0; i < fifth - 1; ++i) strip.ImgPhotoItemClick(i);
    ASSERT_EQ(compareWnd->CountEmptyCells(), 0);
    {
      RealDialogs dialogs([&](QDialog& box) {
        ExpectLaidOut(box, "sixteen windows box");
        Save(box, "box_sixteen_windows");
      });
      strip.ImgPhotoItemClick(fifth - 1);
      EXPECT_EQ(dialogs.shown, 1);
    }
    canvas->ImgCompareSelMouseDown();

    // The import picker over the window.
    {
      RealDialogs dialogs([&](QDialog& picker) {
        // The photos listed, once the folder has been read.
        WaitServing([&] {
          for (QTreeView* list : picker.findChildren<QTreeView*>())
            if (list->isVisible() && list->model()->rowCount(list->rootIndex()) > 0) return true;
          return false;
        }, 5000);
        Save(picker, "import_picker");
      });
      strip.ImgLocalClick();
      EXPECT_EQ(dialogs.shown, 1);
    }

    // The scan mode: the screen dimmed around the scan box.
    canvas->ImgScanMouseDown();
    shoot("scan_mode");
    canvas->ImgScanSelMouseDown();
    form->close();
  }
  CloseUsbCameraSlots();
  setenv("HOME", previousHome.c_str(), 1);
}

}  // namespace
