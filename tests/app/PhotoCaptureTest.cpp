// Photos as the main window asks for and answers them: the request goes to
// the active frame thread with the window's target and format, a strip photo
// adds the file actually written, a key photo flashes instead, a failed one is
// reported once the frame thread's send is over; the manual-focus button.
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MainFormFixture.h"
#include "app/Mainlinks.h"
#include "app/Photoadapter.h"
#include "camera/Usb_camera_api.h"
#include "liveview/Masklayer.h"
#include "liveview/Mfocus.h"
#include "support/DialogScript.h"
#include "support/ScreenFixture.h"
#include "platform/paths/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 64, kHeight = 48;

// A frame thread the test feeds by hand; the window creates it as its USB
// frame thread.
class FedFrameThread : public TFrameThread {
 public:
  ~FedFrameThread() override { Stop(); }
  void Feed() {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 3, 200);
    RawFrame = frame.data();
    RawFrameLength = static_cast<int>(frame.size());
    ProcessFrame();
    RawFrame = nullptr;
    RawFrameLength = 0;
  }

 protected:
  void Execute() override {}
};

// Frames of kWidth x kHeight: the camera type is Wi-Fi with this one entry.
class OneResolution : public TNoWifiCam {
 public:
  int GetResolutionCount() const override { return 1; }
  int GetResolutionWidth(int) const override { return kWidth; }
  int GetResolutionHeight(int) const override { return kHeight; }
};

// The adapter with the strip's and the grid's calls seen from outside.
class StripRecorder : public TPhotoAdapter {
 public:
  StripRecorder(TMainForm& form, std::vector<std::string>& strip, bool& grid)
      : TPhotoAdapter(form), strip_(strip), grid_(grid) {}
  void AddPhotoToStrip(const std::string& file) override { strip_.push_back(file); }
  bool CompareGridExists() const override { return grid_; }

 private:
  std::vector<std::string>& strip_;
  bool& grid_;
};

class PhotoCaptureTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    TMainForm::SetThreadFactory([](TMainThreadRole role) -> platform::TThread* {
      return role == trUsbFrame ? new FedFrameThread : nullptr;
    });
    TMainForm& f = Create();
    f.Links().SetWifiCam(std::make_unique<OneResolution>());
    f.Links().SetPhotos(std::make_unique<StripRecorder>(f, strip, grid));
    f.CameraType = ctWifi;
    f.ActiveFrameThread = &Thread();
    FormMaskLayer = new TFormMaskLayer(&f);
    TFormMaskLayer::SetSleep([this](int ms) {
      alphas.push_back(FormMaskLayer->AlphaBlendValue());
      slept += ms;
    });
    fs::create_directories(photos.path());
  }
  void TearDown() override {
    TFormMaskLayer::SetSleep(nullptr);
    delete FormMaskLayer;
    FormMaskLayer = nullptr;
    MainFormTest::TearDown();
  }
  FedFrameThread& Thread() { return *static_cast<FedFrameThread*>(form->Thread(trUsbFrame)); }
  // The window's request, as the palette or a key makes it.
  void Request(int kind, TPictureFormat format, const std::string& dir) {
    form->PictureFormat = format;
    form->PhotoPath = dir + "\\20261217101500.jpg";
    form->Links().Photos().RequestPhoto(kind);
  }
  int Reports() const {
    return static_cast<int>(std::count(form->seen.begin(), form->seen.end(), WM_PHOTO_SAVED));
  }
  // The frame thread's turns, as its loop takes them, until the window has
  // handled one more photo report than before.
  void AwaitReport(int before) {
    ASSERT_TRUE(WaitServing(
        [&] {
          if (Reports() > before) return true;
          Thread().SavePendingPhoto();
          return false;
        },
        20000));
  }
  // The request taken on the frame thread's turn, written and reported.
  void TakePhoto(int kind, TPictureFormat format, const std::string& dir) {
    const int before = Reports();
    Request(kind, format, dir);
    AwaitReport(before);
  }
  static std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The alpha values one flash shows at its sleeps.
  static std::vector<int> OneFlash() {
    std::vector<int> alpha;
    for (int v = 20; v <= 240; v += 20) alpha.push_back(v);
    alpha.push_back(240);
    for (int v = 235; v >= 15; v -= 20) alpha.push_back(v);
    alpha.push_back(15);
    return alpha;
  }

  TempDir photos;
  std::vector<std::string> strip;
  bool grid = false;
  std::vector<int> alphas;
  int slept = 0;
};

TEST_F(PhotoCaptureTest, StripPhotoAddsTheFileWrittenAndKeyPhotoFlashesInstead) {
  Thread().Feed();
  // The second photo of the same second takes the next free name.
  TakePhoto(PhotoForStrip, fmtPng, photos.path());
  TakePhoto(PhotoForStrip, fmtPng, photos.path());
  EXPECT_EQ(strip, (std::vector<std::string>{photos.file("20261217101500.png"),
                                             photos.file("20261217101500_1.png")}));
  EXPECT_TRUE(alphas.empty());
  EXPECT_FALSE(form->Links().Photos().IsPhotoPending());

  // A key photo is written too but only flashes, all while its report is
  // handled: up by 20 to 240, one more sleep, down from 235 to 15, one more
  // sleep.
  TakePhoto(PhotoWithFlash, fmtJpg, photos.path());
  EXPECT_EQ(alphas, OneFlash());
  EXPECT_EQ(slept, static_cast<int>(OneFlash().size()) * TFormMaskLayer::FlashStepMs);
  EXPECT_EQ(FormMaskLayer->AlphaBlendValue(), 255);
  EXPECT_FALSE(FormMaskLayer->AlphaBlend());
  EXPECT_TRUE(FormMaskLayer->isHidden());
  EXPECT_EQ(strip.size(), 2u);
  EXPECT_EQ(Files(photos.path()), (std::vector<std::string>{"20261217101500.jpg",
                                                            "20261217101500.png",
                                                            "20261217101500_1.png"}));
}

// The flash darkens the whole window by its own alpha over what lies below.
TEST_F(PhotoCaptureTest, FlashCoversTheWindowInBlackAtItsAlpha) {
  form->resize(640, 360);
  std::map<int, QImage> seen;
  TFormMaskLayer::SetSleep([&](int) {
    const int alpha = FormMaskLayer->AlphaBlendValue();
    if (alpha == 20 || alpha == 240) seen[alpha] = form->grab().toImage();
  });
  FormMaskLayer->Flash();
  ASSERT_EQ(seen.size(), 2u);
  const int back = BackgroundColor.red();
  for (const auto& [alpha, shot] : seen) {
    SCOPED_TRACE(alpha);
    const int expected = back * (255 - alpha) / 255;
    for (const QPoint at : {QPoint(1, 1), QPoint(320, 180), QPoint(638, 358)})
      EXPECT_NEAR(qRed(shot.pixel(at)), expected, 3);
  }
}

// A report served during a flash's sleeps (another frame thread's key photo)
// does not restart the fade halfway.
TEST_F(PhotoCaptureTest, FlashRequestedDuringAFlashIsPartOfIt) {
  bool nested = false;
  TFormMaskLayer::SetSleep([&](int) {
    alphas.push_back(FormMaskLayer->AlphaBlendValue());
    if (alphas.size() == 5 && !nested) {
      nested = true;
      FormMaskLayer->Flash();
    }
  });
  FormMaskLayer->Flash();
  EXPECT_EQ(alphas, OneFlash());
  EXPECT_TRUE(FormMaskLayer->isHidden());
}

TEST_F(PhotoCaptureTest, FailedPhotoIsReportedAfterTheSendWithoutItemOrFlash) {
  DialogScript dialogs;
  Thread().Feed();
  for (int kind : {int{PhotoForStrip}, int{PhotoWithFlash}}) {
    SCOPED_TRACE(kind);
    dialogs.requests.clear();
    const std::string missing = photos.file("gone");
    TakePhoto(kind, fmtJpg, missing);
    // Nothing while the photo's writer waited for the handler.
    EXPECT_TRUE(dialogs.requests.empty());
    QCoreApplication::processEvents();
    const auto boxes = dialogs.Of(platform::DialogRequest::kMessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_NE(boxes[0].text.find(missing + "/20261217101500.jpg"), std::string::npos)
        << boxes[0].text;
    EXPECT_FALSE(fs::exists(missing));
  }
  EXPECT_TRUE(strip.empty());
  EXPECT_TRUE(alphas.empty());
}

// Camera-key photos keep failing while their box is up: no second box of
// the same failure stacks on it; another folder's failure has its own, and
// once the box is closed the next failure is told again.
TEST_F(PhotoCaptureTest, FailuresWhileTheirBoxIsUpOpenNoSecondBox) {
  DialogScript dialogs;
  Thread().Feed();
  const std::string missing = photos.file("gone"), other = photos.file("gone too");
  bool burst = false;
  dialogs.answer = [&](const platform::DialogRequest&) {
    // While the first box is up, a burst of failing photos.
    if (!burst) {
      burst = true;
      for (int kind : {int{PhotoWithFlash}, int{PhotoWithFlash}, int{PhotoForStrip}}) {
        TakePhoto(kind, fmtJpg, missing);
        QCoreApplication::processEvents();
      }
      TakePhoto(PhotoWithFlash, fmtJpg, other);
      QCoreApplication::processEvents();
    }
    return platform::DialogAnswer{platform::IDOK, {}};
  };
  TakePhoto(PhotoWithFlash, fmtJpg, missing);
  QCoreApplication::processEvents();
  auto boxes = dialogs.Of(platform::DialogRequest::kMessageBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(missing + "/"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[1].text.find(other + "/"), std::string::npos) << boxes[1].text;
  TakePhoto(PhotoWithFlash, fmtJpg, missing);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.Of(platform::DialogRequest::kMessageBox).size(), 3u);
}

TEST_F(PhotoCaptureTest, BeforeTheFirstFrameNothingIsWrittenNorPending) {
  DialogScript dialogs;
  Request(PhotoForStrip, fmtJpg, photos.path());
  Thread().SavePendingPhoto();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Files(photos.path()).empty());
  EXPECT_TRUE(strip.empty());
  EXPECT_TRUE(dialogs.requests.empty());
  EXPECT_FALSE(form->Links().Photos().IsPhotoPending());
}

TEST_F(PhotoCaptureTest, KeyPhotoIsRefusedWhilePendingOrWithTheGrid) {
  Thread().Feed();
  form->PictureFormat = fmtJpg;
  form->PhotoPath.clear();
  grid = true;
  SendMessage(form->Handle(), WM_KEY_PHOTO, 0, 0);
  EXPECT_FALSE(form->Links().Photos().IsPhotoPending());
  grid = false;
  SendMessage(form->Handle(), WM_KEY_PHOTO, 0, 0);
  EXPECT_TRUE(form->Links().Photos().IsPhotoPending());
  const std::string first = form->PhotoPath;
  EXPECT_EQ(fs::path(first).extension(), ".jpg");
  SendMessage(form->Handle(), WM_KEY_PHOTO, 0, 0);  // pending: refused
  const int before = Reports();
  Thread().SavePendingPhoto();
  EXPECT_FALSE(form->Links().Photos().IsPhotoPending());
  AwaitReport(before);
  Thread().SavePendingPhoto();  // nothing more was queued
  ServeIncoming();
  EXPECT_EQ(alphas, OneFlash());
  EXPECT_TRUE(fs::exists(fs::path(platform::NativePath(first))));
}

// Closing ends the frame thread, whose photo writer first writes and reports
// the photo it was handed. (A conversion to another format is abandoned at
// close, keeping the JPEG; a JPEG photo needs none.)
TEST_F(PhotoCaptureTest, PhotoTakenJustBeforeCloseIsWrittenAndShown) {
  Thread().Feed();
  Request(PhotoForStrip, fmtJpg, photos.path());
  Thread().SavePendingPhoto();
  form->close();
  EXPECT_EQ(strip, std::vector<std::string>{photos.file("20261217101500.jpg")});
  EXPECT_EQ(Files(photos.path()), std::vector<std::string>{"20261217101500.jpg"});
}

}  // namespace
