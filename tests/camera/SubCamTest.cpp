/*
 * Drives the second camera's window, TFormSubCam, and checks its picture fitting, rotation,
 * dragging and its two worker threads. Most tests swap the camera calls for a fake whose plug
 * state, frames and counters the test controls, and the last one runs the default calls on
 * simulated cameras. The connect thread tries to create and open the camera, the frame thread
 * takes frames and has them drawn, and the window shows either the picture or a countdown. The
 * calls must be installed before the window is built and restored after it is gone. A stepped
 * clock can hold the workers in their sleeps so that a test sees them one second at a time.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/Subcam.h"
#include "camera/Subcamcalls.h"
#include "camera/Subcamconnectthread.h"
#include "camera/Usb_camera_api.h"
#include "camera/Usbsubcamframethread.h"
#include "imaging/Avdecoder.h"
#include "platform/messages/Messages.h"
#include "support/SimCamFixture.h"
#include "support/TestJpeg.h"
#include "ui/Languages.h"

namespace {

// A clock the test steps: each sleep of a worker blocks until the test lets
// exactly one sleep end. Opened, every sleep returns at once (for the end).
class SteppedClock {
 public:
  // Runs on a worker's thread, called from the fake's sleep entry. The worker announces itself as
  // sleeping, then blocks until a grant or Open lets it go.
  void Sleep() {
    std::unique_lock lock(mutex_);
    ++sleeping_;
    changed_.notify_all();
    // The condition guards against spurious wake-ups and against two sleepers sharing one grant:
    // all are woken, the first takes the grant, and the other finds the count at zero and waits
    // on.
    changed_.wait(lock, [this] { return open_ || grants_ > 0; });
    // An opened clock uses up no grants, so sleeps that end after Open cannot drive the count
    // below zero.
    if (!open_) --grants_;
    --sleeping_;
    ++ended_;
    changed_.notify_all();
  }
  // Waits until a worker sleeps, ends that one sleep, and waits until a
  // worker sleeps again (the step's work is then done). False on time-out.
  bool Step() {
    if (!WaitSleeping()) return false;
    long ended;
    {
      std::lock_guard lock(mutex_);
      // Read under the same lock that adds the grant, so the end waited for below can only be one
      // that came after this point.
      ended = ended_;
      ++grants_;
      changed_.notify_all();
    }
    if (!WaitServing([&] { std::lock_guard lock(mutex_); return ended_ > ended; }, 20000))
      return false;
    // With one worker using the clock, being asleep again means its work between the two sleeps is
    // finished. A second sleeper would satisfy this at once, so exact stepping needs the other
    // thread parked.
    return WaitSleeping();
  }
  bool WaitSleeping() {
    // A sleeper that has been granted its end but has not woken yet still counts in sleeping_.
    // Requiring zero grants keeps it from being taken for a worker that has gone to sleep anew.
    return WaitServing([&] { std::lock_guard lock(mutex_); return sleeping_ > 0 && grants_ == 0; },
                       20000);
  }
  // Nothing closes the clock again: from here on present and later sleeps return at once, which
  // lets blocked workers run to their end.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  // Guards all the fields below; changed_ is notified whenever a change could satisfy a waiting
  // sleeper.
  std::mutex mutex_;
  std::condition_variable changed_;
  int sleeping_ = 0;
  int grants_ = 0;
  long ended_ = 0;
  bool open_ = false;
};

// A second camera the test steers.
struct FakeSubCam {
  // Whether the camera is plugged in. Clearing it does not touch created or open, so an unplugged
  // camera still reads as open until a later call notices, as with a real one pulled out while
  // streaming.
  std::atomic<bool> present{false};
  std::atomic<bool> created{false};
  std::atomic<bool> open{false};
  std::atomic<int> creates{0};
  std::atomic<int> takes{0};
  std::atomic<int> emptyTakes{0};  // takes that found no frame
  std::atomic<int> releases{0};
  std::atomic<int> handedOut{0};
  std::atomic<int> resumes{0};
  std::atomic<bool> setResolutionFails{false};
  std::atomic<bool> stepped{false};
  // Plain integers, unlike the flags above: the tests change them before any worker has been
  // started.
  int width = 160;
  int height = 120;
  std::mutex frameLock;  // guards frame and retired
  std::vector<std::uint8_t> frame;  // empty: no frame ready
  // Frames replaced while one may still be handed out: a camera's frame stays
  // valid until it is released, so the old bytes live as long as the fake.
  std::vector<std::vector<std::uint8_t>> retired;
  SteppedClock clock;

  void SetFrame(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(frameLock);
    // Moving a vector keeps its heap buffer, so a pointer already handed out stays valid, even
    // when retired itself grows and moves its elements.
    if (!frame.empty()) retired.push_back(std::move(frame));
    frame = std::move(bytes);
  }
};
// The calls below capture nothing and reach the fake through this pointer. It has to be set for as
// long as a worker may make a call.
FakeSubCam* cam = nullptr;

// The entries are matched to the members of TSubCamCalls by position, so their order here must
// follow the declaration there.
TSubCamCalls FakeCalls() {
  return TSubCamCalls{
      [] {
        // Counted before the result is known, so failed tries count too; the tests use this as the
        // number of connection attempts.
        cam->creates++;
        cam->created = cam->present.load();
        return cam->created.load();
      },
      [] {
        // Opening needs a successful create and a camera that is still present, so one unplugged
        // between the two calls fails here.
        cam->open = cam->created && cam->present;
        return cam->open.load();
      },
      [] {
        cam->open = false;
        cam->created = false;
        return true;
      },
      [] { cam->created = false; },
      [] { return cam->open && cam->created; },
      [] {
        cam->resumes++;
        return true;
      },
      [] { return cam->open.load(); },
      [](std::int32_t) { return std::int32_t{cam->open ? cam->width : 0}; },
      [](std::int32_t) { return std::int32_t{cam->open ? cam->height : 0}; },
      [](std::int32_t) { return cam->open && !cam->setResolutionFails; },
      [](std::uint8_t*& data, std::int32_t& length) {
        cam->takes++;
        std::lock_guard lock(cam->frameLock);
        // A closed camera and an open one without a frame look the same to the caller: -1, counted
        // as an empty take.
        if (!cam->open || cam->frame.empty()) {
          cam->emptyTakes++;
          return std::int32_t{-1};
        }
        cam->handedOut++;
        // The pointer is used after the lock is released. That works because SetFrame retires the
        // old bytes instead of freeing them.
        data = cam->frame.data();
        length = static_cast<std::int32_t>(cam->frame.size());
        return std::int32_t{0};
      },
      [](std::int32_t) { cam->releases++; },
      [](int) {
        // Unless stepped, the requested time is ignored and the worker merely yields, so hundreds
        // of polls pass quickly.
        if (cam->stepped) cam->clock.Sleep();
        else std::this_thread::yield();
      },
  };
}

// Bottom-up BGR rows of a w x h picture in one grey with the picture's
// top-left pixel red, as a camera delivers raw frames.
std::vector<std::uint8_t> RawFrame(int w, int h) {
  std::vector<std::uint8_t> bytes(static_cast<size_t>(w) * h * 3, 90);
  // Rows are stored bottom first, so the top row is the last one. For 4 x 3 its first pixel starts
  // at byte (3 - 1) * 4 * 3 = 24.
  std::uint8_t* topLeft = &bytes[static_cast<size_t>(h - 1) * w * 3];
  topLeft[0] = 0;
  topLeft[1] = 0;
  topLeft[2] = 255;
  return bytes;
}

// The grey of RawFrame, 90 in all channels, fails on the red limit, so just the marked pixel
// passes.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

class SubCamForm : public ::testing::Test {
 protected:
  // The fake is in place before the calls that use it, and both before the window that may make
  // them. English is set because the label texts are compared with the English ones.
  void SetUp() override {
    SetLanguage(ulEnglish);
    cam = &fake;
    SetSubCamCalls(FakeCalls());
    form = std::make_unique<TFormSubCam>();
  }
  // The order matters. A worker blocked in a stepped sleep could not end, so the clock is opened
  // first; the window goes while the fake calls still work, and the pointer is cleared last.
  void TearDown() override {
    fake.clock.Open();
    form.reset();
    SetSubCamCalls(DefaultSubCamCalls());
    cam = nullptr;
  }
  bool WaitFor(const std::function<bool()>& done) { return WaitServing(done, 20000); }
  std::string Seconds() const { return form->LabelConnectingSec->text().toStdString(); }
  std::u16string Text() const { return form->LabelConnecting->text().toStdU16String(); }
  // Tests the centre pixel for more than 40: the fake's grey of 90 passes, while a missing or
  // black picture does not.
  bool PictureShown() const {
    const QImage& p = form->ImageVideo->Picture();
    return !p.isNull() && qGray(p.pixel(p.width() / 2, p.height() / 2)) > 40;
  }

  // Declared before form, so it is destroyed after it.
  FakeSubCam fake;
  std::unique_ptr<TFormSubCam> form;
};

// --- Fitting, rotation and dragging ---------------------------------------------

TEST_F(SubCamForm, RotationAndFittingFollowTheCameraFormat) {
  struct Case {
    const char* name;
    bool open;
    int w, h;
    int clicks;
    int rotation;
    QRect image;
  };
  // In a 394 x 337 panel, 1920x1080 is limited by width: 394 * 1080 / 1920 = 221.6, cut to 221,
  // with (337 - 221) / 2 = 58 above. Turned by a quarter it is limited by height: 337 * 1080 /
  // 1920 = 189.6, cut to 189, with (394 - 189) / 2 = 102 at the left.
  const Case cases[] = {
      {"closed: the whole panel", false, 1920, 1080, 0, 0, QRect(0, 0, 394, 337)},
      {"1920x1080 upright", true, 1920, 1080, 0, 0, QRect(0, 58, 393, 221)},
      {"1920x1080 a quarter turn", true, 1920, 1080, 1, 1, QRect(102, 0, 189, 337)},
      {"1920x1080 half a turn", true, 1920, 1080, 2, 2, QRect(0, 58, 393, 221)},
      {"1920x1080 three quarters", true, 1920, 1080, 3, 3, QRect(102, 0, 189, 337)},
      {"four clicks return to upright", true, 1920, 1080, 4, 0, QRect(0, 58, 393, 221)},
      {"640x480 upright", true, 640, 480, 0, 0, QRect(0, 21, 394, 295)},
      {"640x480 a quarter turn", true, 640, 480, 1, 1, QRect(71, 0, 252, 337)},
  };
  form->resize(394, 337);
  for (const Case& c : cases) {
    fake.present = c.open;
    fake.created = c.open;
    fake.open = c.open;
    fake.width = c.w;
    fake.height = c.h;
    // The start has to succeed only where the case has an open camera; the closed case goes on to
    // check the fallback to the whole panel.
    ASSERT_TRUE(form->StartCamera() || !c.open) << c.name;
    // The case before may have left the picture turned, so this also shows that a start sets the
    // rotation back to upright.
    ASSERT_EQ(form->GetRotation(), 0) << c.name;
    for (int i = 0; i < c.clicks; ++i) form->ImgRotateClick();
    form->FitVideo();
    EXPECT_EQ(form->GetRotation(), c.rotation) << c.name;
    EXPECT_EQ(form->ImageVideo->geometry(), c.image) << c.name;
  }
}

TEST_F(SubCamForm, FramePictureStandsUprightAndTurnsClockwise) {
  struct Case {
    int rotation;
    QSize size;
    QPoint red;  // where the camera's top-left pixel ends up
  };
  // Unequal sides make a wrong turn visible. The red pixel starts at (0, 0); a clockwise quarter
  // turn of 4 x 3 puts it at (3 - 1, 0) = (2, 0), half a turn at (3, 2), three quarters at (0, 3).
  const int w = 4, h = 3;
  const std::vector<std::uint8_t> raw = RawFrame(w, h);
  for (Case c : {Case{0, {4, 3}, {0, 0}}, Case{1, {3, 4}, {2, 0}}, Case{2, {4, 3}, {3, 2}},
                 Case{3, {3, 4}, {0, 3}}}) {
    // Raw frames need no decoder, so null is passed.
    const QImage p = UsbSubCamFrameThread::FramePicture(nullptr, raw.data(),
                                                        static_cast<int>(raw.size()), w, h, c.rotation);
    ASSERT_EQ(p.size(), c.size) << c.rotation;
    // Comparing all pixels, not just the expected one, also rules out a second red pixel
    // elsewhere.
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x)
        EXPECT_EQ(IsRed(p.pixel(x, y)), QPoint(x, y) == c.red) << c.rotation << " " << x << "," << y;
  }
}

TEST_F(SubCamForm, OnlyFramesOfTheSelectedSizeAreDrawn) {
  const int w = 64, h = 48;
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  auto jpeg = [&](int jw, int jh, JpegSampling s) {
    return EncodeTestJpeg(TwoHalvesRgb(jw, jh, white, black), jw, jh, s);
  };
  std::vector<std::uint8_t> raw = RawFrame(w, h);
  // A raw frame is recognised by its exact length, here 64 * 48 * 3 = 9216 bytes; this one has
  // 9215.
  std::vector<std::uint8_t> shortRaw(raw.begin(), raw.end() - 1);
  std::vector<std::uint8_t> broken = jpeg(w, h, JpegSampling::k422);
  // The two bytes at either end, the JPEG start and end markers, are kept, so the data still looks
  // like a JPEG but has nothing decodable between them.
  std::fill(broken.begin() + 2, broken.end() - 2, 0x11);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool drawn;
  };
  const Case cases[] = {
      {"raw of exactly w x h x 3 bytes", raw, true},
      {"raw one byte short", shortRaw, false},
      {"JPEG of the selected size", jpeg(w, h, JpegSampling::k422), true},
      {"JPEG of another height", jpeg(w, h / 2, JpegSampling::k422), false},
      {"JPEG that does not decode", broken, false},
  };
  AvDecoder* decoder = AvDecoder_Create();
  for (const Case& c : cases) {
    const QImage p = UsbSubCamFrameThread::FramePicture(decoder, c.bytes.data(),
                                                        static_cast<int>(c.bytes.size()), w, h, 0);
    EXPECT_EQ(!p.isNull(), c.drawn) << c.name;
    if (p.isNull()) continue;
    EXPECT_EQ(p.size(), QSize(w, h)) << c.name;
  }
  // The decoded picture is upright: white on top.
  const std::vector<std::uint8_t> j = jpeg(w, h, JpegSampling::k422);
  // Uses the decoder that has just failed on the broken frame, so this also shows that a failed
  // decode does not spoil the next one.
  const QImage p = UsbSubCamFrameThread::FramePicture(decoder, j.data(), static_cast<int>(j.size()), w, h, 0);
  ASSERT_FALSE(p.isNull());
  EXPECT_GT(qGray(p.pixel(w / 2, 2)), 200);
  EXPECT_LT(qGray(p.pixel(w / 2, h - 3)), 50);
  AvDecoder_Destroy(decoder);
}

TEST_F(SubCamForm, DraggingStopsAtTheWorkAreaEdges) {
  struct Case {
    const char* name;
    int dx, dy;
    bool clampLeft, clampTop, clampRight, clampBottom;
  };
  const Case cases[] = {
      {"past the left and top edges", -5000, -5000, true, true, false, false},
      {"past the right and bottom edges", 5000, 5000, false, false, true, true},
      {"a small move inside", 7, -5, false, false, false, false},
  };
  fake.stepped = true;  // the threads wait: only the drag moves anything
  form->show();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    // Every case starts from the same place inside the work area, whatever the one before did.
    form->move(area.x() + 100, area.y() + 80);
    const QPoint start = form->frameGeometry().topLeft();
    const QPoint down(20, 30);
    QMouseEvent press(QEvent::MouseButtonPress, down, form->PanelMain->mapToGlobal(down),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->PanelMain, &press);
    // Given relative to the panel and turned into a global position while the window still stands
    // at its start.
    const QPoint to = down + QPoint(c.dx, c.dy);
    QMouseEvent move(QEvent::MouseMove, to, form->PanelMain->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->PanelMain, &move);
    const QRect f = form->frameGeometry();
    int x = start.x() + c.dx, y = start.y() + c.dy;
    if (c.clampLeft) x = area.left();
    if (c.clampTop) y = area.top();
    // Computed from the width because QRect::right() is one less than left plus width. With an
    // area 1920 wide starting at 0 and a frame 400 wide, x is 1520.
    if (c.clampRight) x = area.left() + area.width() - f.width();
    if (c.clampBottom) y = area.top() + area.height() - f.height();
    EXPECT_EQ(f.topLeft(), QPoint(x, y)) << c.name;
    // A move without the button does not drag.
    QMouseEvent hover(QEvent::MouseMove, down, form->PanelMain->mapToGlobal(down), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // No release event was sent, so it is the empty set of held buttons in this event that must
    // keep the window still.
    QCoreApplication::sendEvent(form->PanelMain, &hover);
    EXPECT_EQ(form->frameGeometry().topLeft(), f.topLeft()) << c.name;
  }
}

// --- Threads ------------------------------------------------------------------

TEST_F(SubCamForm, WithoutCameraTheLabelCountsDownAndTriesGoOn) {
  fake.stepped = true;
  form->show();
  ASSERT_TRUE(fake.clock.WaitSleeping());
  EXPECT_TRUE(form->IsConnectingShown());
  EXPECT_EQ(Seconds(), "10");
  EXPECT_EQ(Text(), LanguageTexts::SearchingDevice26);
  // Each step is one second of the connect thread: one try, then the count.
  std::vector<std::string> seen;
  // The worker sleeps before it tries, so 14 steps give 14 tries. The first step still reads 10,
  // the second 9, and the eleventh (second == 10) reaches 0, where the text changes to the
  // time-out.
  for (int second = 0; second < 14; ++second) {
    ASSERT_TRUE(fake.clock.Step()) << second;
    seen.push_back(Seconds());
    EXPECT_EQ(Text(), second < 10 ? LanguageTexts::SearchingDevice26 : LanguageTexts::ConnectionTimeout27)
        << second;
  }
  const std::vector<std::string> expected = {"10", "9", "8", "7", "6", "5", "4",
                                             "3",  "2", "1", "0", "0", "0", "0"};
  EXPECT_EQ(seen, expected);
  // Tries go on after the time-out: one a second.
  EXPECT_EQ(fake.creates.load(), 14);
  // The parked frame thread is also what makes the stepping exact: the connect thread alone uses
  // the clock.
  EXPECT_TRUE(usbSubCamFrameThread->Suspended());
}

TEST_F(SubCamForm, ShortFramesAreNeverDrawnNorMakeTheCameraLost) {
  fake.present = true;
  // Exactly kSubCamMinFrameBytes still counts as too short. The takes succeed, so these are not
  // empty polls either.
  fake.SetFrame(std::vector<std::uint8_t>(kSubCamMinFrameBytes, 90));
  form->show();
  // Well past the number of polls that would report a loss; had short frames counted as empty, a
  // second create would have followed.
  ASSERT_TRUE(WaitFor([&] { return fake.takes.load() > 3 * kSubCamLostPolls; }));
  EXPECT_EQ(fake.creates.load(), 1) << "the camera was reported lost";
  EXPECT_TRUE(subCamConnectThread->Suspended());
  EXPECT_FALSE(PictureShown());
  EXPECT_TRUE(form->IsConnectingShown());
}

TEST_F(SubCamForm, FramesAreDrawnAndAnEmptyCameraIsLostAfter401Polls) {
  fake.present = true;
  fake.SetFrame(RawFrame(fake.width, fake.height));
  // Any value other than 10 would do: it makes the check below prove that the countdown was reset
  // when the picture came.
  form->SetCountdown(3);
  form->show();
  ASSERT_TRUE(WaitFor([&] { return PictureShown(); }));
  EXPECT_FALSE(form->IsConnectingShown());
  EXPECT_FALSE(form->LabelConnecting->isVisible());
  EXPECT_EQ(form->GetCountdown(), 10);
  EXPECT_EQ(fake.resumes.load(), 1);
  const QImage& p = form->ImageVideo->Picture();
  EXPECT_EQ(p.size(), QSize(fake.width, fake.height));
  EXPECT_TRUE(IsRed(p.pixel(0, 0)));
  // Unplugged: nothing more to take; the 401st empty poll reports it.
  // Empty takes are counted where the frame is looked at: a take already
  // under way when the frame goes still counts as the first empty poll.
  const int creates = fake.creates.load();
  const int empties = fake.emptyTakes.load();
  // Cleared before the frame is taken away; otherwise the camera could be lost and found again at
  // once, and the counts below would not hold.
  fake.present = false;
  fake.SetFrame({});
  ASSERT_TRUE(WaitFor([&] { return fake.creates.load() > creates; }));
  // Once the frame thread is parked it polls no more, so the number of empty takes is final when
  // it is compared.
  ASSERT_TRUE(WaitFor([&] { return usbSubCamFrameThread->Suspended(); }));
  EXPECT_EQ(fake.emptyTakes.load() - empties, kSubCamLostPolls + 1);
  ASSERT_TRUE(WaitFor([&] { return form->IsConnectingShown(); }));
  EXPECT_FALSE(PictureShown());
  // Back again: the first try closes the slot that still reads as open, a
  // later one opens it and the picture returns.
  fake.present = true;
  fake.SetFrame(RawFrame(fake.width, fake.height));
  ASSERT_TRUE(WaitFor([&] { return PictureShown(); }));
  // One resume for each successful start: the first connection and this one. The failed tries in
  // between added none.
  EXPECT_EQ(fake.resumes.load(), 2);
  EXPECT_FALSE(form->IsConnectingShown());
}

TEST_F(SubCamForm, FailedStartLeavesBothThreadsParked) {
  fake.present = true;
  fake.setResolutionFails = true;
  fake.SetFrame(RawFrame(fake.width, fake.height));
  form->show();
  // The camera opens but refuses its resolution. The connect thread parks without handing over, so
  // the frame thread never takes a frame.
  ASSERT_TRUE(WaitFor([&] { return fake.open.load() && subCamConnectThread->Suspended(); }));
  EXPECT_TRUE(usbSubCamFrameThread->Suspended());
  EXPECT_EQ(fake.takes.load(), 0);
  EXPECT_FALSE(PictureShown());
}

TEST_F(SubCamForm, HidingEndsBothThreadsAndClosesTheSlot) {
  // The two middle cases hide the window at the moment a thread is about to
  // send to it or to have a frame drawn by it: the GUI thread has not served
  // anything since, so hiding must serve the thread's call while it waits.
  enum Moment { kConnecting, kReporting, kDrawing, kStreaming };
  struct Case {
    const char* name;
    Moment moment;
  };
  for (Case c : {Case{"while connecting", kConnecting}, Case{"as the camera is reported", kReporting},
                 Case{"as a frame waits to be drawn", kDrawing}, Case{"while streaming", kStreaming}}) {
    fake.present = c.moment != kConnecting;
    fake.SetFrame(RawFrame(fake.width, fake.height));
    // The fake's counters run on through all cases, so each case compares with the values from its
    // own start. The window is the same one too, so hiding must leave it fit to be shown again.
    const int handedOut = fake.handedOut.load();
    const int creates = fake.creates.load();
    form->show();
    ASSERT_NE(subCamConnectThread, nullptr) << c.name;
    ASSERT_NE(usbSubCamFrameThread, nullptr) << c.name;
    switch (c.moment) {
      case kConnecting: ASSERT_TRUE(WaitFor([&] { return fake.creates.load() > creates; })) << c.name; break;
      case kReporting:
        // Serves until the try has begun, then waits without serving: the
        // report cannot be handled meanwhile.
        ASSERT_TRUE(WaitFor([&] { return fake.creates.load() > creates; })) << c.name;
        while (!fake.open.load()) std::this_thread::yield();
        break;
      case kDrawing:
        while (fake.handedOut.load() == handedOut) {
          // Unlike the case above, messages must be served here, since frames are taken only after
          // the camera's report was handled. The loop stops as soon as a frame is out, when its
          // drawing may still be pending.
          ServeIncoming();
          std::this_thread::yield();
        }
        break;
      case kStreaming: ASSERT_TRUE(WaitFor([&] { return PictureShown(); })) << c.name; break;
    }
    form->hide();
    // Checked straight after hide returns, with no waiting: the threads must have ended by then,
    // not merely been told to.
    EXPECT_EQ(subCamConnectThread, nullptr) << c.name;
    EXPECT_EQ(usbSubCamFrameThread, nullptr) << c.name;
    EXPECT_FALSE(fake.open.load()) << c.name;
    EXPECT_FALSE(fake.created.load()) << c.name;
    // Every frame handed out was given back.
    EXPECT_EQ(fake.releases.load(), fake.handedOut.load()) << c.name;
  }
}

// --- The simulated second camera ---------------------------------------------------

class SubCamSimulated : public SimCamFixture {
 protected:
  void SetUp() override {
    SimCamFixture::SetUp();
    SetLanguage(ulEnglish);
    // The default calls go to the SubCam functions, so here the window works on the simulated
    // devices.
    SetSubCamCalls(DefaultSubCamCalls());
  }
  void TearDown() override {
    // The window goes first so that its threads no longer use the camera slots when these are
    // closed and the simulation is taken down.
    form.reset();
    MainCam_Close();
    SubCam_Close();
    SimCamFixture::TearDown();
  }
  bool WaitFor(const std::function<bool()>& done) { return WaitServing(done, 60000); }
  bool PictureShown() const {
    const QImage& p = form->ImageVideo->Picture();
    if (p.isNull()) return false;
    // Samples every eighth pixel of the middle row, and one bright sample is enough, so a dark
    // spot at the centre is not taken for a missing picture.
    for (int x = 0; x < p.width(); x += 8)
      if (qGray(p.pixel(x, p.height() / 2)) > 40) return true;
    return false;
  }
  std::unique_ptr<TFormSubCam> form;
};

TEST_F(SubCamSimulated, UnplugShowsConnectingAndReplugBringsThePictureBack) {
  AddCamera("1bcf", "1111", {Mjpg(1920, 1080)}, "Document Camera");
  const std::string second = AddCamera("1bcf", "0002", {Mjpg(1280, 720)}, "Second Camera");
  ASSERT_TRUE(MainCam_OpenAndChoose());
  ASSERT_TRUE(MainCam_Open());
  ASSERT_TRUE(UsbCam_HasSecondCamera());
  form = std::make_unique<TFormSubCam>();
  form->show();
  ASSERT_TRUE(WaitFor([&] { return PictureShown(); }));
  EXPECT_FALSE(form->IsConnectingShown());
  // The two cameras offer different sizes, so 1280x720 proves that the picture comes from the
  // second one.
  EXPECT_EQ(form->ImageVideo->Picture().size(), QSize(1280, 720));
  EXPECT_NE(MainCam_GetDeviceIndex(), -1);

  SetPlugged(second, false);
  ASSERT_TRUE(WaitFor([&] { return form->IsConnectingShown(); }));
  EXPECT_TRUE(form->LabelConnecting->isVisible());
  EXPECT_FALSE(PictureShown());

  SetPlugged(second, true);
  ASSERT_TRUE(WaitFor([&] { return PictureShown(); }));
  EXPECT_FALSE(form->IsConnectingShown());
  form->hide();
  // Hiding closes the second camera's slot and must leave the main camera open.
  EXPECT_FALSE(SubCam_IsOpen());
  EXPECT_TRUE(MainCam_IsOpen());
}

}  // namespace
