#include "platform/messages/Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/messages/RemoteWindows.h"

namespace {

using Clock = std::chrono::steady_clock;

// The event that wakes a thread's Qt event loop to serve its inbox.
constexpr QEvent::Type kWakeEvent = QEvent::User;

struct Inbox;

// One queued piece of work for an owner thread: a send, a post or a
// Synchronize call.
struct Call {
  enum Kind { kSend, kPost, kSync } kind = kSend;
  std::uint32_t windowId = 0;
  TMessage message;
  std::function<void()> fn;
  std::atomic<bool> done{false};
  std::shared_ptr<Inbox> waiter;  // the sender's inbox, woken on completion
};

// Per-thread queue of incoming calls. The condition variable also wakes a
// thread that waits for its own outgoing send to complete.
struct Inbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Call>> queue;
  // Lives on the owner thread when it runs a Qt loop; owned by the Qt
  // application, which frees it at shut-down. Guarded by mutex: the pump
  // clears it under the mutex as it goes.
  QObject* pump = nullptr;
  std::atomic<bool> wakePosted{false};

  void Wake() {
    {
      std::lock_guard lock(mutex);
    }
    cv.notify_all();
  }
};

thread_local std::shared_ptr<Inbox> tInbox;

std::shared_ptr<Inbox> CurrentInbox() {
  if (!tInbox) tInbox = std::make_shared<Inbox>();
  return tInbox;
}

struct WindowRecord {
  MessageWindow* window = nullptr;  // borrowed: the window unregisters itself
  std::string className;
  std::string caption;
  bool topLevel = true;
  std::shared_ptr<Inbox> owner;
};

std::mutex gWindowsMutex;
std::map<std::uint32_t, WindowRecord> gWindows;
std::uint32_t gNextWindowId = 1;

std::mutex gGuiMutex;
std::shared_ptr<Inbox> gGuiInbox;
std::atomic<std::thread::id> gGuiThread{};

constexpr std::uintptr_t kIdBits = 32;

std::uint32_t LocalId(HWND hwnd) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  if ((v >> kIdBits) != static_cast<std::uintptr_t>(getpid())) return 0;
  return static_cast<std::uint32_t>(v & 0xffffffffu);
}

pid_t PidOf(HWND hwnd) {
  return static_cast<pid_t>(reinterpret_cast<std::uintptr_t>(hwnd) >> kIdBits);
}

void CompleteCall(const std::shared_ptr<Call>& call, LRESULT result) {
  call->message.Result = result;
  call->done.store(true);
  if (call->waiter) call->waiter->Wake();
}

// Shows what a handler raised as the class library's exception box does: an
// error box with the message under the application's title (empty for an
// exception that carries none). The box comes from the GUI thread's event
// loop once the handler's caller has been answered, so no sender (a camera
// thread, another program) waits on it.
void ShowHandlerFailure(const std::string& text) {
  std::fprintf(stderr, "message handler failed: %s\n", text.c_str());
  QCoreApplication* application = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(application)) return;  // no screen to show it on
  QMetaObject::invokeMethod(
      application,
      [text] {
        platform::MessageBox(nullptr, text, QApplication::applicationDisplayName().toStdString(),
                             platform::MB_OK | platform::MB_ICONERROR);
      },
      Qt::QueuedConnection);
}

// Runs a handler; an exception ends the handler, never the sender's thread
// or a Qt event handler further up, and is shown.
void Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowHandlerFailure(e.what());
  } catch (...) {
    ShowHandlerFailure(std::string());
  }
}

MessageWindow* WindowOf(std::uint32_t id) {
  std::lock_guard lock(gWindowsMutex);
  auto it = gWindows.find(id);
  return it == gWindows.end() ? nullptr : it->second.window;
}

// Runs one call on the owner thread.
void RunCall(const std::shared_ptr<Call>& call) {
  LRESULT result = 0;
  if (call->kind == Call::kSync) {
    Guarded(call->fn);
  } else if (MessageWindow* window = WindowOf(call->windowId)) {
    TMessage m = call->message;
    Guarded([&] { window->Dispatch(m); });
    result = m.Result;
  }
  CompleteCall(call, result);
}

void DrainInbox(const std::shared_ptr<Inbox>& inbox) {
  inbox->wakePosted.store(false);
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::lock_guard lock(inbox->mutex);
      if (inbox->queue.empty()) return;
      call = inbox->queue.front();
      inbox->queue.pop_front();
    }
    RunCall(call);
  }
}

void Enqueue(const std::shared_ptr<Inbox>& owner, const std::shared_ptr<Call>& call) {
  {
    std::lock_guard lock(owner->mutex);
    owner->queue.push_back(call);
    // A thread sitting in its Qt event loop is woken through the loop. Posted
    // under the lock, so the pump cannot be freed meanwhile; posting only
    // queues an event and never calls back into us. The event carries nothing
    // the pump reads: the hand-over inside Qt's queue is one the race
    // detector cannot see.
    if (owner->pump && !owner->wakePosted.exchange(true))
      QCoreApplication::postEvent(owner->pump, new QEvent(kWakeEvent));
  }
  owner->cv.notify_all();
}

// Waits for an outgoing call while serving this thread's own inbox.
bool WaitForCall(const std::shared_ptr<Call>& call, int timeoutMs) {
  return WaitServing([&] { return call->done.load(); }, timeoutMs);
}

std::shared_ptr<Inbox> OwnerOf(std::uint32_t id) {
  std::lock_guard lock(gWindowsMutex);
  auto it = gWindows.find(id);
  return it == gWindows.end() ? nullptr : it->second.owner;
}

bool LocalSend(std::uint32_t id, UINT msg, WPARAM w, LPARAM l, int timeoutMs, LRESULT* result) {
  auto owner = OwnerOf(id);
  if (!owner) return false;
  if (owner == tInbox) {
    MessageWindow* window = WindowOf(id);
    if (!window) return false;
    TMessage m{msg, w, l, 0};
    Guarded([&] { window->Dispatch(m); });
    if (result) *result = m.Result;
    return true;
  }
  auto call = std::make_shared<Call>();
  call->kind = Call::kSend;
  call->windowId = id;
  call->message = TMessage{msg, w, l, 0};
  call->waiter = CurrentInbox();
  Enqueue(owner, call);
  if (!WaitForCall(call, timeoutMs)) return false;
  if (result) *result = call->message.Result;
  return true;
}

}  // namespace

// --- windows ----------------------------------------------------------------

MessageWindow::MessageWindow(const std::string& className, const std::string& caption,
                             bool topLevel) {
  WindowRecord rec;
  rec.window = this;
  rec.className = className;
  rec.caption = caption;
  rec.topLevel = topLevel;
  rec.owner = CurrentInbox();
  std::uint32_t id;
  {
    std::lock_guard lock(gWindowsMutex);
    id = gNextWindowId++;
    gWindows.emplace(id, std::move(rec));
  }
  handle_ = reinterpret_cast<HWND>((static_cast<std::uintptr_t>(getpid()) << kIdBits) | id);
  if (topLevel) platform::StartRemoteListener();
}

MessageWindow::~MessageWindow() { UnregisterWindow(); }

void MessageWindow::UnregisterWindow() {
  std::uint32_t id = LocalId(handle_);
  std::shared_ptr<Inbox> owner;
  {
    std::lock_guard lock(gWindowsMutex);
    auto it = gWindows.find(id);
    if (it == gWindows.end()) return;
    owner = it->second.owner;
    gWindows.erase(it);
  }
  // Senders still waiting for this window get 0 now rather than never.
  std::deque<std::shared_ptr<Call>> orphans;
  {
    std::lock_guard lock(owner->mutex);
    for (auto it = owner->queue.begin(); it != owner->queue.end();) {
      if ((*it)->kind != Call::kSync && (*it)->windowId == id) {
        orphans.push_back(*it);
        it = owner->queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : orphans) CompleteCall(c, 0);
}

void MessageWindow::SetMessageCaption(const std::string& caption) {
  std::lock_guard lock(gWindowsMutex);
  auto it = gWindows.find(LocalId(handle_));
  if (it != gWindows.end()) it->second.caption = caption;
}

void MessageWindow::Dispatch(TMessage& message) { message.Result = 0; }

// --- sending ------------------------------------------------------------------

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  SendMessageTimeout(window, msg, wParam, lParam, -1, &result);
  return result;
}

bool SendMessageTimeout(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs,
                        LRESULT* result) {
  if (result) *result = 0;
  if (!window) return false;
  if (PidOf(window) == getpid()) {
    return LocalSend(LocalId(window), msg, wParam, lParam, timeoutMs, result);
  }
  return platform::RemoteSend(PidOf(window),
                              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)),
                              msg, wParam, lParam, false, timeoutMs, result);
}

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!window) return false;
  if (PidOf(window) != getpid()) {
    return platform::RemoteSend(PidOf(window),
                                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)),
                                msg, wParam, lParam, true, 2000, nullptr);
  }
  std::uint32_t id = LocalId(window);
  auto owner = OwnerOf(id);
  if (!owner) return false;
  auto call = std::make_shared<Call>();
  call->kind = Call::kPost;
  call->windowId = id;
  call->message = TMessage{msg, wParam, lParam, 0};
  Enqueue(owner, call);
  return true;
}

bool IsWindow(HWND window) {
  if (!window) return false;
  if (PidOf(window) != getpid())
    return platform::RemoteWindowExists(
        PidOf(window), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)));
  std::lock_guard lock(gWindowsMutex);
  return gWindows.count(LocalId(window)) != 0;
}

HWND platform::FindLocalWindow(const char* className, const char* caption) {
  std::lock_guard lock(gWindowsMutex);
  for (auto& [id, rec] : gWindows) {
    if (!rec.topLevel) continue;
    if (className && rec.className != className) continue;
    if (caption && rec.caption != caption) continue;
    return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(getpid()) << kIdBits) | id);
  }
  return nullptr;
}

HWND FindWindow(const char* className, const char* caption) {
  if (HWND local = platform::FindLocalWindow(className, caption)) return local;
  std::uint32_t id = 0;
  pid_t pid = platform::RemoteFind(className, caption, &id);
  if (pid <= 0) return nullptr;
  return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(pid) << kIdBits) | id);
}

// --- GUI thread and waiting -----------------------------------------------------

namespace {

// Wakes the GUI thread's inbox through the Qt event loop. A child of the Qt
// application, so it goes when the application does; from then on the GUI
// thread is served by its waits alone. Wakes still queued for it go with it.
class InboxPump : public QObject {
 public:
  InboxPump(std::shared_ptr<Inbox> inbox, QObject* application)
      : QObject(application), inbox_(std::move(inbox)) {}
  ~InboxPump() override {
    std::lock_guard lock(inbox_->mutex);
    if (inbox_->pump == this) inbox_->pump = nullptr;
    inbox_->wakePosted.store(false);
  }

 protected:
  // The wake is the only event of ours the pump receives.
  void customEvent(QEvent*) override { DrainInbox(inbox_); }

 private:
  std::shared_ptr<Inbox> inbox_;
};

}  // namespace

void SetGuiThread() {
  auto inbox = CurrentInbox();
  QCoreApplication* application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread()) {
    std::lock_guard lock(inbox->mutex);
    if (!inbox->pump) inbox->pump = new InboxPump(inbox, application);
  }
  std::lock_guard lock(gGuiMutex);
  gGuiInbox = inbox;
  gGuiThread.store(std::this_thread::get_id());
}

bool IsGuiThread() { return gGuiThread.load() == std::this_thread::get_id(); }

void Synchronize(const std::function<void()>& fn) {
  std::shared_ptr<Inbox> gui;
  {
    std::lock_guard lock(gGuiMutex);
    gui = gGuiInbox;
  }
  if (!gui || gui == tInbox) {
    fn();
    return;
  }
  auto call = std::make_shared<Call>();
  call->kind = Call::kSync;
  call->fn = fn;
  call->waiter = CurrentInbox();
  Enqueue(gui, call);
  WaitForCall(call, -1);
}

bool WaitServing(const std::function<bool()>& done, int timeoutMs) {
  auto inbox = CurrentInbox();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    DrainInbox(inbox);
    if (done()) return true;
    auto now = Clock::now();
    if (timeoutMs >= 0 && now >= deadline) return done();
    // Short slices: the condition may turn true without anyone notifying us
    // (a thread ending, a flag set by a worker).
    auto slice = std::chrono::milliseconds(2);
    if (timeoutMs >= 0 && deadline - now < slice)
      slice = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::unique_lock lock(inbox->mutex);
    if (inbox->queue.empty()) inbox->cv.wait_for(lock, slice);
  }
}

void SleepServing(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  WaitServing([&] { return Clock::now() >= until; }, ms);
}

void ServeIncoming() { DrainInbox(CurrentInbox()); }

void ShutdownMessaging() { platform::StopRemoteListener(); }
