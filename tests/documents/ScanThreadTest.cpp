#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "documents/Scanthread.h"
#include "platform/messages/Messages.h"
#include "platform/shell/Shell.h"
#include "support/TempDir.h"

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(ScanBmp, FourByTwoBoxGivesBottomUpBmp) {
  // A 6 x 4 picture; the box (1,1) 4 x 2 has a red top line and a blue bottom line.
  QImage bitmap(6, 4, QImage::Format_BGR888);
  bitmap.fill(Qt::black);
  for (int x = 1; x <= 4; ++x) {
    bitmap.setPixelColor(x, 1, QColor(255, 0, 0));
    bitmap.setPixelColor(x, 2, QColor(0, 0, 255));
  }
  bitmap.setPixelColor(1, 2, QColor(10, 20, 30));
  int pixelBytes = 0;
  const std::vector<std::uint8_t> bmp =
      MakeBmpFromBitmapRect(bitmap, QRect(1, 1, 4, 2), &pixelBytes);
  ASSERT_EQ(bmp.size(), 78u);
  EXPECT_EQ(pixelBytes, 24);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp, 2), 78u);
  EXPECT_EQ(Le32(bmp, 6), 0u);
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 4u);
  EXPECT_EQ(Le32(bmp, 22), 2u);
  EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
  EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
  EXPECT_EQ(Le32(bmp, 30), 0u);
  EXPECT_EQ(Le32(bmp, 34), 24u);
  for (std::size_t i = 38; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << i;
  // First pixel row: the box's bottom line, B G R.
  const std::vector<std::uint8_t> bottom(bmp.begin() + 54, bmp.begin() + 66);
  EXPECT_EQ(bottom, (std::vector<std::uint8_t>{30, 20, 10, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
  const std::vector<std::uint8_t> top(bmp.begin() + 66, bmp.end());
  EXPECT_EQ(top, (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));

  // Other picture formats give the same bytes.
  const std::vector<std::uint8_t> fromRgb32 = MakeBmpFromBitmapRect(
      bitmap.convertToFormat(QImage::Format_RGB32), QRect(1, 1, 4, 2), &pixelBytes);
  EXPECT_EQ(fromRgb32, bmp);

  // A box that is empty or leaves the picture gives nothing.
  EXPECT_TRUE(MakeBmpFromBitmapRect(bitmap, QRect(3, 2, 4, 2), &pixelBytes).empty());
  EXPECT_EQ(pixelBytes, 0);
  EXPECT_TRUE(MakeBmpFromBitmapRect(bitmap, QRect(0, 0, 0, 2), &pixelBytes).empty());
}

TEST(ScanBmp, GreyConversionTruncates) {
  struct Case {
    const char* name;
    std::uint8_t b, g, r;
    std::uint8_t grey;
  };
  const Case cases[] = {
      {"red", 0, 0, 255, 76},        {"blue", 255, 0, 0, 29}, {"green", 0, 255, 0, 149},
      {"white", 255, 255, 255, 255}, {"black", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::uint8_t pixel[3] = {c.b, c.g, c.r};
    EXPECT_EQ(GreyFromBgr(pixel, 1, 1), std::vector<std::uint8_t>{c.grey}) << c.name;
  }
}

// --- the thread ---------------------------------------------------------------------

// Stands in for the main window: records WM_QR_DECODED and fetches the text
// in the handler, as the main window does.
class DecodedWindow : public MessageWindow {
 public:
  DecodedWindow() : MessageWindow("TScanTestWindow", "scan test", false) {}
  ~DecodedWindow() override { UnregisterWindow(); }
  void Dispatch(TMessage& message) override {
    if (message.Msg != WM_QR_DECODED) return;
    EXPECT_EQ(message.WParam, 0u);
    EXPECT_EQ(message.LParam, 0);
    texts.push_back(thread ? thread->GetResultText() : QString());
    std::lock_guard lock(*events);
    log->push_back("decoded");
  }
  ScanThread* thread = nullptr;  // borrowed
  std::vector<QString> texts;
  std::mutex* events = nullptr;  // borrowed, guards log
  std::vector<std::string>* log = nullptr;
};

// The injected clock: records each pause; while closed, a pause waits for
// the test to let it go.
class PauseGate {
 public:
  void Pause(int ms) {
    std::unique_lock lock(mutex_);
    log.push_back("pause " + std::to_string(ms));
    ++pauses_;
    wake_.wait(lock, [this] { return open_ || released_ > 0; });
    if (!open_) --released_;
  }
  void ReleaseOne() {
    std::lock_guard lock(mutex_);
    ++released_;
    wake_.notify_all();
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    wake_.notify_all();
  }
  int Pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  std::mutex mutex_;  // guards everything here, and the window's log
  std::vector<std::string> log;

 private:
  std::condition_variable wake_;
  int pauses_ = 0;
  int released_ = 0;
  bool open_ = false;
};

class ScanThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qrencode_ = platform::FindInPath("qrencode");
    window_.events = &gate_.mutex_;
    window_.log = &gate_.log;
  }
  void TearDown() override {
    gate_.Open();
    thread_.reset();
  }

  void StartThread(bool gateOpen) {
    if (gateOpen) gate_.Open();
    thread_ = std::make_unique<ScanThread>(window_.Handle(), [this](int ms) { gate_.Pause(ms); });
    window_.thread = thread_.get();
  }

  // A QR code of the text, made by qrencode.
  QImage Code(const std::string& text, int moduleSize = 4) {
    const std::string png = dir_.file("code" + std::to_string(codes_++) + ".png");
    platform::RunResult r = platform::RunProgram(
        qrencode_, {"-o", png, "-s", std::to_string(moduleSize), "-m", "2", "--", text}, 30000);
    EXPECT_EQ(r.exitCode, 0);
    QImage image(QString::fromStdString(png));
    EXPECT_FALSE(image.isNull());
    return image.convertToFormat(QImage::Format_BGR888);
  }

  // A white video picture with the codes side by side at (40, 30); returns
  // the scan box around them (width a multiple of 4).
  QImage Picture(const std::vector<QImage>& codes, QRect* box) {
    int width = 16;
    int height = 0;
    for (const QImage& c : codes) {
      width += c.width() + 8;
      height = std::max(height, c.height());
    }
    width = (width + 3) / 4 * 4;
    QImage picture(width + 100, height + 80, QImage::Format_BGR888);
    picture.fill(QColor(180, 180, 180));
    QPainter painter(&picture);
    painter.fillRect(QRect(32, 22, width, height + 16), Qt::white);
    int x = 40;
    for (const QImage& c : codes) {
      painter.drawImage(x, 30, c);
      x += c.width() + 8;
    }
    *box = QRect(32, 22, width, height + 16);
    return picture;
  }

  // Hands the box's pixels to the thread and resumes it, as the palette does.
  void Hand(const QImage& picture, const QRect& box) {
    int pixelBytes = 0;
    std::vector<std::uint8_t> bmp = MakeBmpFromBitmapRect(picture, box, &pixelBytes);
    ASSERT_FALSE(bmp.empty());
    ASSERT_TRUE(thread_->SetImage(bmp.data(), kBmpHeaderSize + pixelBytes, box));
    thread_->Resume();
  }

  void WaitForPauses(int count) {
    ASSERT_TRUE(WaitServing([&] { return gate_.Pauses() >= count; }, 30000));
  }

  TempDir dir_;
  std::string qrencode_;
  int codes_ = 0;
  PauseGate gate_;
  DecodedWindow window_;
  std::unique_ptr<ScanThread> thread_;
};

TEST_F(ScanThreadTest, OneCodeIsDecodedAndAnnounced) {
  if (qrencode_.empty()) GTEST_SKIP() << "qrencode missing";
  StartThread(true);
  const std::string texts[] = {
      "https://example.org/lesson?id=42",
      "二维码测试：中文内容 OK",
      // Longer than the thousand-unit buffers text once went through.
      "https://example.org/?q=" + std::string(1200, 'a') + "&end=1",
  };
  int round = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    QRect box;
    const QImage picture = Picture({Code(text, text.size() > 1000 ? 2 : 4)}, &box);
    Hand(picture, box);
    ++round;
    WaitForPauses(round);
    ASSERT_EQ(window_.texts.size(), static_cast<std::size_t>(round));
    EXPECT_EQ(window_.texts.back().toStdString(), text);
    EXPECT_EQ(thread_->GetResultText().toStdString(), text);
  }
}

TEST_F(ScanThreadTest, TwoCodesOrNoCodeReportNothing) {
  if (qrencode_.empty()) GTEST_SKIP() << "qrencode missing";
  StartThread(true);
  QRect box;
  Hand(Picture({Code("first")}, &box), box);
  WaitForPauses(1);
  ASSERT_EQ(window_.texts.size(), 1u);

  const QImage two = Picture({Code("left code"), Code("right code")}, &box);
  Hand(two, box);
  WaitForPauses(2);
  QImage blank(200, 100, QImage::Format_BGR888);
  blank.fill(Qt::white);
  Hand(blank, QRect(0, 0, 200, 100));
  WaitForPauses(3);

  EXPECT_EQ(window_.texts.size(), 1u);
  // The last decoded text is kept.
  EXPECT_EQ(thread_->GetResultText().toStdString(), "first");
}

TEST_F(ScanThreadTest, PictureSmallerThanItsBoxIsNotScanned) {
  if (qrencode_.empty()) GTEST_SKIP() << "qrencode missing";
  StartThread(true);
  QRect box;
  const QImage picture = Picture({Code("cut short")}, &box);
  int pixelBytes = 0;
  std::vector<std::uint8_t> bmp = MakeBmpFromBitmapRect(picture, box, &pixelBytes);
  ASSERT_FALSE(bmp.empty());
  // The buffer lacks the last pixel of the box, or the box claims more rows.
  ASSERT_TRUE(thread_->SetImage(bmp.data(), kBmpHeaderSize + pixelBytes - 1, box));
  thread_->Resume();
  WaitForPauses(1);
  ASSERT_TRUE(thread_->SetImage(bmp.data(), kBmpHeaderSize + pixelBytes, box.adjusted(0, 0, 0, 1)));
  thread_->Resume();
  WaitForPauses(2);
  ASSERT_TRUE(thread_->SetImage(bmp.data(), 10, box));
  thread_->Resume();
  WaitForPauses(3);
  EXPECT_TRUE(window_.texts.empty());
  EXPECT_FALSE(thread_->SetImage(nullptr, 10, box));
}

TEST_F(ScanThreadTest, EveryScanIsFollowedByAOneSecondPause) {
  if (qrencode_.empty()) GTEST_SKIP() << "qrencode missing";
  StartThread(false);
  QRect box;
  const QImage picture = Picture({Code("again and again")}, &box);
  Hand(picture, box);
  WaitForPauses(1);
  // While the thread pauses it is not suspended, so the palette hands it no
  // picture; one handed in anyway is only scanned after the pause.
  EXPECT_FALSE(thread_->Suspended());
  Hand(picture, box);
  gate_.ReleaseOne();
  WaitForPauses(2);
  gate_.ReleaseOne();
  ASSERT_TRUE(WaitServing([&] { return thread_->Suspended(); }, 30000));
  {
    std::lock_guard lock(gate_.mutex_);
    EXPECT_EQ(gate_.log,
              (std::vector<std::string>{"decoded", "pause 1000", "decoded", "pause 1000"}));
  }
  EXPECT_EQ(window_.texts.size(), 2u);
}

TEST_F(ScanThreadTest, DestructionEndsTheRealPauseEarly) {
  // The real clock: a thread in its one-second pause still ends promptly
  // when its owner goes away (no timing asserted, only that it ends).
  auto thread = std::make_unique<ScanThread>(window_.Handle());
  QImage blank(8, 8, QImage::Format_BGR888);
  blank.fill(Qt::white);
  int pixelBytes = 0;
  std::vector<std::uint8_t> bmp = MakeBmpFromBitmapRect(blank, QRect(0, 0, 8, 8), &pixelBytes);
  ASSERT_TRUE(thread->SetImage(bmp.data(), static_cast<int>(bmp.size()), QRect(0, 0, 8, 8)));
  thread->Resume();
  thread.reset();
  SUCCEED();
}

}  // namespace
