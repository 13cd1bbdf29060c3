#pragma once
// WifiCamScanThread: lists the camera hotspots the wireless adapter sees once
// a second, alternately from what the adapter knows and after a fresh scan,
// and sends each result to the setup assistant.
#include <atomic>
#include <string>
#include <vector>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

constexpr UINT WM_WIFI_SCAN_RESULT = WM_USER + 26;  // 1050; wParam = list code

class WifiCamScanThread : public platform::TThread {
 public:
  static constexpr int PassMs = 1000;

  // window: where WM_WIFI_SCAN_RESULT goes (null: nowhere).
  WifiCamScanThread(bool createSuspended, HWND window);
  ~WifiCamScanThread() override;

  // The SSIDs of the last pass. Read only by the receiver of the result,
  // while the thread waits for that send.
  const std::vector<std::string>& GetList() const { return List; }

 protected:
  void Execute() override;

 private:
  const HWND Window;
  bool Scan = false;
  std::vector<std::string> List;
};
