#pragma once
// What the companion's tests share: the program started for real in private
// folders, a main window in this process that records what reaches it, and a
// key pad played on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "platform/messages/Messages.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace companiontest {

constexpr UINT kMinimizeRestore = 1039;
constexpr UINT kRotate = 1040;
constexpr UINT kPhoto = 1041;
constexpr UINT kZoomOut = 1042;
constexpr UINT kZoomIn = 1043;

constexpr char kTitleCaption[] = "Ravenor Orbivue";
constexpr char kOtherCaption[] = "Zephyrine";

// Upper bound of every wait for something that should happen.
constexpr int kLongWaitMs = 20000;

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A main window of the given caption that records every message.
class MainWindowStub : public MessageWindow {
 public:
  explicit MainWindowStub(const std::string& caption) : MessageWindow("TMainForm", caption) {}
  ~MainWindowStub() override { UnregisterWindow(); }
  void Dispatch(TMessage& m) override;
  std::vector<Received> Messages() const;
  void Clear();

 private:
  mutable std::mutex mutex_;  // guards got_
  std::vector<Received> got_;
};

// A key pad on a pseudo-terminal linked into the port folder. It answers every
// query while answering is on, and never sends keys while a handshake may be
// under way, as a real pad would not.
class KeyPad {
 public:
  explicit KeyPad(const std::string& link);
  ~KeyPad();

  void SetAnswering(bool on) { answering_ = on; }
  void SetAnswer(const std::string& answer);
  // Queries the program has written so far: what it wrote before the call
  // is read and counted first, however late the pad's own reader runs.
  int Queries();
  // Everything the program has written to the pad (read first, as Queries).
  std::string Received();
  bool Held() const { return pty_.HeldExclusive(); }
  // How often the program has closed the line so far. Counted from the
  // kernel's record of each close, so none is missed however late this is
  // asked; the program has closed it before it goes on to anything else.
  int Closes();
  // Whether the program let go of the line at some moment since the last
  // call (sampled every few milliseconds).
  bool LetGoSinceLastAsked() { return letGo_.exchange(false); }
  int PendingForProgram() const { return pty_.PendingForProgram(); }
  // Sends bytes as the pad once no query has come for a while.
  void Send(const std::string& bytes);

 private:
  void Run();
  // Reads what the program has written and answers its new queries. Holds mutex_.
  void TakeInput();

  PtyPair pty_;
  int closeWatch_ = -1;  // inotify descriptor watching the line for closes
  int closes_ = 0;       // guarded by mutex_
  mutable std::mutex mutex_;  // guards reads and writes of the line, received_, answer_, lastQuery_
  std::string received_;
  std::string answer_ = "QIX!";
  std::chrono::steady_clock::time_point lastQuery_{};
  std::atomic<bool> answering_{true};
  int queries_ = 0;  // guarded by mutex_
  std::atomic<bool> letGo_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static std::string CompanionPath();
  std::string Link(const std::string& port) const { return comDir + "/" + port; }

  // Starts QIXCom with this test's folders.
  bool StartCompanion();
  // Records the install folder in the registry, as the installer does.
  void Install();
  // Writes the install record as given, bypassing the registry's checks.
  void WriteRawInstallRecord(const std::string& value);
  // How often the stand-in main program was started.
  int Starts() const;

  // Waits until the pad has become the active one: a rotate key reaches the window.
  bool Activate(KeyPad& pad, MainWindowStub& window);
  // The same for whichever of the pads becomes the active one; null when none does.
  KeyPad* ActivateOneOf(const std::vector<KeyPad*>& pads, MainWindowStub& window);
  // Sends bytes followed by a rotate key and gives what reached the window
  // before that rotate (expecting `count` messages). Sent again when a
  // repeated handshake swallowed them.
  std::vector<Received> PressKeys(KeyPad& pad, MainWindowStub& window, const std::string& bytes,
                                  std::size_t count);
  // Sends bytes until the stand-in has been started `starts` times.
  bool SendUntilStarted(KeyPad& pad, const std::string& bytes, int starts);

  // A simulated camera in this test's camera folder; returns its id.
  std::string AddCamera(const std::string& name, const std::string& vid = "0c45",
                        const std::string& pid = "1111", const std::string& devicePath = {},
                        bool hasName = true);
  // Sets a camera's key channel, as pressing a key on it does.
  void PressCameraKey(const std::string& id, long code);
  long CameraKey(const std::string& id) const;
  void SetPlugged(const std::string& id, bool plugged);

  TempDir root;
  std::string comDir, registryDir, installDir, simcamDir;
  pid_t companion = -1;
};

}  // namespace companiontest
