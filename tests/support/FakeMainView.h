/*
 * Stands in for the main view and is a real message window at the same time, so threads under test
 * can query it and post to its handle. The constructor installs it as the current main view and
 * the destructor takes it out again. View state lives in atomics, because a test may change it
 * while other threads read it through the overrides.
 */
#pragma once
// A main window for the frame and camera threads' tests: a message window
// that records what it receives, with view state the test sets.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Mainview.h"
#include "platform/messages/Messages.h"

class FakeMainView : public TMainView, public MessageWindow {
 public:
  FakeMainView() : MessageWindow("TFakeMainForm", "Fake main window", false) { SetMainView(this); }
  ~FakeMainView() override {
    // Unregistering comes first, while the members that Dispatch uses still exist.
    UnregisterWindow();
    SetMainView(nullptr);
  }

  // Messages received, in order (GUI thread only).
  std::vector<TMessage> received;
  std::atomic<int> receivedCount{0};
  std::atomic<int> overlayClears{0};
  std::atomic<int> toolBarEnables{0};
  std::atomic<int> toolBarDisables{0};
  // Runs inside Dispatch before the message is recorded.
  std::function<void(TMessage&)> onMessage;

  void Dispatch(TMessage& m) override {
    // The hook gets the message by reference, so whatever it changes, such as Result, also shows
    // in the recorded copy.
    if (onMessage) onMessage(m);
    received.push_back(m);
    // Raised after the message is stored, so a count of n means n messages are already in the
    // list.
    receivedCount++;
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : received) n += m.Msg == msg;
    return n;
  }

  std::atomic<bool> visible{true};
  std::atomic<int> cameraType{ctUsb};
  std::atomic<int> resolutionIndex{0};
  std::atomic<int> width{640};
  std::atomic<int> height{480};
  std::atomic<bool> cameraOpen{true};
  std::atomic<bool> negative{false}, mono{false}, mirror{false}, textMode{false};
  std::string scanBackPath = "images\\scan_back_en.png";  // set before a frame thread is made

  HWND MainWindowHandle() const override { return Handle(); }
  bool IsMainWindowVisible() const override { return visible.load(); }
  TCameraType GetCameraType() const override { return static_cast<TCameraType>(cameraType.load()); }
  int GetResolutionIndex() const override { return resolutionIndex.load(); }
  // The index is ignored: every resolution reports the one width the test set.
  int GetResolutionWidth(int) const override { return width.load(); }
  int GetResolutionHeight(int) const override { return height.load(); }
  bool IsCameraOpen() const override { return cameraOpen.load(); }
  bool IsNegative() const override { return negative.load(); }
  bool IsMono() const override { return mono.load(); }
  bool IsMirror() const override { return mirror.load(); }
  bool IsTextMode() const override { return textMode.load(); }
  int ScaleValue(int v) const override { return v; }
  std::string WaitingPicturePath() const override { return "images\\waiting_en.png"; }
  std::string ScanBackPicturePath() const override { return scanBackPath; }
  void ClearPaletteOverlay() override { overlayClears++; }
  void EnablePaletteToolBar() override { toolBarEnables++; }
  void DisablePaletteToolBar() override { toolBarDisables++; }
};
