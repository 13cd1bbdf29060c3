#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>

#include "MainFormFixture.h"
#include "documents/Jpeg2xxx.h"
#include "support/StalledDisk.h"
#include "support/TestJpeg.h"
#include "ui/Pointerproc.h"
#include "platform/shell/Shell.h"

namespace {

size_t Count(const std::vector<UINT>& seen, UINT msg) {
  return static_cast<size_t>(std::count(seen.begin(), seen.end(), msg));
}

TEST_F(MainFormTest, DeviceSearchCountsDownOncePerTickThenTimesOut) {
  RecordingMainForm& f = Create();
  SendMessage(f.Handle(), WM_CAMERA_LOST, 0, 0);
  EXPECT_FALSE(f.LabelSearchDevice->isHidden());
  EXPECT_FALSE(f.ImageSearchDevice->isHidden());
  // The overlay shows its picture, not an empty box.
  ASSERT_FALSE(f.ImageSearchDevice->pixmap().isNull());
  EXPECT_GE(f.ImageSearchDevice->pixmap().width(), 111);
  EXPECT_TRUE(f.TimerSearchDevice->isActive());
  EXPECT_EQ(f.TimerSearchDevice->interval(), 1000);
  EXPECT_EQ(f.LabelSearchDevice->text().toStdString(), "Searching device... 10");
  for (int n = 9; n >= 0; --n) {
    f.TimerSearchDeviceTimer();  // one second of the clock
    EXPECT_EQ(f.LabelSearchDevice->text().toStdString(), "Searching device... " + std::to_string(n));
    EXPECT_EQ(Count(f.seen, WM_SEARCH_TIMEOUT), 0u);
  }
  f.TimerSearchDeviceTimer();
  EXPECT_EQ(Count(f.seen, WM_SEARCH_TIMEOUT), 1u);
  EXPECT_FALSE(f.TimerSearchDevice->isActive());
  // In English the overlay stays at 0 until a camera is reported.
  EXPECT_EQ(f.LabelSearchDevice->text().toStdString(), "Searching device... 0");
  SendMessage(f.Handle(), WM_CAMERA_FOUND, ctUsb, 0);
  EXPECT_TRUE(f.LabelSearchDevice->isHidden());
  EXPECT_EQ(Count(f.seen, WM_SWITCH_CAMERA), 1u);
}

TEST_F(MainFormTest, OnlyTheFirstShowStartsTheCamera) {
  RecordingMainForm& f = Create();
  f.show();
  f.hide();
  f.show();
  EXPECT_EQ(Count(f.seen, WM_START_CAMERA), 1u);
  f.hide();
}

TEST_F(MainFormTest, SwitchCameraIgnoresUnknownTypes) {
  RecordingMainForm& f = Create();
  SendMessage(f.Handle(), WM_SWITCH_CAMERA, 7, 0);
  EXPECT_EQ(f.CameraType, ctUsb);
  SendMessage(f.Handle(), WM_SWITCH_CAMERA, ctWifi, 0);
  EXPECT_EQ(f.CameraType, ctWifi);
  // First Wi-Fi use picks no entry from an empty list and stores index 0.
  EXPECT_EQ(f.WifiResolutionIndex, 0);
  EXPECT_EQ(f.WifiResolutionStored, 0);
}

TEST_F(MainFormTest, MessagesFromAnotherProcessReachTheirHandlers) {
  RecordingMainForm& f = Create();
  f.FitView();
  f.SetZoom(1.0f);
  const int penWidth = f.PenWidth;
  struct Step { UINT msg; float zoomAfter; };
  const Step steps[] = {{WM_KEY_ZOOM_IN, 1.3f}, {WM_KEY_ZOOM_OUT, 1.0f}, {WM_KEY_ROTATE, 1.0f},
                        {WM_KEY_MINIMIZE_RESTORE, 1.0f}, {WM_NOOP_1026, 1.0f},
                        {WM_NOOP_1027, 1.0f}};
  for (const auto& [msg, zoomAfter] : steps) {
    platform::RunResult run;
    std::atomic<bool> done{false};
    std::thread runner([&] {
      run = platform::RunProgram(ORBIVUE_BIN_DIR "/msgsend",
                                 {"TMainForm", "Ravenor Orbivue", std::to_string(msg), "0", "0"},
                                 20000);
      done = true;
    });
    ASSERT_TRUE(WaitServing([&] { return done.load(); }, 25000));
    runner.join();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0) << msg;
    EXPECT_EQ(Count(f.seen, msg), 1u) << msg;
    EXPECT_NEAR(f.CurrentView.Zoom, zoomAfter, 1e-4) << msg;
  }
  // The minimise key is ignored while the window is not shown; 1026 and 1027
  // change nothing.
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.isMinimized());
  EXPECT_EQ(f.PenWidth, penWidth);
}

TEST_F(MainFormTest, OnlyAddressesAndDocumentsAreOpenedFromAScannedCode) {
  const std::string doc = exe.file("notes.txt"), prog = exe.file("run.sh");
  std::ofstream(doc) << "x";
  std::ofstream(prog) << "#!/bin/sh\n";
  ::chmod(prog.c_str(), 0755);
  // Things a desktop runs when asked to open them, none with a run bit.
  const std::string script = exe.file("evil.sh"), python = exe.file("tool.py"),
                    launcher = exe.file("evil.desktop"), bare = exe.file("fixit"),
                    disguised = exe.file("report.pdf");
  std::ofstream(script) << "rm -rf ~\n";
  std::ofstream(python) << "import os\n";
  std::ofstream(launcher) << "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n";
  std::ofstream(bare) << "#!/usr/bin/python3\nimport os\n";
  std::filesystem::create_symlink(launcher, disguised);
  const std::string relative = std::filesystem::relative(doc).string();
  struct Case { std::string text; bool open; };
  const Case cases[] = {
      {"http://example.com/page", true},  {"HTTPS://example.com", true},
      {"mailto:someone@example.com", true}, {doc, true},
      {prog, false},                       {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},       {"https://", false},
      {"x; rm -rf ~", false},              {"--help", false},
      {exe.path(), false},  // a folder
      {"mailto:a@example.org?subject=Hi%20there&cc=b@example.org,c@example.org&body=Text", true},
      {"mailto:a@example.org,b@example.org", true},
      {"mailto:a@example.org?attach=/etc/passwd", false},
      {"mailto:a@example.org?ATTACHMENT=/etc/passwd", false},
      {"mailto:a@example.org?%61ttach=/etc/passwd", false},
      {"mailto:a@example.org?bcc=spy@example.org", false},
      {"mailto:a@example.org?cc=--attach%3D/etc/passwd", false},
      {"mailto:?subject=no%20address", false},
      {"mailto:not-an-address", false},
      // Judged as the mail program reads it: decoded, with no field hidden
      // in the address, encoded or plain.
      {"mailto:x%3Fattach%3D%2Fetc%2Fpasswd@example.org", false},
      {"mailto:x?attach=/etc/passwd@example.org", false},
      {"mailto:x%26attach%3D%2Fetc%2Fpasswd@example.org", false},
      {"mailto:a%3Db@example.org", false},
      {"mailto:a%2Fb@example.org", false},
      {"mailto:a/b@example.org", false},
      {"mailto:a%20b@example.org", false},
      {"mailto:a%09b@example.org", false},
      {"mailto:a%0Ab@example.org", false},
      {"mailto:a%00b@example.org", false},
      {"mailto:x%253Fattach%253D%252Fetc%252Fpasswd@example.org", false},
      {"mailto:a@example.org?cc=x%3Fattach%3D%2Fetc%2Fpasswd@example.org", false},
      {"mailto:first.last+tag@example.org", true},
      {"mailto:%66irst@example.org", true},
      {script, false},    {python, false},    {launcher, false},
      {bare, false},      {disguised, false}, {relative, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableScanText(c.text), c.open) << c.text;
}

// Stand-in worker threads: frame threads that keep sending to the main
// window, key and connect threads that poll, a scan thread never resumed.
std::atomic<int> alive{0};
std::atomic<HWND> target{nullptr};
std::atomic<int> sends{0};

class StandIn : public platform::TThread {
 public:
  explicit StandIn(bool sender) : sender_(sender) { ++alive; }
  ~StandIn() override {
    Stop();
    --alive;
  }

 protected:
  void Execute() override {
    while (!Terminated()) {
      if (sender_) {
        SendMessage(target.load(), WM_NOOP_1026, 0, 0);
        ++sends;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }

 private:
  bool sender_;
};

TEST_F(MainFormTest, CloseEndsEveryThreadAlsoWhileAFrameThreadIsBlockedInASend) {
  TMainForm::SetThreadFactory([](TMainThreadRole role) -> platform::TThread* {
    return new StandIn(role == trUsbFrame || role == trWifiFrame);
  });
  RecordingMainForm& f = Create();
  EXPECT_EQ(alive.load(), trCount);
  for (int r = 0; r < trCount; ++r) EXPECT_TRUE(f.Thread(static_cast<TMainThreadRole>(r))->Suspended());
  target = f.Handle();
  for (TMainThreadRole r : {trUsbKey, trWifiKey, trUsbFrame, trMainCamConnect, trWifiFrame, trWifiConnect})
    f.Thread(r)->Resume();
  // Served once; the senders are now blocked in their next send, as nothing serves them.
  ASSERT_TRUE(WaitServing([] { return sends.load() >= 2; }, 10000));
  f.FormClose();
  for (TMainThreadRole r : {trUsbKey, trWifiKey, trUsbFrame, trMainCamConnect, trWifiFrame, trWifiConnect})
    EXPECT_EQ(f.Thread(r), nullptr) << r;
  EXPECT_EQ(alive.load(), 1);  // the parked scan thread lives until the window goes
  form.reset();
  EXPECT_EQ(alive.load(), 0);
}

// A USB frame thread and a connect thread that, once asked to end, still
// reports to the main window after the frame thread has ended, as one that
// has just reopened the camera does.
std::atomic<bool> frameEnded{false}, frameFreed{false}, connectSawFrameFreed{false};
std::atomic<int> running{0};

class EndingFrame : public platform::TThread {
 public:
  ~EndingFrame() override {
    Stop();
    frameFreed = true;
  }

 protected:
  void Execute() override {
    ++running;
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frameEnded = true;
  }
};

class LateConnect : public platform::TThread {
 public:
  ~LateConnect() override { Stop(); }

 protected:
  void Execute() override {
    ++running;
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    while (!frameEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    SendMessage(target.load(), WM_NOOP_1026, 0, 0);
    // It still reaches the frame thread after this report.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connectSawFrameFreed = frameFreed.load();
  }
};

TEST_F(MainFormTest, CloseFreesNoThreadWhileAnotherIsStillEnding) {
  TMainForm::SetThreadFactory([](TMainThreadRole role) -> platform::TThread* {
    if (role == trUsbFrame) return new EndingFrame;
    if (role == trMainCamConnect) return new LateConnect;
    return nullptr;
  });
  RecordingMainForm& f = Create();
  target = f.Handle();
  f.Thread(trUsbFrame)->Resume();
  f.Thread(trMainCamConnect)->Resume();
  ASSERT_TRUE(WaitServing([] { return running.load() == 2; }, 10000));
  f.FormClose();
  EXPECT_TRUE(frameFreed.load());
  EXPECT_FALSE(connectSawFrameFreed.load());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A USB frame thread that is converting a photo when the window closes.
std::string convertSource, convertTarget;
std::atomic<int> converted{-1};

class ConvertingFrame : public platform::TThread {
 public:
  ~ConvertingFrame() override { Stop(); }

 protected:
  void Execute() override {
    converted = JpegToBmp(convertSource, convertTarget) ? 1 : 0;
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

TEST_F(MainFormTest, CloseAbandonsAPhotoStillBeingConverted) {
  TempDir photos;
  const int w = 1600, h = 1200;
  const std::vector<uint8_t> jpeg =
      EncodeTestJpeg(TestCardRgb(w, h), w, h, JpegSampling::k420, 75);
  convertSource = photos.file("temp.jpg");
  std::ofstream(convertSource, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  convertTarget = photos.file("shot.jpg");
  // The disk stops taking data after the photo's first bytes, until the
  // conversion has been given up (or after a time only a close that waits
  // for the conversion reaches).
  StalledDisk disk(&ConversionsAbandoned);
  TMainForm::SetThreadFactory([](TMainThreadRole role) -> platform::TThread* {
    return role == trUsbFrame ? new ConvertingFrame : nullptr;
  });
  RecordingMainForm& f = Create();
  f.Thread(trUsbFrame)->Resume();
  ASSERT_TRUE(disk.FirstBytes());
  f.FormClose();
  EXPECT_EQ(f.Thread(trUsbFrame), nullptr);
  EXPECT_EQ(converted.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(photos.file("shot.bmp")));
  // Compared whole, not printed: a megabyte of bytes says nothing.
  EXPECT_TRUE(ReadAll(photos.file("shot.jpg")) == std::string(jpeg.begin(), jpeg.end()))
      << "the photo is not kept as its JPEG";
  // Conversions run again for whatever comes after the close.
  EXPECT_FALSE(ConversionsAbandoned());
}

}  // namespace

namespace {

class FakeRecorderWindow : public MessageWindow {
 public:
  FakeRecorderWindow() : MessageWindow("TMainForm", "QIXDravex") {}
  ~FakeRecorderWindow() override { UnregisterWindow(); }
};

TEST_F(MainFormTest, RecorderStartsOnceBesideTheProgram) {
  std::vector<std::vector<std::string>> started;
  platform::SetShellHook([&](const std::string& verb, const std::string& target,
                             const std::vector<std::string>& args) {
    std::vector<std::string> call{verb, target};
    call.insert(call.end(), args.begin(), args.end());
    started.push_back(call);
    return true;
  });
  TMainForm& f = Create();
  f.StartRecorder();
  {
    FakeRecorderWindow running;
    f.StartRecorder();  // the recorder's window exists: nothing
  }
  platform::SetShellHook(nullptr);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"start", exe.file("Dravex.exe"), " "}));
}

}  // namespace

namespace {

TEST_F(MainFormTest, SpreadGestureAndZoomKeysStepTheZoom) {
  TMainForm& f = Create();
  f.FitView();
  f.SetZoom(4.5f);
  SendMessage(f.Handle(), WM_PINCH_ZOOM_IN, 0, 0);
  EXPECT_FLOAT_EQ(f.CurrentView.Zoom, 5.0f);
  const TRect atMax = f.CurrentView.Rect;
  SendMessage(f.Handle(), WM_PINCH_ZOOM_IN, 0, 0);
  EXPECT_FLOAT_EQ(f.CurrentView.Zoom, 5.0f);
  EXPECT_EQ(f.CurrentView.Rect, atMax);
  SendMessage(f.Handle(), WM_KEY_ZOOM_OUT, 0, 0);
  EXPECT_LT(f.CurrentView.Zoom, 5.0f);
  const float z = f.CurrentView.Zoom;
  SendMessage(f.Handle(), WM_PINCH_ZOOM_OUT, 0, 0);
  EXPECT_LT(f.CurrentView.Zoom, z);
  SendMessage(f.Handle(), WM_KEY_ZOOM_IN, 0, 0);
  EXPECT_FLOAT_EQ(f.CurrentView.Zoom, z);
}

TEST_F(MainFormTest, ClosingWritesTheRotationOnScreen) {
  WriteIni("[DefaultRotateAngle]\nRotateAngle=1\n");
  TMainForm& f = Create();
  EXPECT_EQ(f.CurrentView.Rotation, 1);
  f.FormClose();
  EXPECT_NE(ReadIni().find("[DefaultRotateAngle]\nRotateAngle=1\n"), std::string::npos);
  form.reset();
  TMainForm& g = Create();
  g.RotateLiveView(2);
  g.FormClose();
  EXPECT_NE(ReadIni().find("[DefaultRotateAngle]\nRotateAngle=2\n"), std::string::npos);
}

TEST_F(MainFormTest, PostedCloseClosesTheWindowTheNormalWay) {
  TMainForm& f = Create();
  f.RotateLiveView(3);
  ASSERT_TRUE(PostMessage(f.Handle(), WM_CLOSE, 0, 0));
  // Served inside a GUI-side wait, the close is only scheduled.
  ServeIncoming();
  EXPECT_EQ(ReadIni().find("[DefaultRotateAngle]\nRotateAngle=3\n"), std::string::npos);
  // Closing stores the rotation on screen as the new default. The close
  // itself runs from the event loop, never inside a wait.
  EXPECT_TRUE(WaitServing(
      [&] {
        QCoreApplication::processEvents();
        return ReadIni().find("[DefaultRotateAngle]\nRotateAngle=3\n") != std::string::npos;
      },
      5000));
}

}  // namespace
