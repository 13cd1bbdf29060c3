/*
 * Checks how touch input becomes left-button mouse messages for one finger and zoom messages for
 * two. Raw messages pass through Send into the translator, whose contact table and timestamps
 * persist between calls, so the order of messages and the steps of the hand-moved clock decide
 * each result. The two-finger decision is also tested alone with a table of moves. The last test
 * sends real Qt touch events through the filter and compares what the widget and the gesture
 * target receive.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>

#include <vector>

#include "ui/Pointerproc.h"

namespace {

// Packs x into the low 16 bits and y into the high 16. Each goes through uint16_t first, so that a
// negative value cannot spread its sign bits over the other half: (120, -5) gives 0xFFFB0078.
LPARAM Point(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// The pointer table with a clock the test moves by hand.
class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before the initialisation, which takes its timestamp from it.
    SetPointerClock([this] { return now; });
    InitPointerProc();
    now += 1000;  // past the hold-off stamped at initialisation
  }
  void TearDown() override {
    InitPointerProc();
    // The clock lambda captures this fixture, so it has to be removed before the fixture is
    // destroyed. The table is reset first, while that clock can still be read.
    SetPointerClock(nullptr);
  }

  // One pointer message for an unregistered window (client = screen).
  TMessage Send(UINT msg, int id, int x, int y, bool* translated = nullptr) {
    TMessage m{msg, static_cast<WPARAM>(id), Point(x, y), 0};
    const bool t = TranslatePointerMessage(window, m);
    if (translated) *translated = t;
    // The message is rewritten in place when it is translated. A dropped one is set to 0 here, so
    // tests can compare Msg alone.
    if (!t) m.Msg = 0;
    return m;
  }

  // Stands still unless a test advances it, so messages sent without a step between them carry the
  // same time in milliseconds.
  int64_t now = 0;
  HWND window = reinterpret_cast<HWND>(0x1234);
};

TEST_F(PointerTest, OneFingerBecomesLeftButtonMouseMessages) {
  TMessage down = Send(WM_POINTERDOWN, 7, 120, -5);
  EXPECT_EQ(down.Msg, WM_LBUTTONDOWN);
  EXPECT_EQ(down.WParam, MK_LBUTTON);
  EXPECT_EQ(down.LParam, Point(120, -5));  // signed 16-bit words, negative y kept
  now += 10;
  TMessage move = Send(WM_POINTERUPDATE, 7, 130, 10);
  EXPECT_EQ(move.Msg, WM_MOUSEMOVE);
  EXPECT_EQ(move.WParam, MK_LBUTTON);
  EXPECT_EQ(move.LParam, Point(130, 10));
  EXPECT_EQ(Send(WM_POINTERUPDATE, 7, 130, 10).Msg, 0u);  // repeated position dropped
  TMessage up = Send(WM_POINTERUP, 7, 131, 11);
  EXPECT_EQ(up.Msg, WM_LBUTTONUP);
  // MK_LBUTTON is gone here because the key state describes the buttons after the release.
  EXPECT_EQ(up.WParam, 0u);
  EXPECT_EQ(up.LParam, Point(131, 11));
  EXPECT_EQ(CountContacts(), 0);
}

TEST_F(PointerTest, SpreadAndPinchBecomeZoomMessages) {
  Send(WM_POINTERDOWN, 1, 300, 500);
  Send(WM_POINTERDOWN, 2, 700, 500);
  // The first classification of the run only records the time.
  EXPECT_EQ(Send(WM_POINTERUPDATE, 1, 299, 500).Msg, 0u);
  struct Step { int id, x; int64_t after; UINT expected; const char* what; };
  // The x values are absolute: finger 1 goes from 299 to 239, 179 and 149, then back to 240, while
  // finger 2 started at 700. Moving left is therefore outwards for finger 1 and moving right is
  // inwards. An expected 0 means the message was dropped.
  const Step steps[] = {
      {1, 239, 60, WM_PINCH_ZOOM_IN, "60 px outwards"},
      {2, 760, 10, 0, "the other finger within the same 50 ms"},
      {1, 179, 60, WM_PINCH_ZOOM_IN, "another 60 px"},
      {1, 149, 60, 0, "30 px is a weak move"},
      {1, 240, 60, WM_PINCH_ZOOM_OUT, "moving back toward the other"},
  };
  for (const Step& s : steps) {
    // The clock moves before the send, so after is the wait since the previous step. The second
    // step waits only 10 ms and is dropped although it covers 60 px.
    now += s.after;
    EXPECT_EQ(Send(WM_POINTERUPDATE, s.id, s.x, 500).Msg, s.expected) << s.what;
  }
}

TEST_F(PointerTest, AfterAGestureMovesWaitForTheHoldOff) {
  Send(WM_POINTERDOWN, 1, 300, 500);
  Send(WM_POINTERDOWN, 2, 700, 500);
  Send(WM_POINTERUPDATE, 1, 299, 500);
  // Puts the next move outside the 50 ms spacing counted from the first classification; 299 to 230
  // is then a strong move of 69 px.
  now += 60;
  EXPECT_EQ(Send(WM_POINTERUPDATE, 1, 230, 500).Msg, WM_PINCH_ZOOM_IN);
  EXPECT_EQ(Send(WM_POINTERUP, 2, 700, 500).Msg, 0u);  // not the primary finger
  // One finger is left, but only 100 ms have passed since the zoom, so its move is swallowed.
  // After 450 more, 550 ms in all, the same finger moves the mouse again.
  now += 100;
  EXPECT_EQ(Send(WM_POINTERUPDATE, 1, 231, 500).Msg, 0u);
  now += 450;
  EXPECT_EQ(Send(WM_POINTERUPDATE, 1, 232, 500).Msg, WM_MOUSEMOVE);
}

TEST(PointerGestures, TwoFingerDecisionTable) {
  // Builds a finger's state directly, so the table needs neither messages nor a clock. Strong and
  // Weak are the directions of a large and a small move, and the anchor says where the finger is
  // relative to the other.
  auto mv = [](MoveDirection strong, MoveDirection weak, int ax, int ay) {
    ContactMove m;
    m.Strong = strong;
    m.Weak = weak;
    m.AnchorX = ax;
    m.AnchorY = ay;
    return m;
  };
  // mode is the two-finger mode. Without it, one moving finger beside a still one gives tfgNone,
  // as in the third case.
  struct Case { const char* what; ContactMove a, b; bool mode; TwoFingerGesture expected; };
  // A direction is judged by the side its finger is on, with y growing downwards. With A at x 0
  // and B at x 400, B moving left comes closer, so the answer is tfgTogether. With A at y 100
  // moving left and B at y 500 moving up, A leaves while B approaches, so the answer is tfgNone.
  const Case cases[] = {
      {"no strong move", mv(dirNone, dirLeft, 0, 0), mv(dirNone, dirNone, 9, 0), true, tfgNone},
      {"same way", mv(dirLeft, dirNone, 0, 0), mv(dirLeft, dirNone, 9, 0), true, tfgSameWay},
      {"one moving, not two-finger mode", mv(dirLeft, dirNone, 0, 0), mv(dirNone, dirNone, 9, 0),
       false, tfgNone},
      {"still finger drifted the same way", mv(dirRight, dirNone, 0, 0),
       mv(dirNone, dirRight, 400, 0), true, tfgNone},
      {"one moving toward the still one", mv(dirNone, dirNone, 0, 0), mv(dirLeft, dirNone, 400, 0),
       true, tfgTogether},
      {"equal x, A left B right", mv(dirLeft, dirNone, 5, 0), mv(dirRight, dirNone, 5, 9), true,
       tfgApart},
      {"equal x, A right B left", mv(dirRight, dirNone, 5, 0), mv(dirLeft, dirNone, 5, 9), true,
       tfgTogether},
      {"vertical apart", mv(dirUp, dirNone, 0, 0), mv(dirDown, dirNone, 0, 300), true, tfgApart},
      {"left moves left, above-right moves up", mv(dirLeft, dirNone, 0, 500),
       mv(dirUp, dirNone, 300, 100), true, tfgApart},
      {"left moves left, below-right moves up", mv(dirLeft, dirNone, 0, 100),
       mv(dirUp, dirNone, 300, 500), true, tfgNone},
      // On equal anchors B is not right of (below) A, so A holds that side.
      {"equal x, A below moves right, B moves up", mv(dirRight, dirNone, 5, 100),
       mv(dirUp, dirNone, 5, 0), true, tfgApart},
      {"equal x, A above moves down, B moves left", mv(dirDown, dirNone, 5, 0),
       mv(dirLeft, dirNone, 5, 100), true, tfgNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyTwoFingers(c.a, c.b, c.mode), c.expected) << c.what;
}

TEST_F(PointerTest, EleventhFingerAndUnknownMessagesAreDropped) {
  // Fills the table with ten contacts, so the next finger finds no room.
  for (int id = 1; id <= 10; ++id) Send(WM_POINTERDOWN, id, id * 10, 0);
  // Starts as true so that the false checked below must have come from Send.
  bool translated = true;
  Send(WM_POINTERDOWN, 11, 500, 0, &translated);
  EXPECT_FALSE(translated);
  EXPECT_EQ(CountContacts(), 10);
  EXPECT_EQ(FindContact(11), -1);
  // Finger 3 is already in the table, so this is refused as a repeat and does not move the stored
  // contact count.
  Send(WM_POINTERDOWN, 3, 1, 1, &translated);  // a down for a finger already down
  EXPECT_FALSE(translated);

  for (UINT msg : {528u, 568u, 569u, 570u, 577u, 585u, 590u, 595u})
    EXPECT_TRUE(IsIgnoredPointerMessage(TMessage{msg, 0, 0, 0})) << msg;
  for (UINT msg : {578u, 579u, 581u, 584u, 596u, 513u})
    EXPECT_FALSE(IsIgnoredPointerMessage(TMessage{msg, 0, 0, 0})) << msg;
  // A message outside the ignored set is not thereby translated: the two checks are separate, and
  // 584 fails both.
  TMessage other{584, 1, 0, 0};
  EXPECT_FALSE(TranslatePointerMessage(window, other));
}

// A widget that records the mouse events it gets.
class MouseRecorder : public QWidget {
 public:
  struct Event { QEvent::Type type; QPoint pos; Qt::MouseButtons buttons; };
  std::vector<Event> events;

 protected:
  void mousePressEvent(QMouseEvent* e) override { Record(e); }
  void mouseMoveEvent(QMouseEvent* e) override { Record(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Record(e); }

 private:
  // Stores the position local to the widget, so the tests can compare it with the local point they
  // touched.
  void Record(QMouseEvent* e) { events.push_back({e->type(), e->position().toPoint(), e->buttons()}); }
};

class GestureReceiver : public MessageWindow {
 public:
  GestureReceiver() : MessageWindow("GestureReceiver", "gestures", false) {}
  // Unregisters in the derived destructor, while seen still exists for Dispatch to write to.
  ~GestureReceiver() override { UnregisterWindow(); }
  void Dispatch(TMessage& m) override { seen.push_back(m.Msg); }
  std::vector<UINT> seen;
};

TEST_F(PointerTest, QtTouchReachesTheWidgetAsMouseAndGesturesGoToTheTarget) {
  MouseRecorder widget;
  widget.setGeometry(100, 50, 800, 600);
  GestureReceiver receiver;
  new TouchPointerFilter(&widget, receiver.Handle());
  // If this stayed on, Qt could make its own mouse events from the same touches and the counts
  // below would be wrong.
  EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents));

  QPointingDevice device("touch", 77, QInputDevice::DeviceType::TouchScreen,
                         QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position,
                         10, 0);
  auto touch = [&](QEvent::Type type, const QList<QEventPoint>& points) {
    QTouchEvent e(type, &device, Qt::NoModifier, points);
    QCoreApplication::sendEvent(&widget, &e);
  };
  const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
  auto at = [&](int id, QEventPoint::State s, int x, int y) {
    // Gives each point both its local and its global position, the latter offset by the widget's
    // origin. The local values expected below show that the filter's screen coordinates are mapped
    // back.
    return QEventPoint(id, s, QPointF(x, y), QPointF(origin + QPoint(x, y)));
  };
  touch(QEvent::TouchBegin, {at(1, QEventPoint::Pressed, 10, 20)});
  now += 10;
  touch(QEvent::TouchUpdate, {at(1, QEventPoint::Updated, 15, 25)});
  touch(QEvent::TouchEnd, {at(1, QEventPoint::Released, 15, 25)});
  ASSERT_EQ(widget.events.size(), 3u);
  EXPECT_EQ(widget.events[0].type, QEvent::MouseButtonPress);
  EXPECT_EQ(widget.events[0].pos, QPoint(10, 20));
  EXPECT_EQ(widget.events[1].type, QEvent::MouseMove);
  EXPECT_EQ(widget.events[1].buttons, Qt::LeftButton);
  EXPECT_EQ(widget.events[2].type, QEvent::MouseButtonRelease);
  EXPECT_EQ(widget.events[2].pos, QPoint(15, 25));

  widget.events.clear();
  touch(QEvent::TouchBegin, {at(3, QEventPoint::Pressed, 300, 300)});
  touch(QEvent::TouchUpdate, {at(3, QEventPoint::Stationary, 300, 300),
                              at(4, QEventPoint::Pressed, 700, 300)});
  // The 1 px move after this wait is the first classification and only records the time. The next
  // one, 60 ms later, goes from 301 to 240, which is 61 px away from the finger at 700, and zooms
  // in.
  now += 60;
  touch(QEvent::TouchUpdate, {at(3, QEventPoint::Updated, 301, 300),
                              at(4, QEventPoint::Stationary, 700, 300)});
  now += 60;
  touch(QEvent::TouchUpdate, {at(3, QEventPoint::Updated, 240, 300),
                              at(4, QEventPoint::Stationary, 700, 300)});
  EXPECT_EQ(receiver.seen, std::vector<UINT>{WM_PINCH_ZOOM_IN});
  ASSERT_EQ(widget.events.size(), 1u);  // only the press: no moves while two fingers are down
  touch(QEvent::TouchEnd, {at(3, QEventPoint::Released, 240, 300),
                           at(4, QEventPoint::Released, 700, 300)});

  // A cancelled sequence carries no points: its fingers are lifted all the
  // same, so the widget sees the button go up and the next touch works.
  widget.events.clear();
  touch(QEvent::TouchBegin, {at(5, QEventPoint::Pressed, 50, 60)});
  // Outlasts the hold-off left by the zoom above; without it the move to (55, 66) would be dropped
  // and the count of four events would not be reached.
  now += 600;
  touch(QEvent::TouchUpdate, {at(5, QEventPoint::Updated, 55, 66)});
  touch(QEvent::TouchCancel, {});
  EXPECT_EQ(CountContacts(), 0);
  touch(QEvent::TouchBegin, {at(6, QEventPoint::Pressed, 70, 80)});
  // The four are press, move, the release made by the cancel, and the press of finger 6. The
  // cancel has no position of its own, so the release uses the last known one, (55, 66).
  ASSERT_EQ(widget.events.size(), 4u);
  EXPECT_EQ(widget.events[2].type, QEvent::MouseButtonRelease);
  EXPECT_EQ(widget.events[2].pos, QPoint(55, 66));
  EXPECT_EQ(widget.events[3].type, QEvent::MouseButtonPress);
  EXPECT_EQ(widget.events[3].pos, QPoint(70, 80));
  touch(QEvent::TouchEnd, {at(6, QEventPoint::Released, 70, 80)});
}

}  // namespace
