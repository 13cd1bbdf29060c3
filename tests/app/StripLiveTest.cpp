// The photo strip and the compare grid over a running camera: the frame
// thread composes the screen while the GUI changes what it draws.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Photostrip.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Ccomparewnd.h"
#include "liveview/Cpen.h"
#include "liveview/Stripcommands.h"
#include "support/DialogScript.h"
#include "support/SimCamFixture.h"
#include "support/UsbCamSlots.h"
#include "ui/Languages.h"
#include "ui/Scale.h"

namespace {

class StripLive : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    setenv("ORBIVUE_SCREEN", "1920x1080", 1);
    InitScaleFactors();
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetLanguage(ulEnglish);
    AddCamera("0c45", "1111", {Mjpg(1280, 720)}, "Document Camera");
    ASSERT_TRUE(MainCam_OpenAndChoose());
    ASSERT_TRUE(MainCam_Open());
    form = std::make_unique<TMainForm>(nullptr, exe.path());
    form->resize(1920, 1080);
    strip = std::make_unique<TPhotoStrip>(*form);
    // The camera starts as on the window's first show, without showing it:
    // the window keeps the screen's size the test set.
    form->StartCamera();
    if (platform::TThread* t = form->Thread(trUsbFrame); t && t->Suspended()) t->Resume();
    ASSERT_NE(form->ActiveFrameThread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !form->ActiveFrameThread->GetFrameBitmap().isNull(); }));
  }
  void TearDown() override {
    // As the main window does at close, while its frame thread still runs.
    strip->FreeAtClose();
    strip.reset();
    form.reset();
    CloseUsbCameraSlots();
    unsetenv("ORBIVUE_SCREEN");
    InitScaleFactors();
    SimCamFixture::TearDown();
  }
  // Serves the GUI's events until the condition holds; false after 20 s.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return true;
  }
  // A picture of a page: a coloured band over white with dark lines.
  std::string Page(const std::string& name, int w, int h, QColor band) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w, h / 4), band);
    p.setPen(QPen(QColor(40, 40, 40), std::max(2, h / 120)));
    for (int y = h / 3; y < h - h / 10; y += h / 12) p.drawLine(w / 10, y, w - w / 10, y);
    p.end();
    const std::string path = pictures.file(name);
    image.save(QString::fromStdString(path), "JPG");
    return path;
  }
  static void Save(const QImage& shot, const char* name) {
    const QString dir = QString(ORBIVUE_BIN_DIR) + "/../screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/" + name));
  }
  QImage Screen() {
    QCoreApplication::processEvents();
    return form->grab().toImage();
  }

  TempDir exe, home, pictures;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TPhotoStrip> strip;
};

TEST_F(StripLive, StripWithThreePhotosOverTheLiveView) {
  DialogScript script;
  const std::vector<std::string> files = {Page("a.jpg", 1600, 1200, QColor(230, 120, 40)),
                                          Page("b.jpg", 1200, 1600, QColor(40, 120, 230)),
                                          Page("c.jpg", 3264, 2448, QColor(60, 170, 90))};
  script.answer = [&](const platform::DialogRequest&) {
    platform::DialogAnswer a;
    a.paths = files;
    return a;
  };
  strip->ImgLocalClick();
  strip->ShowPhotoPanel();
  ASSERT_EQ(strip->PhotoItemCount(), 3);
  const QImage shot = Screen();
  ASSERT_EQ(shot.size(), QSize(1920, 1080));
  Save(shot, "strip_three_photos.png");
  // The list's colour between the rows, a thumbnail's band at the bottom row.
  EXPECT_EQ(shot.pixelColor(1641 + 19 + 5, 61 + 19 + 5), QColor(211, 237, 251));
  const QColor band = shot.pixelColor(1641 + 19 + 38 + 100, 61 + 19 + 700 + 20);
  EXPECT_GT(band.green(), band.red());
}

TEST_F(StripLive, FourCellGridWithOneEmptyCell) {
  for (const auto& [name, colour] : {std::pair{"a.jpg", QColor(230, 120, 40)},
                                     std::pair{"b.jpg", QColor(40, 120, 230)},
                                     std::pair{"c.jpg", QColor(60, 170, 90)}})
    strip->AddPhotoItem(Page(name, 1600, 1200, colour));
  strip->LayoutPhotoItems();
  GetStripCommands()->CompareOn();
  for (int i = 0; i < 3; ++i) strip->ImgPhotoItemClick(i);
  ASSERT_EQ(compareWnd->CellCount, 4);
  compareWnd->SelectAt(500, 300);
  form->ActiveFrameThread->RequestRepaint();
  // The frame thread has drawn the grid once the empty cell shows black.
  ASSERT_TRUE(WaitFor([&] {
    const QImage backing = form->PanelMain->GrabBacking();
    return !backing.isNull() && backing.pixelColor(1890, 980) == QColor(Qt::black);
  }));
  const QImage shot = Screen();
  Save(shot, "compare_grid_four_cells.png");
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(46, 46, 46));   // the margin
  EXPECT_EQ(shot.pixelColor(970, 25), QColor(Qt::black));  // a cell around its picture
}

// Items come and go, are shown, compared, maximised and turned while the
// frame thread keeps composing; run under the address sanitizer as well.
TEST_F(StripLive, StripAndGridChangeWhileTheFrameThreadDraws) {
  const std::string file = Page("p.jpg", 800, 600, QColor(200, 80, 80));
  TStripCommands& commands = *GetStripCommands();
  TFrameThread& frames = *form->ActiveFrameThread;
  auto serve = [&] {
    frames.RequestRepaint();
    QCoreApplication::processEvents();
  };
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 5; ++i) strip->AddPhotoItem(file);
    strip->LayoutPhotoItems();
    serve();
    strip->ImgPhotoItemClick(strip->PhotoItemCount() - 1);
    serve();
    strip->ImgPhotoItemClick(0);
    serve();
    strip->ImgPhotoItemCloseClick(1);  // back to live, then the item goes
    serve();
    strip->ImgPhotoItemClick(0);
    serve();
    commands.CompareOn();
    for (int i = 0; i < strip->PhotoItemCount(); ++i) {
      strip->ImgPhotoItemClick(i);
      serve();
    }
    compareWnd->SelectAt(100, 100);
    commands.RotateCompareCell();
    commands.ZoomCompareCell(true);
    serve();
    commands.MaximiseCompareCell();
    serve();
    form->RotateStillView((form->CurrentView.Rotation + 1) % 4);
    serve();
    commands.ReturnToCompareGrid();
    serve();
    strip->ImgPhotoItemCloseClick(0);  // in a cell
    serve();
    strip->ImgPhotoItemCloseClick(strip->PhotoItemCount() - 1);
    serve();
    if (round % 2 == 0) {
      compareWnd->SelectAt(100, 100);
      commands.MaximiseCompareCell();  // closed while one cell is alone
      serve();
    }
    commands.CompareOff();
    serve();
    while (strip->PhotoItemCount() > 3) strip->ImgPhotoItemCloseClick(0);
  }
  EXPECT_EQ(compareWnd, nullptr);
  EXPECT_EQ(strip->PhotoItemCount(), 3);
  EXPECT_FALSE(frames.HasPicture());
}

}  // namespace
