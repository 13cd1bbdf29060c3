#pragma once
// TWifiCamLink: what the main window asks of the Wi-Fi camera: its flat API
// (WifiCam_*), its three worker threads, the setup assistant's network list.
//
// TWifiCamAdapter (app/Wificamadapter.h) implements it over camera/'s Wi-Fi
// API and threads; start-up installs it through TMainLinks::AddInstaller
// before the main window is built: the window creates the Wi-Fi threads while
// it is constructed, and the resolution and preview reads below come from the
// worker threads too, so the link must not change while they run. Deriving
// from TNoWifiCam takes over only some calls.
//
// TNoWifiCam is what the main window holds while there is no Wi-Fi camera:
// each call answers as an absent camera does (no resolutions, not
// previewing, no threads), as noted per call.
#include <functional>

class CPen;
namespace platform {
class TThread;
}

class TWifiCamLink {
 public:
  virtual ~TWifiCamLink() = default;

  // --- requests to the camera; GUI thread ---
  // A camera may take seconds to answer, or never answer: the requests run
  // away from the GUI thread, one after the other in the order asked, and
  // answered (when set) then runs on the GUI thread with the result.
  // Reads the camera's resolution list. Absent: answered(false) at once.
  virtual void LoadResolutions(std::function<void(bool)> answered) = 0;
  // Asks the camera for entry index. Absent: answered(false) at once.
  virtual void SetResolution(int index, std::function<void(bool)> answered) = 0;
  // Starts / stops the camera's own focusing. Absent: nothing.
  virtual void StartAutoFocus() = 0;
  virtual void StopAutoFocus() = 0;

  // --- what the link holds; GUI thread unless noted ---
  // The list read last; any thread. Absent: 0 entries, 0 x 0.
  virtual int GetResolutionCount() const = 0;
  virtual int GetResolutionWidth(int index) const = 0;
  virtual int GetResolutionHeight(int index) const = 0;
  // True while the camera streams; any thread. Absent: false.
  virtual bool IsPreviewing() const = 0;
  // Reloads the network settings after the setup assistant. Absent: nothing.
  virtual void LoadWifiSettings() = 0;

  // --- the worker threads, created suspended; the main window owns,
  // terminates and frees them. Absent: null (no thread). ---
  virtual platform::TThread* CreateFrameThread() = 0;
  virtual platform::TThread* CreateKeyThread() = 0;
  virtual platform::TThread* CreateConnectThread() = 0;

  // --- the Wi-Fi frame thread; GUI thread. Absent: nothing. ---
  // Freeze and unfreeze of the live Wi-Fi picture.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Keeps the next frame shown / lets frames through again.
  virtual void HoldFrames() = 0;
  virtual void ReleaseFrames() = 0;
  // The annotation layer the frame thread draws (borrowed).
  virtual void SetPenLayer(CPen* layer) = 0;
  // Stops and empties the frame queue (the USB camera is shown) / lets it
  // fetch again (the Wi-Fi camera is shown).
  virtual void SuspendFrameQueue() = 0;
  virtual void ResumeFrameQueue() = 0;
  // The main window is about to free one of the threads it was given:
  // whatever else reaches that thread forgets it.
  virtual void ForgetThread(platform::TThread* thread) = 0;

  // Runs the setup assistant's network list; true when the settings should
  // be reloaded. Absent: false.
  virtual bool RunWifiList() = 0;
};

class TNoWifiCam : public TWifiCamLink {
 public:
  void LoadResolutions(std::function<void(bool)> answered) override {
    if (answered) answered(false);
  }
  void SetResolution(int, std::function<void(bool)> answered) override {
    if (answered) answered(false);
  }
  void StartAutoFocus() override {}
  void StopAutoFocus() override {}
  int GetResolutionCount() const override { return 0; }
  int GetResolutionWidth(int) const override { return 0; }
  int GetResolutionHeight(int) const override { return 0; }
  bool IsPreviewing() const override { return false; }
  void LoadWifiSettings() override {}
  platform::TThread* CreateFrameThread() override { return nullptr; }
  platform::TThread* CreateKeyThread() override { return nullptr; }
  platform::TThread* CreateConnectThread() override { return nullptr; }
  void Pause() override {}
  void Resume() override {}
  void HoldFrames() override {}
  void ReleaseFrames() override {}
  void SetPenLayer(CPen*) override {}
  void SuspendFrameQueue() override {}
  void ResumeFrameQueue() override {}
  void ForgetThread(platform::TThread*) override {}
  bool RunWifiList() override { return false; }
};
