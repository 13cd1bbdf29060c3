/*
 * Runs the real companion program in private folders and plays its surroundings: key pads on
 * pseudo-terminals, a recording main window and simulated cameras. SetUp creates the folders and
 * exports them as environment variables, which the program inherits, so StartCompanion has to come
 * after it. Each pad has a thread that answers queries, while the test reads and writes the same
 * line under the pad's mutex. Keys go out through Send, and the CompanionTest helpers poll the
 * window's messages or the count of starts to tell whether a press arrived or must be repeated.
 */
#include "CompanionHarness.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/capture/SimCamStore.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace companiontest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A pad stays quiet this long after a query, so its keys never land in a handshake.
constexpr auto kQuietAfterQuery = std::chrono::milliseconds(300);
// How long one try of a key press may take to show at the window.
constexpr int kPressWaitMs = 2000;
// Together with kPressWaitMs this allows 6 x 2 s = 12 s of waiting for results, on top of the
// quiet time each Send waits for.
constexpr int kPressTries = 6;

// --- MainWindowStub -----------------------------------------------------------

void MainWindowStub::Dispatch(TMessage& m) {
  std::lock_guard lock(mutex_);
  got_.push_back({m.Msg, m.WParam, m.LParam});
}

// Gives a copy taken under the lock, so a caller can go through it while Dispatch adds more.
std::vector<Received> MainWindowStub::Messages() const {
  std::lock_guard lock(mutex_);
  return got_;
}

void MainWindowStub::Clear() {
  std::lock_guard lock(mutex_);
  got_.clear();
}

// --- KeyPad -------------------------------------------------------------------------

KeyPad::KeyPad(const std::string& link) {
  EXPECT_TRUE(pty_.ok());
  EXPECT_TRUE(pty_.LinkAs(link));
  // Closes reads until nothing is left, so the descriptor must not block on an empty queue.
  closeWatch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(closeWatch_, 0);
  EXPECT_GE(inotify_add_watch(closeWatch_, pty_.slavePath().c_str(),
                              IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
            0);
  // Started last, because Run uses the terminal at once.
  thread_ = std::thread([this] { Run(); });
}

// Run looks at stop_ after at most one 10 ms poll. Joining comes first so that the thread no
// longer uses the terminal when the members are destroyed.
KeyPad::~KeyPad() {
  stop_ = true;
  thread_.join();
  if (closeWatch_ >= 0) close(closeWatch_);
}

// Adds the closes queued since the last call to a running total. One read may return several
// events, each a header plus len name bytes: two events without names fill 32 bytes and are
// visited at offsets 0 and 16.
int KeyPad::Closes() {
  std::lock_guard lock(mutex_);
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(closeWatch_, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) ++closes_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  return closes_;
}

void KeyPad::SetAnswer(const std::string& answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

std::string KeyPad::Received() {
  std::lock_guard lock(mutex_);
  TakeInput();
  return received_;
}

int KeyPad::Queries() {
  std::lock_guard lock(mutex_);
  TakeInput();
  return queries_;
}

// Counts queries over everything received so far, not over the new data alone, so a query split
// into "QI" and "X?" by two reads is still found. With queries_ at 1 and a total of 3, two answers
// are written. Queries that come while answering is off are counted too and get no answer later.
void KeyPad::TakeInput() {
  // A read that finds nothing has first waited for the kernel to pass on
  // what the program wrote before it.
  const std::string data = pty_.ReadAvailable();
  if (data.empty()) return;
  received_ += data;
  int total = 0;
  for (std::size_t at = received_.find("QIX?"); at != std::string::npos;
       at = received_.find("QIX?", at + 4))
    ++total;
  for (int n = queries_; n < total; ++n) {
    if (answering_) pty_.Write(answer_);
  }
  if (total > queries_) lastQuery_ = Clock::now();
  queries_ = total;
}

// The mutex is not held during the poll, so the test's own calls get in between. If one of them
// has already taken the input, TakeInput finds nothing and returns.
void KeyPad::Run() {
  while (!stop_) {
    if (!pty_.HeldExclusive()) letGo_ = true;
    pollfd pfd{pty_.masterFd(), POLLIN, 0};
    if (poll(&pfd, 1, 10) <= 0) continue;
    std::lock_guard lock(mutex_);
    TakeInput();
  }
}

// The check and the write share one lock, so the pad's thread cannot take in a query between them.
// If no quiet moment comes within kLongWaitMs, nothing is sent and the caller is not told.
void KeyPad::Send(const std::string& bytes) {
  WaitServing(
      [&] {
        std::lock_guard lock(mutex_);
        if (Clock::now() - lastQuery_ < kQuietAfterQuery) return false;
        pty_.Write(bytes);
        return true;
      },
      kLongWaitMs);
}

// --- CompanionTest ------------------------------------------------------------------

std::string CompanionTest::CompanionPath() { return std::string(ORBIVUE_BIN_DIR) + "/QIXCom"; }

// installDir gets no variable of its own: the companion can learn it only from the install record,
// which a test writes with Install or WriteRawInstallRecord.
void CompanionTest::SetUp() {
  comDir = root.file("com");
  registryDir = root.file("registry");
  installDir = root.file("install");
  simcamDir = root.file("simcam");
  for (const auto& d : {comDir, registryDir, installDir, simcamDir}) fs::create_directories(d);
  setenv("ORBIVUE_COM_DIR", comDir.c_str(), 1);
  setenv("ORBIVUE_REGISTRY_DIR", registryDir.c_str(), 1);
  setenv("ORBIVUE_SIMCAM_DIR", simcamDir.c_str(), 1);
  fs::copy_file(std::string(ORBIVUE_BIN_DIR) + "/mirl_standin", installDir + "/MIRL.exe");
}

// Waits for the killed program so that it no longer uses the folders when the fixture's TempDir is
// destroyed.
void CompanionTest::TearDown() {
  if (companion > 0) {
    kill(companion, SIGKILL);
    int status = 0;
    waitpid(companion, &status, 0);
    companion = -1;
  }
  unsetenv("ORBIVUE_COM_DIR");
  unsetenv("ORBIVUE_REGISTRY_DIR");
  unsetenv("ORBIVUE_SIMCAM_DIR");
}

// True means only that the process was created, not that it already watches pads or cameras; tests
// have to wait for an effect.
bool CompanionTest::StartCompanion() {
  const std::string path = CompanionPath();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  companion = pid;
  return true;
}

void CompanionTest::Install() {
  ASSERT_EQ(platform::RegistrySetString(platform::RegistryHive::LocalMachine,
                                        "software\\VARADAVODE", "path", installDir),
            platform::kRegistryOk);
}

void CompanionTest::WriteRawInstallRecord(const std::string& value) {
  // Truncating drops every other value of this hive, so the file holds just this record.
  std::ofstream(registryDir + "/HKLM.ini", std::ios::binary | std::ios::trunc)
      << "[Software\\VARADAVODE]\npath=" << value << "\n";
}

// One line in the file stands for one start. Before the first start the file is missing, the first
// getline fails and the result is 0.
int CompanionTest::Starts() const {
  std::ifstream in(installDir + "/MIRL.started");
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

bool CompanionTest::Activate(KeyPad& pad, MainWindowStub& window) {
  return ActivateOneOf({&pad}, window) == &pad;
}

KeyPad* CompanionTest::ActivateOneOf(const std::vector<KeyPad*>& pads, MainWindowStub& window) {
  const auto until = Clock::now() + std::chrono::milliseconds(kLongWaitMs);
  std::size_t next = 0;
  while (Clock::now() < until) {
    // A held line may only be in a handshake; the pads take turns at being tried.
    KeyPad* held = nullptr;
    auto someHeld = [&] {
      for (std::size_t i = 0; i < pads.size(); ++i) {
        KeyPad* pad = pads[(next + i) % pads.size()];
        if (pad->Held()) {
          held = pad;
          // The search resumes behind the pad just chosen: with three pads and next at 0, choosing
          // pad 1 sets next to 2, so the following round looks at pads 2, 0 and 1.
          next = (next + i + 1) % pads.size();
          return true;
        }
      }
      return false;
    };
    if (!WaitServing(someHeld, kLongWaitMs)) return nullptr;
    // Cleared before the press, so that a rotate left from an earlier try cannot pass for this
    // one.
    window.Clear();
    held->Send("KEY4");
    auto rotated = [&] {
      auto got = window.Messages();
      return !got.empty() && got.back().msg == kRotate;
    };
    if (WaitServing(rotated, kPressWaitMs)) {
      window.Clear();
      return held;
    }
  }
  return nullptr;
}

// The added KEY4 is an end mark: with its rotate last in the list, the messages before it are
// complete. For a count of 2 the wait needs 3 messages, and the rotate is then removed. If every
// try fails, the last list seen is returned as it is, for the caller's check to show.
std::vector<Received> CompanionTest::PressKeys(KeyPad& pad, MainWindowStub& window,
                                               const std::string& bytes, std::size_t count) {
  std::vector<Received> got;
  for (int attempt = 0; attempt < kPressTries; ++attempt) {
    window.Clear();
    const int asked = pad.Queries();
    pad.Send(bytes + "KEY4");
    const bool done = WaitServing(
        [&] {
          got = window.Messages();
          return got.size() >= count + 1 && got.back().msg == kRotate;
        },
        kPressWaitMs);
    if (done) {
      got.pop_back();
      window.Clear();
      return got;
    }
    // Only a repeated handshake that came meanwhile excuses a lost press.
    if (pad.Queries() == asked) break;
  }
  return got;
}

// `starts` is the total since the test began, not the number of new ones. As in PressKeys, a press
// is repeated only if a query came after it was prepared; otherwise its loss is a failure.
bool CompanionTest::SendUntilStarted(KeyPad& pad, const std::string& bytes, int starts) {
  for (int attempt = 0; attempt < kPressTries; ++attempt) {
    const int asked = pad.Queries();
    pad.Send(bytes);
    if (WaitServing([&] { return Starts() >= starts; }, kPressWaitMs)) return true;
    if (pad.Queries() == asked) return false;
  }
  return false;
}

namespace sim = platform::capture::sim;
// The simulated cameras report a pressed key as the value of this control; the tests read 0 as a
// key already taken.
constexpr int kKeyChannel = static_cast<int>(platform::capture::ControlId::BacklightCompensation);

std::string CompanionTest::AddCamera(const std::string& name, const std::string& vid,
                                     const std::string& pid, const std::string& devicePath,
                                     bool hasName) {
  sim::SimCameraDesc desc = sim::DefaultDocumentCamera();
  desc.friendlyName = name;
  desc.hasFriendlyName = hasName;
  desc.vid = vid;
  desc.pid = pid;
  desc.devicePath = devicePath;
  std::string id = sim::CreateSimCamera(simcamDir, std::move(desc));
  // EXPECT and not ASSERT, because gtest's fatal checks return without a value and this method
  // returns the id.
  EXPECT_FALSE(id.empty());
  return id;
}

void CompanionTest::PressCameraKey(const std::string& id, long code) {
  ASSERT_TRUE(sim::UpdateSimState(simcamDir + "/" + id,
                                  [&](sim::SimCameraState& s) { s.values[kKeyChannel] = code; }));
}

// A failed read marks the test as failed and still returns whatever a fresh SimCameraState holds.
long CompanionTest::CameraKey(const std::string& id) const {
  sim::SimCameraState s;
  EXPECT_TRUE(sim::ReadSimState(simcamDir + "/" + id, s));
  return s.values[kKeyChannel];
}

// Changes the flag alone; the camera's entry and its key value stay in the folder.
void CompanionTest::SetPlugged(const std::string& id, bool plugged) {
  ASSERT_TRUE(sim::UpdateSimState(simcamDir + "/" + id,
                                  [&](sim::SimCameraState& s) { s.plugged = plugged; }));
}

}  // namespace companiontest
