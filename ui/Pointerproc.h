#pragma once
// Touch-pointer translation shared by every window: the fingers that are
// down, the first finger's pointer messages turned into left-button mouse
// messages for the same window, and two fingers moving apart or together
// turned into WM_PINCH_ZOOM_IN / WM_PINCH_ZOOM_OUT. Qt touch events are fed
// in as pointer messages by TouchPointerFilter. GUI thread.
#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <map>

#include "platform/messages/Messages.h"

class QWidget;

constexpr UINT WM_PARENTNOTIFY = 528;
constexpr UINT WM_NCPOINTERUPDATE = 577;
constexpr UINT WM_POINTERUPDATE = 581;
constexpr UINT WM_POINTERDOWN = 582;
constexpr UINT WM_POINTERUP = 583;
constexpr UINT WM_PINCH_ZOOM_OUT = WM_USER + 100;  // 1124
constexpr UINT WM_PINCH_ZOOM_IN = WM_USER + 101;   // 1125
constexpr WPARAM MK_LBUTTON = 1;

constexpr int kMaxContacts = 10;
constexpr int kContactRing = 1024;

enum MoveDirection { dirNone = -1, dirLeft = 0, dirRight = 1, dirUp = 2, dirDown = 3 };
enum TwoFingerGesture { tfgNone = 0, tfgApart = 1, tfgTogether = 2, tfgSameWay = 3 };

struct ContactMove {
  MoveDirection Strong = dirNone;
  MoveDirection Weak = dirNone;
  int AnchorX = 0, AnchorY = 0;
  int LatestX = 0, LatestY = 0;
};

// Frees every slot, forgets the primary finger and stamps the gesture end
// with the current tick. Called once at start-up before any window exists.
void InitPointerProc();
// Ends the translation at program end.
void DonePointerProc();

// Millisecond tick source of the 50 ms and 500 ms rules (tests set their own;
// null restores the steady clock).
void SetPointerClock(std::function<int64_t()> clock);

// True on every system this build runs on: touch is always translated here.
bool IsWindows10OrLater();

// Pointer notifications that carry nothing the windows use; dropped.
bool IsIgnoredPointerMessage(const TMessage& message);

// Rewrites a pointer message (581, 582, 583) in place. True: the message now
// holds a mouse or gesture message to deliver; false: consumed.
bool TranslatePointerMessage(HWND window, TMessage& message);

// Slot table operations (exposed for the gesture tests).
int FindContact(int pointerId);
bool AddContact(int pointerId, int x, int y);
bool UpdateContact(int pointerId, int x, int y);
void RemoveContact(int pointerId);
int CountContacts();
ContactMove ClassifyContactMove(int slot);
TwoFingerGesture ClassifyTwoFingers(const ContactMove& a, const ContactMove& b, bool twoFingerMode);
TwoFingerGesture DetectTwoFingerGesture();

// Client-coordinate conversion for a window handle: the widget that shows it.
void RegisterPointerWindow(HWND window, QWidget* widget);
void UnregisterPointerWindow(HWND window);

// Feeds a widget's Qt touch events through TranslatePointerMessage, with the
// widget's address as its window handle: mouse messages reach the widget as ordinary mouse events;
// gesture messages are sent to gestureTarget (null: dropped). Qt's own
// synthesis of mouse events from touch is switched off so nothing arrives
// twice.
class TouchPointerFilter : public QObject {
  Q_OBJECT
 public:
  explicit TouchPointerFilter(QWidget* widget, HWND gestureTarget = nullptr);
  ~TouchPointerFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Deliver(const TMessage& message);

  QWidget* widget_;  // borrowed: the filter is the widget's child
  HWND window_;
  // Fingers this widget put down, with their last screen position: a
  // cancelled touch sequence names no points, so these are lifted then.
  std::map<int, QPoint> down_;
  HWND gestureTarget_;
};
