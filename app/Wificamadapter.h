#pragma once
// TWifiCamAdapter: the main window's Wi-Fi camera link (app/Wificamlink.h)
// over the flat Wi-Fi camera API, the Wi-Fi frame, key and connect threads and
// the setup assistant. Start-up installs it on every main window before the
// window creates its threads (InstallWifiCamAdapter). GUI thread unless noted.
#include <memory>

#include "app/Wificamlink.h"

class TMainForm;
class WifiRequestThread;

class TWifiCamAdapter : public TWifiCamLink {
 public:
  explicit TWifiCamAdapter(TMainForm& form);
  // Waits for the request the camera is answering, if any; requests not yet
  // run are dropped and no answer comes back.
  ~TWifiCamAdapter() override;

  // On the adapter's request thread, in the order asked.
  void LoadResolutions(std::function<void(bool)> answered) override;
  void SetResolution(int index, std::function<void(bool)> answered) override;
  void StartAutoFocus() override;
  void StopAutoFocus() override;
  // Any thread.
  int GetResolutionCount() const override;
  int GetResolutionWidth(int index) const override;
  int GetResolutionHeight(int index) const override;
  // Any thread.
  bool IsPreviewing() const override;
  // Reads [Wifi] of the window's System.ini.
  void LoadWifiSettings() override;

  // The frame thread comes with its queue thread; the connect thread is the
  // splash's, re-targeted to the window, or a new one when there was no
  // splash. Each is also published where the other threads find it.
  platform::TThread* CreateFrameThread() override;
  platform::TThread* CreateKeyThread() override;
  platform::TThread* CreateConnectThread() override;

  void Pause() override;
  void Resume() override;
  void HoldFrames() override;
  void ReleaseFrames() override;
  void SetPenLayer(CPen* layer) override;
  void SuspendFrameQueue() override;
  void ResumeFrameQueue() override;
  void ForgetThread(platform::TThread* thread) override;

  // Shows the setup assistant modally on the window's System.ini; true
  // when a hotspot was bound.
  bool RunWifiList() override;

 private:
  TMainForm& form_;  // borrowed: the window that holds this link
  std::unique_ptr<WifiRequestThread> requests_;
};

// Adds the installer that gives every new main window a TWifiCamAdapter.
// Once, at start-up, before the main window is built.
void InstallWifiCamAdapter();
