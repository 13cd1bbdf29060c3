// The companion program run for real: key pads on pseudo-terminals in a
// private port folder, a main window in this process, a stand-in main program
// in a private install folder named by a private registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "CompanionHarness.h"
#include "platform/shell/Shell.h"

namespace {

using namespace companiontest;

TEST_F(CompanionTest, SecondInstanceExitsWithoutTouchingAnyPort) {
  KeyPad pad(Link("com3"));
  pad.SetAnswering(false);
  ASSERT_TRUE(StartCompanion());
  ASSERT_TRUE(WaitServing([&] { return pad.Queries() >= 1; }, kLongWaitMs));

  // The second copy gets a port folder of its own, with a line on every port it could try.
  TempDir otherPorts;
  std::vector<std::unique_ptr<PtyPair>> lines;
  for (int n = 1; n <= 32; ++n) {
    lines.push_back(std::make_unique<PtyPair>());
    ASSERT_TRUE(lines.back()->LinkAs(otherPorts.file("com" + std::to_string(n))));
  }
  setenv("ORBIVUE_COM_DIR", otherPorts.path().c_str(), 1);
  platform::RunResult second = platform::RunProgram(CompanionPath(), {}, kLongWaitMs);
  setenv("ORBIVUE_COM_DIR", comDir.c_str(), 1);
  ASSERT_TRUE(second.started);
  ASSERT_FALSE(second.timedOut);
  EXPECT_EQ(second.exitCode, 255);
  for (auto& line : lines) {
    EXPECT_EQ(line->ReadAvailable(), "");
    EXPECT_FALSE(line->HeldExclusive());
  }
}

TEST_F(CompanionTest, PadsAreLookedForFromCom3AndTheFirstAnswerWins) {
  KeyPad com1(Link("com1"));
  KeyPad com2(Link("com2"));
  KeyPad com3(Link("com3"));
  KeyPad com4(Link("com4"));
  for (KeyPad* pad : {&com1, &com2, &com3, &com4}) pad->SetAnswering(false);
  MainWindowStub window(kTitleCaption);
  ASSERT_TRUE(StartCompanion());

  // A silent pad is asked again on every pass.
  ASSERT_TRUE(WaitServing([&] { return com3.Queries() >= 3 && com4.Queries() >= 3; }, kLongWaitMs));
  EXPECT_EQ(com3.Received().substr(0, 8), "QIX?QIX?");

  // The answer may come with other bytes around it.
  com4.SetAnswer("abQIX!cd");
  com4.SetAnswering(true);
  ASSERT_TRUE(Activate(com4, window));
  EXPECT_TRUE(com4.Held());

  // Once a pad is active nothing else is asked, through its own repeated
  // handshake. On a loaded machine the pad may answer that one too late: the
  // program then closes com4 and asks every port again, as it should. So a
  // round counts only when com4 stayed open from before a key went through it
  // until after its repeated handshake, the active pad all along; another
  // round is tried otherwise.
  auto keyGoesThrough = [&] {
    window.Clear();
    com4.Send("KEY4");
    return WaitServing(
        [&] {
          const auto got = window.Messages();
          return !got.empty() && got.back().msg == kRotate;
        },
        kLongWaitMs);
  };
  bool roundShown = false;
  for (int round = 0; round < 5 && !roundShown; ++round) {
    const int com4Closes = com4.Closes();
    if (!keyGoesThrough()) continue;
    const int com3Queries = com3.Queries();
    const int com4Queries = com4.Queries();
    ASSERT_TRUE(WaitServing([&] { return com4.Queries() > com4Queries; }, kLongWaitMs));
    const int com3Asked = com3.Queries() - com3Queries;
    if (com4.Closes() != com4Closes) continue;
    EXPECT_EQ(com3Asked, 0);
    roundShown = true;
  }
  EXPECT_TRUE(roundShown) << "com4 never stayed active through its repeated handshake";
  EXPECT_EQ(com1.Received(), "");
  EXPECT_EQ(com2.Received(), "");
  EXPECT_FALSE(com1.Held());
  EXPECT_FALSE(com2.Held());
}

TEST_F(CompanionTest, OfTwoPadsAnsweringTogetherOnlyOneBecomesActive) {
  KeyPad com3(Link("com3"));
  KeyPad com4(Link("com4"));
  MainWindowStub window(kTitleCaption);
  ASSERT_TRUE(StartCompanion());
  // The winner is known by its keys: on a loaded machine an answer may miss
  // the handshake's wait, and that pad is only asked again on a later pass.
  KeyPad* active = ActivateOneOf({&com3, &com4}, window);
  ASSERT_NE(active, nullptr);
  // The pad that lost the race has let go of its line.
  EXPECT_FALSE((active == &com3 ? com4 : com3).Held());
  EXPECT_EQ(PressKeys(*active, window, "KEY1", 1).size(), 1u);
}

TEST_F(CompanionTest, KeyRecordsBecomeMainWindowCommands) {
  KeyPad pad(Link("com3"));
  MainWindowStub window(kTitleCaption);
  ASSERT_TRUE(StartCompanion());
  ASSERT_TRUE(Activate(pad, window));

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<UINT> expected;
  } cases[] = {
      {"zoom in then photo", "KEY1KEY5", {kZoomIn, kPhoto}},
      {"zoom out", "KEY2", {kZoomOut}},
      {"rotate", "KEY4", {kRotate}},
      {"minimise or restore", "KEY3", {kMinimizeRestore}},
      {"unknown digit", "KEY7", {}},
      {"record off the 4-byte step", "xKEY1xxx", {}},
      {"digit before a later tag", "abc1KEY2", {kZoomOut}},
      {"zero bytes before a record", std::string("\0\0\0\0KEY5", 8), {kPhoto}},
      {"tag without digit", "KEYxKEY", {}},
  };
  for (const auto& c : cases) {
    std::vector<Received> got = PressKeys(pad, window, c.bytes, c.expected.size());
    std::vector<UINT> msgs;
    for (const auto& r : got) {
      msgs.push_back(r.msg);
      EXPECT_EQ(r.wParam, 0u) << c.name;
      EXPECT_EQ(r.lParam, 0) << c.name;
    }
    EXPECT_EQ(msgs, c.expected) << c.name;
  }
}

TEST_F(CompanionTest, MinimiseKeyStartsTheMainProgramWhenItsWindowIsMissing) {
  KeyPad pad(Link("com3"));
  Install();
  auto window = std::make_unique<MainWindowStub>(kTitleCaption);
  ASSERT_TRUE(StartCompanion());
  ASSERT_TRUE(Activate(pad, *window));
  window.reset();

  // Other keys reach no window; the minimise key starts the installed program.
  ASSERT_TRUE(SendUntilStarted(pad, "KEY1KEY2KEY4KEY5KEY3", 1));
  EXPECT_EQ(Starts(), 1);
}

TEST_F(CompanionTest, OtherEditionGetsNoKeysAndTheMinimiseKeyStartsTheMainProgram) {
  KeyPad pad(Link("com3"));
  Install();
  auto window = std::make_unique<MainWindowStub>(kTitleCaption);
  ASSERT_TRUE(StartCompanion());
  ASSERT_TRUE(Activate(pad, *window));
  window.reset();
  MainWindowStub other(kOtherCaption);

  ASSERT_TRUE(SendUntilStarted(pad, "KEY1KEY2KEY4KEY5KEY3", 1));
  EXPECT_TRUE(other.Messages().empty());
}

TEST_F(CompanionTest, NoInstallRecordStartsNothing) {
  KeyPad pad(Link("com3"));
  auto window = std::make_unique<MainWindowStub>(kTitleCaption);
  ASSERT_TRUE(StartCompanion());
  ASSERT_TRUE(Activate(pad, *window));
  window.reset();

  pad.Send("KEY3");
  ASSERT_TRUE(WaitServing([&] { return pad.PendingForProgram() == 0; }, kLongWaitMs));
  // Nothing to wait for when nothing happens: allow several read passes.
  SleepServing(1000);
  EXPECT_EQ(Starts(), 0);

  // A value that is no text is refused as well.
  WriteRawInstallRecord(std::string("/opt/x\x01y"));
  pad.Send("KEY3");
  ASSERT_TRUE(WaitServing([&] { return pad.PendingForProgram() == 0; }, kLongWaitMs));
  SleepServing(1000);
  EXPECT_EQ(Starts(), 0);

  Install();
  ASSERT_TRUE(SendUntilStarted(pad, "KEY3", 1));
  EXPECT_EQ(Starts(), 1);
}

TEST_F(CompanionTest, IdlePadIsAskedAgainAndDroppedWhenItStopsAnswering) {
  KeyPad pad(Link("com3"));
  MainWindowStub window(kTitleCaption);
  ASSERT_TRUE(StartCompanion());

  // The repeated handshake, answered: the pad stays, its line held throughout.
  // An answer that a loaded machine delays past the handshake's wait loses
  // the line as no answer does; the pad is found again and the round
  // repeated. A pad that is always let go fails every round.
  bool kept = false;
  int asked = 0;
  for (int round = 0; round < 3 && !kept; ++round) {
    ASSERT_TRUE(Activate(pad, window));
    pad.LetGoSinceLastAsked();
    asked = pad.Queries();
    ASSERT_TRUE(WaitServing([&] { return pad.Queries() > asked; }, kLongWaitMs));
    const bool pressed = PressKeys(pad, window, "KEY2", 1).size() == 1u;
    kept = !pad.LetGoSinceLastAsked() && pressed;
  }
  EXPECT_TRUE(kept);

  // Unanswered: the port is let go, and the probing starts again.
  pad.SetAnswering(false);
  asked = pad.Queries();
  ASSERT_TRUE(WaitServing([&] { return pad.Queries() > asked && !pad.Held(); }, kLongWaitMs));
  asked = pad.Queries();
  ASSERT_TRUE(WaitServing([&] { return pad.Queries() >= asked + 2; }, kLongWaitMs));

  pad.SetAnswering(true);
  ASSERT_TRUE(Activate(pad, window));
}

TEST_F(CompanionTest, HungMainWindowDoesNotStopThePad) {
  KeyPad pad(Link("com3"));
  auto window = std::make_unique<MainWindowStub>(kTitleCaption);
  ASSERT_TRUE(StartCompanion());
  ASSERT_TRUE(Activate(pad, *window));
  window.reset();

  // A main window on a thread that never serves its messages.
  std::mutex mutex;
  std::condition_variable cv;
  bool created = false;
  bool release = false;
  std::thread owner([&] {
    MainWindowStub hung(kTitleCaption);
    std::unique_lock lock(mutex);
    created = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return created; });
  }
  const int asked = pad.Queries();
  pad.Send("KEY1");
  // The pad thread gives up on the send and goes on to its repeated handshake.
  const bool askedAgain = WaitServing([&] { return pad.Queries() > asked; }, 30000);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  owner.join();
  ASSERT_TRUE(askedAgain);
  EXPECT_TRUE(pad.Held());
}

}  // namespace
