// The start-up splash: how long it waits, what ends it and what it leaves.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/Languages.h"
#include "app/Selfcheck.h"
#include "app/Welcome.h"
#include "liveview/Maincamconnectthread.h"
#include "liveview/Wificonnectthread.h"
#include "camera/Wifilist.h"
#include "platform/instance/NamedMutex.h"
#include "support/DialogScript.h"
#include "support/SimCamFixture.h"
#include "support/TempDir.h"
#include "ui/Connecterror.h"

namespace {

// No simulated camera is attached, so the splash's own connect thread never
// reports one; the tests report cameras themselves.
class WelcomeTest : public SimCamFixture {
 protected:
  // The base fixture is set up first. English is chosen for each test because the button check
  // further down compares the literal text "Exit".
  void SetUp() override {
    SimCamFixture::SetUp();
    SetLanguage(ulEnglish);
  }
  // Each global pointer is emptied by the same exchange that hands its thread to delete, so no
  // stale pointer stays behind. A test that has already taken the threads leaves null here, and
  // deleting null does nothing.
  void TearDown() override {
    delete mainCamConnectThread.exchange(nullptr);
    delete wifiConnectThread.exchange(nullptr);
    SimCamFixture::TearDown();
  }
  // A missing file gives an empty string, so a search in the result fails instead of the read.
  std::string Ini() const {
    std::ifstream in(data.file("System.ini"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Ticks until the splash closes or `limit` ticks have run; the ticks run.
  static int TickUntilClosed(TFormWelcome& splash, int limit) {
    // The timer handler is called directly, so the count does not depend on real time. A result
    // equal to the limit does not tell whether the splash closed on that last tick or is still
    // open.
    int ticks = 0;
    while (splash.isVisible() && ticks < limit) {
      splash.TimerWaitingTimer();
      ++ticks;
    }
    return ticks;
  }

  TempDir data;
  DialogScript script;
};

TEST_F(WelcomeTest, CameraReportEndsTheSplashOnceTheFirstSecondIsOver) {
  // A report is acted on by a later tick, and not before tick 10. Reported after 7 ticks, the
  // splash needs 3 more and closes at 10; reported after 50, it closes on the next one, 51. The
  // last case reports at 179, one tick before the progress bar's maximum of 180.
  struct Case {
    const char* name;
    int reportAfterTicks;
    int closesAtTick;
  } cases[] = {
      {"camera present at once", 0, 10},
      {"camera found in the first second", 7, 10},
      {"camera found after 5 s", 50, 51},
      {"camera found just before the time-out", 179, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays -1 if the scripted action never runs, which fails the comparison below.
    int closedAt = -1;
    script.formAction = [&](QDialog& form) {
      auto& splash = dynamic_cast<TFormWelcome&>(form);
      EXPECT_EQ(TickUntilClosed(splash, c.reportAfterTicks), c.reportAfterTicks);
      SendMessage(splash.Handle(), WM_CAMERA_FOUND, 0, 0);
      // Adds the ticks from before the report, so the sum counts from the splash's start. The
      // limit of 1000 lies well above the 180 of the time-out.
      closedAt = c.reportAfterTicks + TickUntilClosed(splash, 1000);
    };
    TFormWelcome splash(nullptr, data.path());
    EXPECT_EQ(splash.LabelTitle->text(), "Ravenor Orbivue");
    EXPECT_EQ(splash.ProgressBar1->maximum(), 180);
    EXPECT_EQ(platform::ShowModal(&splash), kSplashOk);
    EXPECT_EQ(closedAt, c.closesAtTick);
    // The main window takes the connect thread over.
    EXPECT_NE(mainCamConnectThread.load(), nullptr);
    // The key has to follow the section header directly, so this checks the section as well as the
    // value.
    EXPECT_NE(Ini().find("[System]\nCameraType=0"), std::string::npos) << Ini();
    // TearDown runs once, after the whole loop, so each case frees its own threads and removes its
    // settings file; otherwise the next case could pass on what this one left.
    delete mainCamConnectThread.exchange(nullptr);
    delete wifiConnectThread.exchange(nullptr);
    std::remove(data.file("System.ini").c_str());
  }
}

// The first message parameter carries the camera type: 0 is reported, then 1, and 0 has to remain.
// The splash is not shown modally, so no tick comes between the two.
TEST_F(WelcomeTest, SecondReportKeepsTheFirstCameraType) {
  TFormWelcome splash(nullptr, data.path());
  SendMessage(splash.Handle(), WM_CAMERA_FOUND, 0, 0);
  SendMessage(splash.Handle(), WM_CAMERA_FOUND, 1, 0);
  EXPECT_TRUE(splash.IsCameraReported());
  EXPECT_EQ(splash.GetReportedCameraType(), 0);
}

TEST_F(WelcomeTest, NoCameraShowsTheErrorDialogWithOnlyItsExitButtonAndCancels) {
  std::vector<QString> buttons;
  int ticks = 0;
  // The action runs for each form that comes up: first for the splash, which it ticks to its
  // time-out, then for the error dialog that follows. The pointer cast yields null for the splash
  // and so tells the two apart.
  script.formAction = [&](QDialog& form) {
    if (auto* error = dynamic_cast<TFormConnectError*>(&form)) {
      for (QPushButton* b : error->findChildren<QPushButton*>())
        if (b->isVisible()) buttons.push_back(b->text());
      // The connect thread was stopped before the dialog came up.
      EXPECT_EQ(mainCamConnectThread.load(), nullptr);
      error->ButtonExit->click();
      return;
    }
    ticks = TickUntilClosed(dynamic_cast<TFormWelcome&>(form), 1000);
  };
  TFormWelcome splash(nullptr, data.path());
  EXPECT_EQ(platform::ShowModal(&splash), kSplashCancel);
  EXPECT_EQ(ticks, 180);
  EXPECT_EQ(buttons, std::vector<QString>{"Exit"});
  EXPECT_NE(Ini().find("CameraType=0"), std::string::npos);
}

// The fault check opens the self-check wizard in Simplified Chinese but not in English, and ends
// the splash as cancelled in both. Only a retry asks for a fresh splash.
TEST_F(WelcomeTest, ErrorDialogResultsDecideBetweenAFreshSplashAndTheEnd) {
  struct Case {
    int language;
    int dialogResult;
    int splashResult;
    int wizards;  // self-check wizards opened on the way
  } cases[] = {
      {ulEnglish, mrCancel, kSplashCancel, 0},
      {ulEnglish, mrRetry, kSplashRetry, 0},
      {ulEnglish, mrFaultCheck, kSplashCancel, 0},
      {ulSimplifiedChinese, mrFaultCheck, kSplashCancel, 1},
      {ulSimplifiedChinese, mrRetry, kSplashRetry, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << "/" << c.dialogResult);
    SetLanguage(c.language);
    int wizards = 0;
    script.formAction = [&](QDialog& form) {
      if (auto* error = dynamic_cast<TFormConnectError*>(&form)) return error->done(c.dialogResult);
      if (dynamic_cast<TFormSelfCheck*>(&form)) {
        // The global pointer refers to the wizard while it is open and has to be null again once
        // the splash has returned.
        EXPECT_EQ(&form, FormSelfCheck);
        ++wizards;
        return;
      }
      TickUntilClosed(dynamic_cast<TFormWelcome&>(form), 1000);
    };
    TFormWelcome splash(nullptr, data.path());
    EXPECT_EQ(platform::ShowModal(&splash), c.splashResult);
    EXPECT_EQ(wizards, c.wizards);
    EXPECT_EQ(FormSelfCheck, nullptr);
  }
  SetLanguage(ulEnglish);
}

TEST_F(WelcomeTest, RetryShowsAFreshSplashWithNewThreadsWhileTheLockStaysHeld) {
  platform::NamedMutex lock("PlintharTelvano");
  ASSERT_TRUE(lock.Owned());
  // The addresses are recorded for null checks and comparison, not to be dereferenced: the first
  // round's objects may be gone by the time the loop ends. The number of splashes tells the action
  // which round it is in.
  std::vector<MainCamConnectThread*> threads;
  std::vector<TFormWelcome*> splashes;
  script.formAction = [&](QDialog& form) {
    if (auto* error = dynamic_cast<TFormConnectError*>(&form)) return error->done(mrRetry);
    auto& splash = dynamic_cast<TFormWelcome&>(form);
    splashes.push_back(&splash);
    threads.push_back(mainCamConnectThread.load());
    // The temporary tries to take the name the test already holds, so it must fail in both rounds;
    // it is destroyed at the end of the statement.
    EXPECT_FALSE(platform::NamedMutex("PlintharTelvano").Owned());
    // The first splash times out; the second one finds its camera.
    if (splashes.size() == 2) SendMessage(splash.Handle(), WM_CAMERA_FOUND, 0, 0);
    TickUntilClosed(splash, 1000);
  };
  EXPECT_TRUE(RunSplashLoop(data.path()));
  // Asserted, since the lines below index both entries.
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_NE(threads[0], nullptr);
  EXPECT_NE(threads[1], nullptr);
  // The second round's thread is still published after the loop has returned; TearDown frees it.
  EXPECT_EQ(mainCamConnectThread.load(), threads[1]);
  EXPECT_TRUE(lock.Owned());
}

TEST_F(WelcomeTest, TitleClickOpensTheWifiAssistantWhoseBindStartsAgain) {
  struct Case {
    const char* name;
    int assistantResult;
    int splashResult;
  } cases[] = {{"bound", mrOk, kSplashRetry}, {"cancelled", mrCancel, kSplashCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool assistantShown = false;
    script.formAction = [&](QDialog& form) {
      if (dynamic_cast<TFormWifiList*>(&form)) {
        assistantShown = true;
        // The connect threads were stopped before the assistant came up.
        EXPECT_EQ(mainCamConnectThread.load(), nullptr);
        EXPECT_EQ(wifiConnectThread.load(), nullptr);
        return form.done(c.assistantResult);
      }
      auto& splash = dynamic_cast<TFormWelcome&>(form);
      // A click is a press and a release at the same point. The release lists no button as held,
      // because that argument describes the state after the event.
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(splash.LabelTitle, &press);
      QApplication::sendEvent(splash.LabelTitle, &release);
    };
    TFormWelcome splash(nullptr, data.path());
    // Asks for isHidden because the splash is not shown yet: isVisible would be false for any
    // child at this point and prove nothing.
    EXPECT_TRUE(splash.ImageChangeWifi->isHidden());
    EXPECT_EQ(platform::ShowModal(&splash), c.splashResult);
    // Without this the cancelled case could pass on a splash that ended without opening the
    // assistant.
    EXPECT_TRUE(assistantShown);
  }
}

}  // namespace
