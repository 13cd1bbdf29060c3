/*
 * Turns touch into left-button mouse input and two-finger zoom messages. TouchPointerFilter packs
 * each changed touch point into a pointer message, TranslatePointerMessage updates the contact
 * table and may rewrite that message in place, and Deliver sends the result to the widget or the
 * gesture target. The first finger down plays the mouse; while two are down its moves are held
 * back and compared for a pinch. Contacts, primary finger and gesture times are shared by all
 * filters, so InitPointerProc resets them for all windows at once.
 */
#include "ui/Pointerproc.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTouchEvent>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace {

constexpr int kStrongMove = 50;        // px from the anchor: a deliberate move
constexpr int kWeakMove = 25;          // px: a drift that can veto a gesture
constexpr int64_t kCheckPeriodMs = 50;  // one classification per period at most
constexpr int64_t kHoldOffMs = 500;     // no mouse moves this long after a gesture

struct PointerContact {
  int PointerId = -1;  // -1: free slot
  // Positions form a ring. Latest indexes the newest one and Anchor the one from which movement is
  // measured.
  int X[kContactRing];
  int Y[kContactRing];
  int Latest = 0;
  int Anchor = 0;
};

// Guards the slot table and the classification; re-entered by lookups made
// inside insertion and update.
std::recursive_mutex contactLock;
PointerContact contacts[kMaxContacts];
// The finger acting as the mouse, or -1. When it lifts, a finger still down does not take over;
// the next new contact does.
int primaryPointerId = -1;
// On while exactly two contacts are down, until they move the same way; it suppresses mouse moves.
bool twoFingerMode = false;
int64_t gestureEndTime = 0;
std::optional<int64_t> lastGestureCheckTime;
std::function<int64_t()> pointerClock;
std::map<HWND, QPointer<QWidget>> pointerWindows;

int64_t Now() {
  if (pointerClock) return pointerClock();
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

int LowWord(uint64_t v) { return static_cast<int>(v & 0xFFFF); }
int SignedLow(LPARAM v) { return static_cast<int16_t>(static_cast<uint64_t>(v) & 0xFFFF); }
int SignedHigh(LPARAM v) { return static_cast<int16_t>((static_cast<uint64_t>(v) >> 16) & 0xFFFF); }

// Each coordinate is cut to 16 bits before joining, so a negative x cannot spill into y: (-10, 20)
// gives 0x0014FFF6, which SignedLow and SignedHigh read back as -10 and 20.
LPARAM PackPoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// Contacts are tracked in screen coordinates, while mouse messages carry widget ones. An
// unregistered window or dead widget leaves the screen point unchanged.
LPARAM ClientPoint(HWND window, int x, int y) {
  auto it = pointerWindows.find(window);
  if (it != pointerWindows.end() && it->second) {
    const QPoint p = it->second->mapFromGlobal(QPoint(x, y));
    return PackPoint(p.x(), p.y());
  }
  return PackPoint(x, y);
}

MoveDirection Opposite(MoveDirection d) {
  switch (d) {
    case dirLeft: return dirRight;
    case dirRight: return dirLeft;
    case dirUp: return dirDown;
    case dirDown: return dirUp;
    default: return dirNone;
  }
}

bool Horizontal(MoveDirection d) { return d == dirLeft || d == dirRight; }

bool HandlePointerDown(HWND window, TMessage& m) {
  const int id = LowWord(m.WParam);
  const int x = SignedLow(m.LParam), y = SignedHigh(m.LParam);
  if (!AddContact(id, x, y)) return false;
  bool rewritten = false;
  if (primaryPointerId == -1) {
    primaryPointerId = id;
    m.Msg = WM_LBUTTONDOWN;
    m.WParam = MK_LBUTTON;
    m.LParam = ClientPoint(window, x, y);
    rewritten = true;
  }
  twoFingerMode = CountContacts() == 2;
  return rewritten;
}

bool HandlePointerUpdate(HWND window, TMessage& m) {
  const int id = LowWord(m.WParam);
  const int x = SignedLow(m.LParam), y = SignedHigh(m.LParam);
  if (!UpdateContact(id, x, y)) return false;
  // Checked before the mouse branch so that a pinch wins over a move. Only Msg changes; the finger
  // id and screen point stay in the parameters.
  switch (DetectTwoFingerGesture()) {
    case tfgApart: m.Msg = WM_PINCH_ZOOM_IN; return true;
    case tfgTogether: m.Msg = WM_PINCH_ZOOM_OUT; return true;
    // Two fingers going the same way are a drag: this update is dropped, later ones from the
    // primary finger move the mouse.
    case tfgSameWay: twoFingerMode = false; return false;
    case tfgNone: break;
  }
  if (twoFingerMode) return false;
  // After a pinch the remaining finger would drag at once; with a gesture ended at 2000 ms, moves
  // resume at 2500.
  if (id == primaryPointerId && Now() - gestureEndTime >= kHoldOffMs) {
    m.Msg = WM_MOUSEMOVE;
    m.WParam = MK_LBUTTON;
    m.LParam = ClientPoint(window, x, y);
    return true;
  }
  return false;
}

bool HandlePointerUp(HWND window, TMessage& m) {
  const int id = LowWord(m.WParam);
  const int x = SignedLow(m.LParam), y = SignedHigh(m.LParam);
  RemoveContact(id);
  bool rewritten = false;
  // Sent even during a two-finger gesture, because the button press already went out and needs its
  // release.
  if (id == primaryPointerId) {
    primaryPointerId = -1;
    m.Msg = WM_LBUTTONUP;
    m.WParam = 0;
    m.LParam = ClientPoint(window, x, y);
    rewritten = true;
  }
  if (CountContacts() == 2) {
    twoFingerMode = true;
  } else {
    // Leaving two-finger mode here starts the hold-off; a same-way drag has already cleared the
    // flag and does not.
    if (twoFingerMode) gestureEndTime = Now();
    twoFingerMode = false;
  }
  return rewritten;
}

}  // namespace

void InitPointerProc() {
  std::lock_guard lock(contactLock);
  for (PointerContact& c : contacts) c.PointerId = -1;
  primaryPointerId = -1;
  twoFingerMode = false;
  // Mouse moves are therefore held off for the first 500 ms as well.
  gestureEndTime = Now();
  lastGestureCheckTime.reset();
}

void DonePointerProc() {
  std::lock_guard lock(contactLock);
  pointerWindows.clear();
}

// Set the clock before InitPointerProc: times taken from different clocks cannot be compared.
void SetPointerClock(std::function<int64_t()> clock) { pointerClock = std::move(clock); }

bool IsWindows10OrLater() { return true; }

bool IsIgnoredPointerMessage(const TMessage& m) {
  return m.Msg == WM_PARENTNOTIFY || (m.Msg >= 568 && m.Msg <= 570) || m.Msg == WM_NCPOINTERUPDATE ||
         (m.Msg >= 585 && m.Msg <= 595);
}

bool TranslatePointerMessage(HWND window, TMessage& message) {
  switch (message.Msg) {
    case WM_POINTERUPDATE: return HandlePointerUpdate(window, message);
    case WM_POINTERDOWN: return HandlePointerDown(window, message);
    case WM_POINTERUP: return HandlePointerUp(window, message);
    default: return false;
  }
}

int FindContact(int pointerId) {
  std::lock_guard lock(contactLock);
  for (int i = 0; i < kMaxContacts; ++i)
    if (contacts[i].PointerId == pointerId) return i;
  return -1;
}

bool AddContact(int pointerId, int x, int y) {
  std::lock_guard lock(contactLock);
  if (FindContact(pointerId) != -1) return false;
  for (PointerContact& c : contacts) {
    if (c.PointerId != -1) continue;
    c.PointerId = pointerId;
    // A reused slot still holds the last finger's indexes; resetting both makes movement start at
    // zero.
    c.Latest = c.Anchor = 0;
    c.X[0] = x;
    c.Y[0] = y;
    return true;
  }
  return false;
}

bool UpdateContact(int pointerId, int x, int y) {
  std::lock_guard lock(contactLock);
  const int slot = FindContact(pointerId);
  if (slot == -1) return false;
  PointerContact& c = contacts[slot];
  if (c.X[c.Latest] == x && c.Y[c.Latest] == y) return false;
  c.Latest = (c.Latest + 1) % kContactRing;
  c.X[c.Latest] = x;
  c.Y[c.Latest] = y;
  return true;
}

void RemoveContact(int pointerId) {
  std::lock_guard lock(contactLock);
  const int slot = FindContact(pointerId);
  if (slot != -1) contacts[slot].PointerId = -1;
}

int CountContacts() {
  int n = 0;
  for (const PointerContact& c : contacts)
    if (c.PointerId != -1) ++n;
  return n;
}

ContactMove ClassifyContactMove(int slot) {
  std::lock_guard lock(contactLock);
  ContactMove m;
  if (slot < 0 || slot >= kMaxContacts) return m;
  const PointerContact& c = contacts[slot];
  m.AnchorX = c.X[c.Anchor];
  m.AnchorY = c.Y[c.Anchor];
  m.LatestX = c.X[c.Latest];
  m.LatestY = c.Y[c.Latest];
  const int dx = m.LatestX - m.AnchorX, dy = m.LatestY - m.AnchorY;
  const MoveDirection h = dx >= 0 ? dirRight : dirLeft;
  const MoveDirection v = dy >= 0 ? dirDown : dirUp;
  // The larger axis decides, vertical on a tie. From (100, 100) to (160, 130), dx 60 beats dy 30
  // and passes 50, so Strong is dirRight; dx 30 with dy 10 would set Weak instead.
  const MoveDirection dominant = std::abs(dy) >= std::abs(dx) ? v : h;
  if (std::abs(dx) > kStrongMove || std::abs(dy) > kStrongMove) m.Strong = dominant;
  else if (std::abs(dx) > kWeakMove || std::abs(dy) > kWeakMove) m.Weak = dominant;
  return m;
}

TwoFingerGesture ClassifyTwoFingers(const ContactMove& a, const ContactMove& b, bool mode) {
  if (a.Strong == dirNone && b.Strong == dirNone) return tfgNone;
  if (a.Strong == b.Strong) return tfgSameWay;
  MoveDirection da = a.Strong, db = b.Strong;
  if (da == dirNone || db == dirNone) {
    const ContactMove& s = da != dirNone ? a : b;
    const ContactMove& other = da != dirNone ? b : a;
    // A lone strong mover makes a pinch only in two-finger mode, and not when the other finger
    // drifts the same way. The resting finger is given the opposite direction: A moving right
    // toward a resting B on its right becomes tfgTogether.
    if (!mode || other.Weak == s.Strong) return tfgNone;
    if (da == dirNone) da = Opposite(db);
    else db = Opposite(da);
  }
  // Equal directions have returned already, so on a shared axis the two are opposed and the
  // right-hand or lower contact decides. A at x 100 going left and B at 300 going right give
  // tfgApart.
  if (Horizontal(da) == Horizontal(db)) {
    if (Horizontal(da)) {
      const bool bRight = b.AnchorX >= a.AnchorX;
      const MoveDirection rightMoves = bRight ? db : da;
      return rightMoves == dirRight ? tfgApart : tfgTogether;
    }
    const bool bLower = b.AnchorY >= a.AnchorY;
    const MoveDirection lowerMoves = bLower ? db : da;
    return lowerMoves == dirDown ? tfgApart : tfgTogether;
  }
  // Perpendicular: each contact moves away from or toward the other. B is
  // right of (below) A only when strictly so; on equal anchors A takes that side.
  const bool bRight = b.AnchorX > a.AnchorX;
  const bool bLower = b.AnchorY > a.AnchorY;
  auto away = [](bool selfRight, bool selfLower, MoveDirection d) {
    if (Horizontal(d)) return selfRight ? d == dirRight : d == dirLeft;
    return selfLower ? d == dirDown : d == dirUp;
  };
  // A at (100, 100) going left and B at (200, 200) going down both move away, giving tfgApart; one
  // away and one toward gives tfgNone.
  const bool awayA = away(!bRight, !bLower, da), awayB = away(bRight, bLower, db);
  if (awayA && awayB) return tfgApart;
  if (!awayA && !awayB) return tfgTogether;
  return tfgNone;
}

TwoFingerGesture DetectTwoFingerGesture() {
  const int64_t now = Now();
  if (!lastGestureCheckTime) lastGestureCheckTime = now;
  // A first call at 1000 ms and one at 1049 return tfgNone; the one at 1050 classifies.
  if (now - *lastGestureCheckTime < kCheckPeriodMs) return tfgNone;
  lastGestureCheckTime = now;
  std::lock_guard lock(contactLock);
  ContactMove moves[2];
  int found = 0;
  for (int slot = 0; slot < kMaxContacts && found < 2; ++slot) {
    if (contacts[slot].PointerId == -1) continue;
    moves[found] = ClassifyContactMove(slot);
    // The next strong move is measured from here.
    if (moves[found].Strong != dirNone) contacts[slot].Anchor = contacts[slot].Latest;
    ++found;
  }
  return ClassifyTwoFingers(moves[0], moves[1], twoFingerMode);
}

void RegisterPointerWindow(HWND window, QWidget* widget) { pointerWindows[window] = widget; }

void UnregisterPointerWindow(HWND window) { pointerWindows.erase(window); }

// The widget owns the filter as its parent, and its address serves as the window key, so no native
// window is needed.
TouchPointerFilter::TouchPointerFilter(QWidget* widget, HWND gestureTarget)
    : QObject(widget),
      widget_(widget),
      window_(reinterpret_cast<HWND>(widget)),
      gestureTarget_(gestureTarget) {
  // Application-wide: otherwise Qt could add its own mouse events for touches, doubling the ones
  // Deliver sends.
  QCoreApplication::setAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents, false);
  widget->setAttribute(Qt::WA_AcceptTouchEvents);
  RegisterPointerWindow(window_, widget);
  widget->installEventFilter(this);
}

TouchPointerFilter::~TouchPointerFilter() { UnregisterPointerWindow(window_); }

bool TouchPointerFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != widget_ ||
      (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd &&
       type != QEvent::TouchCancel))
    return false;
  if (type == QEvent::TouchCancel) {
    // A cancelled touch brings no releases, so each finger is lifted at its last position;
    // otherwise the table would keep it and the button would stay pressed.
    for (const auto& [id, g] : down_) {
      TMessage m{WM_POINTERUP, static_cast<WPARAM>(id), PackPoint(g.x(), g.y()), 0};
      if (TranslatePointerMessage(window_, m)) Deliver(m);
    }
    down_.clear();
    event->accept();
    return true;
  }
  auto* touch = static_cast<QTouchEvent*>(event);
  for (const QEventPoint& p : touch->points()) {
    TMessage m;
    switch (p.state()) {
      case QEventPoint::Pressed: m.Msg = WM_POINTERDOWN; break;
      case QEventPoint::Updated: m.Msg = WM_POINTERUPDATE; break;
      case QEventPoint::Released: m.Msg = WM_POINTERUP; break;
      default: continue;  // a finger that did not move
    }
    const QPoint g = p.globalPosition().toPoint();
    m.WParam = static_cast<WPARAM>(p.id()) & 0xFFFF;
    m.LParam = PackPoint(g.x(), g.y());
    if (m.Msg == WM_POINTERUP)
      down_.erase(static_cast<int>(m.WParam));
    else
      down_[static_cast<int>(m.WParam)] = g;
    if (TranslatePointerMessage(window_, m)) Deliver(m);
  }
  // An unaccepted TouchBegin would cost the widget the later updates and end of that touch.
  event->accept();
  return true;
}

void TouchPointerFilter::Deliver(const TMessage& m) {
  if (m.Msg == WM_PINCH_ZOOM_IN || m.Msg == WM_PINCH_ZOOM_OUT) {
    if (gestureTarget_) SendMessage(gestureTarget_, m.Msg, m.WParam, m.LParam);
    return;
  }
  const QPointF local(SignedLow(m.LParam), SignedHigh(m.LParam));
  const QPointF global = widget_->mapToGlobal(local);
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  // These defaults describe a drag: no button changed, left still held. A release names the left
  // button but leaves none held.
  Qt::MouseButtons buttons = Qt::LeftButton;
  if (m.Msg == WM_LBUTTONDOWN) {
    type = QEvent::MouseButtonPress;
    button = Qt::LeftButton;
  } else if (m.Msg == WM_LBUTTONUP) {
    type = QEvent::MouseButtonRelease;
    button = Qt::LeftButton;
    buttons = Qt::NoButton;
  }
  QMouseEvent mouse(type, local, global, button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget_, &mouse);
}
