// The manual-focus button over the main window: where it lies on two screen
// sizes, when the main window shows it, and what a press does.
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "MainFormFixture.h"
#include "WindowInput.h"
#include "app/Canvas.h"
#include "app/Mainlinks.h"
#include "app/Photoadapter.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Mfocus.h"
#include "platform/screen/Screen.h"
#include "support/ScreenFixture.h"
#include "ui/Scale.h"
#include "support/SimCamFixture.h"
#include "support/UsbCamSlots.h"

namespace {

class FocusButtonPlace : public ScreenFixture {};

TEST_F(FocusButtonPlace, SitsAboveTheMinimisePanelScaledToTheScreen) {
  struct Case {
    int screenW, screenH, x, y, side;
  };
  for (const Case c : {Case{1920, 1080, 65, 881, 64}, Case{3840, 2160, 130, 1762, 128},
                       Case{1280, 720, 65, 881, 64}}) {
    SCOPED_TRACE(c.screenW);
    UseScreen(c.screenW, c.screenH);
    QWidget window;
    window.resize(c.screenW, c.screenH);
    window.show();
    TFormMFocus button(&window);
    button.show();  // the button places itself on each show
    EXPECT_EQ(button.geometry(), QRect(c.x, c.y, c.side, c.side));
    // Input only on the round face: its corners let the press through.
    EXPECT_TRUE(button.mask().contains(QPoint(c.side / 2, c.side / 2)));
    EXPECT_FALSE(button.mask().contains(QPoint(1, 1)));
  }
}

// The main window over one simulated camera: one that focuses by hand or one
// that does not.
class FocusButtonShown : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetLanguage(ulEnglish);
  }
  void TearDown() override {
    if (form) form->close();  // as the program does: closed before its forms are freed
    delete FormMFocus;
    FormMFocus = nullptr;
    form.reset();
    CloseUsbCameraSlots();
    SimCamFixture::TearDown();
  }
  RecordingMainForm& Open(const char* pid) {
    AddCamera("0c45", pid, {Mjpg(640, 480)});
    EXPECT_TRUE(MainCam_OpenAndChoose());
    EXPECT_TRUE(MainCam_Open());
    form = std::make_unique<RecordingMainForm>(nullptr, exe.path());
    FormMFocus = new TFormMFocus(form.get());
    return *form;
  }

  TempDir exe, home;
  std::unique_ptr<RecordingMainForm> form;
};

class GridSwitch : public TPhotoAdapter {
 public:
  GridSwitch(TMainForm& form, bool& grid) : TPhotoAdapter(form), grid_(grid) {}
  bool CompareGridExists() const override { return grid_; }

 private:
  bool& grid_;
};

TEST_F(FocusButtonShown, OnlyWithManualFocusAndNeitherGridNorStripPicture) {
  struct Case {
    const char* name;
    const char* pid;  // 1111 focuses by hand, 8810 does not
    bool grid, still, shown;
  };
  const Case cases[] = {
      {"manual focus", "1111", false, false, true},
      {"no manual focus", "8810", false, false, false},
      {"compare grid", "1111", true, false, false},
      {"strip picture", "1111", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RecordingMainForm& f = Open(c.pid);
    // Created visible exactly when the camera has a manual focus.
    EXPECT_EQ(!FormMFocus->isHidden(), std::string(c.pid) == "1111");
    bool grid = c.grid;
    f.Links().SetPhotos(std::make_unique<GridSwitch>(f, grid));
    TStillPicture still;
    still.Image = QImage(20, 10, QImage::Format_ARGB32);
    still.Image.fill(Qt::blue);
    if (c.still) f.ActiveFrameThread->SetPicture(&still);
    f.UpdateFocusButton();
    EXPECT_EQ(!FormMFocus->isHidden(), c.shown);
    if (c.still) f.ActiveFrameThread->ClearPicture();
  }
}

TEST_F(FocusButtonShown, PressShowsThePressedLookAndAsksTheWindowToFocus) {
  setenv("ORBIVUE_SCREEN", "1920x1080", 1);
  InitScaleFactors();
  RecordingMainForm& f = Open("1111");
  f.Links().SetPhotos(std::make_unique<TPhotoAdapter>(f));
  f.show();
  f.LayoutMainWindow();
  ASSERT_EQ(f.size(), QSize(1920, 1080));
  ASSERT_TRUE(FormMFocus->isVisible());
  const QImage rest = f.grab().toImage();
  const QPoint centre(FormMFocus->width() / 2, FormMFocus->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, centre, FormMFocus->mapToGlobal(centre),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(FormMFocus, &press);
  EXPECT_TRUE(FormMFocus->IsPressed());
  ASSERT_NE(std::find(f.seen.begin(), f.seen.end(), WM_FOCUS_REQUEST), f.seen.end());
  const QImage pressed = f.grab().toImage();
  // The button's own pixels change, half see-through over the video area.
  const QPoint at = FormMFocus->geometry().topLeft() + QPoint(FormMFocus->width() / 4, FormMFocus->height() / 2);
  EXPECT_NE(rest.pixel(at), pressed.pixel(at));
  const QColor back = QColor(rest.pixel(10, 10));
  EXPECT_NE(QColor(rest.pixel(at)), back);
  const std::string shots = std::string(ORBIVUE_BIN_DIR) + "/screenshots";
  std::filesystem::create_directories(shots);
  rest.copy(0, 780, 400, 300).save(QString::fromStdString(shots + "/focus_button_rest.png"));
  pressed.copy(0, 780, 400, 300).save(QString::fromStdString(shots + "/focus_button_pressed.png"));
  // The end of focusing puts it back to rest.
  f.Links().Photos().HideFocusPressed();
  EXPECT_FALSE(FormMFocus->IsPressed());
  f.hide();
  unsetenv("ORBIVUE_SCREEN");
  InitScaleFactors();
}

TEST_F(FocusButtonShown, MenuColumnStaysAboveItAfterADialogClosed) {
  setenv("ORBIVUE_SCREEN", "1920x1080", 1);
  platform::UpdateScreenSize();
  InitScaleFactors();
  AddCamera("0c45", "1111", {Mjpg(640, 480)});
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  // As the program builds them: the window, its palette, then the focus button.
  form = std::make_unique<RecordingMainForm>(nullptr, exe.path());
  TFormCanvas* canvas = CreateFormCanvas(form.get());
  FormMFocus = new TFormMFocus(form.get());
  form->Links().SetPhotos(std::make_unique<TPhotoAdapter>(*form));
  const auto screenSized = [&] {
    // The small offscreen screen shrinks a maximised window: the test's screen again.
    form->setWindowState(Qt::WindowNoState);
    form->setGeometry(0, 0, 1920, 1080);
    QCoreApplication::processEvents();
  };
  form->show();
  screenSized();
  ASSERT_TRUE(FormMFocus->isVisible());

  QDialog dialog(form.get());
  QTimer::singleShot(0, &dialog, &QDialog::accept);
  dialog.exec();
  screenSized();

  ClickAt(form.get(), CentreInWindow(canvas->Menu.Img));
  ASSERT_TRUE(canvas->Exit.PanelBack->isVisible());
  // Where Exit and the focus button overlap.
  const QPoint at = FormMFocus->geometry().center();
  ASSERT_TRUE(canvas->Exit.PanelBack->geometry().contains(at));
  ASSERT_TRUE(canvas->InputRegion().contains(at)) << "Exit's picture is opaque there";
  form->seen.clear();
  ClickAt(form.get(), at);
  EXPECT_FALSE(FormMFocus->IsPressed());
  EXPECT_EQ(std::find(form->seen.begin(), form->seen.end(), WM_FOCUS_REQUEST), form->seen.end());
  EXPECT_FALSE(form->isVisible()) << "Exit closes the program";
  unsetenv("ORBIVUE_SCREEN");
  platform::UpdateScreenSize();
  InitScaleFactors();
}

}  // namespace
