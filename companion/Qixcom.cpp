#include "companion/Qixcom.h"

#include <array>
#include <memory>
#include <string>

#include "companion/Camerawatcher.h"
#include "companion/Commthread.h"
#include "companion/Cserialport.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"

namespace qixcom {

std::atomic<int> activePort{-1};

namespace {

std::array<std::unique_ptr<CSerialPort>, kPortCount> ports;
// Touched by the main loop only.
std::array<std::unique_ptr<CommThread>, kPortCount> portThreads;
// The main window existed at the previous pass. Main loop only.
bool MainProgramSeen = false;

void CreatePorts() {
  for (int i = 0; i < kPortCount; ++i) {
    ports[static_cast<std::size_t>(i)] = std::make_unique<CSerialPort>(
        "\\\\.\\COM" + std::to_string(i + 1), kPortBaudRate, kPortByteSize, kPortParity,
        kPortStopBits);
  }
}

}  // namespace

CSerialPort& Port(int index) { return *ports.at(static_cast<std::size_t>(index)); }

bool IsMainProgramRunning() {
  return FindWindow(kMainWindowClass, kMainWindowCaption) != nullptr ||
         FindWindow(kMainWindowClass, kOtherEditionCaption) != nullptr;
}

void SendToMainProgram(UINT message) {
  HWND window = FindWindow(kMainWindowClass, kMainWindowCaption);
  if (!window) return;
  SendMessageTimeout(window, message, 0, 0, kMainWindowSendTimeoutMs, nullptr);
}

void ActivateOrLaunchMainProgram() {
  if (FindWindow(kMainWindowClass, kMainWindowCaption)) {
    SendToMainProgram(WM_KEY_MINIMIZE_RESTORE);
    return;
  }
  platform::RegistryKey key;
  if (key.Open(platform::RegistryHive::LocalMachine, kInstallKey) != platform::kRegistryOk) return;
  std::string folder;
  const long rc = key.QueryString(kInstallValue, &folder);
  key.Close();
  if (rc != platform::kRegistryOk) return;
  // A path that does not fit is refused rather than cut: a cut path names another file.
  const std::string file = folder + kMainProgramFile;
  if (file.size() > static_cast<std::size_t>(kMaxProgramPath)) return;
  // Detached; the child is reaped in the background and no handle is kept.
  platform::StartProgram(platform::NativePath(file), {});
}

void ManageSerialThreads() {
  if (activePort.load() != -1) return;
  for (int i = kFirstPadPort; i < kPortCount; ++i) {
    auto& slot = portThreads[static_cast<std::size_t>(i)];
    if (slot && slot->Done()) slot.reset();
  }
  for (int i = kFirstPadPort; i < kPortCount; ++i) {
    auto& slot = portThreads[static_cast<std::size_t>(i)];
    if (slot) continue;
    CSerialPort& port = Port(i);
    if (!port.Open()) continue;
    port.Close();
    slot = std::make_unique<CommThread>(i, true);
    slot->Resume();
  }
}

void RunCompanion() {
  CreatePorts();
  for (;;) {
    ManageSerialThreads();
    if (IsMainProgramRunning()) {
      MainProgramSeen = true;
    } else {
      // The main program has just gone: bind the cameras afresh.
      if (MainProgramSeen) {
        DestroyCameraWatcher();
        CreateCameraWatcher();
      }
      MainProgramSeen = false;
      CheckCameraListChange();
      PollCameraKeys();
    }
    SleepServing(kMainLoopIntervalMs);
  }
}

}  // namespace qixcom
