#pragma once
// Window messages between threads and processes, shaped after the system's
// SendMessage / PostMessage / FindWindow use.
//
// Every window that receives messages derives from MessageWindow and routes
// them in Dispatch. A window belongs to the thread that created it (the GUI
// thread for every form). A send from that thread is a direct call; a send from
// another thread runs on the owner thread and blocks the sender until the
// handler has returned; a send to another process goes through a Unix socket
// in the per-user runtime folder. A send to a window or process that is gone
// returns 0 at once. An exception that leaves a handler (or a Synchronize
// call) ends that handler only: the sender gets 0, and the exception's
// message is shown in an error box, as the class library's exception box
// would, from the GUI thread's event loop once the sender is answered.
#include <cstdint>
#include <functional>
#include <string>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
struct HWND__;
using HWND = HWND__*;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_USER = 0x0400;

class MessageWindow {
 public:
  // Registers the window under its class name and caption. Top-level windows
  // can be found by FindWindow, also from other processes.
  MessageWindow(const std::string& className, const std::string& caption, bool topLevel = true);
  virtual ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND Handle() const { return handle_; }
  // Changes the caption FindWindow matches. Any thread.
  void SetMessageCaption(const std::string& caption);

  // Routes one message; the default handler leaves Result 0. Runs on the
  // owner thread only.
  virtual void Dispatch(TMessage& message);

 protected:
  // Unregisters the window now: later sends return 0 and pending ones are
  // answered with 0. Derived windows call this first in their destructor so no
  // message reaches a half-destroyed object.
  void UnregisterWindow();

 private:
  HWND handle_ = nullptr;
};

// Sends a message and waits for the handler's result. A send to a window of
// another thread serves this thread's own incoming sends while it waits.
// Returns 0 when the window does not exist (or vanishes while waiting).
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// As SendMessage, giving up after timeoutMs. Returns false on time-out or when
// the window is gone; *result gets the handler's result otherwise.
bool SendMessageTimeout(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs,
                        LRESULT* result);

// Queues a message for the window's thread and returns at once. False when the
// window does not exist.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Finds a top-level window by window class and caption (null caption: any),
// in this process first, then in the other processes of this user. Null when
// there is none.
HWND FindWindow(const char* className, const char* caption);

// True while the window exists.
bool IsWindow(HWND window);

// --- The GUI thread --------------------------------------------------------

// Makes the calling thread the GUI thread: Synchronize calls run on it. When a
// Qt application object exists, its event loop also serves incoming sends.
void SetGuiThread();
bool IsGuiThread();

// Runs fn on the GUI thread and waits for it (the system's Synchronize). Runs
// fn directly on the GUI thread itself, or when there is no GUI thread.
void Synchronize(const std::function<void()>& fn);

// The one wait helper of the system: waits until done() is true, serving the
// calling thread's incoming sends, posted messages and Synchronize calls
// meanwhile. Every wait on the GUI thread (joins, sleep-polls, handshakes)
// goes through it. timeoutMs < 0 waits without limit. Returns done().
bool WaitServing(const std::function<bool()>& done, int timeoutMs = -1);

// Sleeps ms milliseconds while serving as WaitServing does.
void SleepServing(int ms);

// Runs every send, post and Synchronize call queued for the calling thread.
void ServeIncoming();

// Stops the cross-process listener and removes this process's socket. Called
// once at the end of main; later sends from other processes fail at once.
void ShutdownMessaging();
