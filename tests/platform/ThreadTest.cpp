#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/thread/Thread.h"

namespace {

// Parks itself after every pass; counts the passes.
class ParkingThread : public platform::TThread {
 public:
  ~ParkingThread() override { Stop(); }
  std::atomic<int> passes{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      passes++;
      Suspend();
    }
  }
};

TEST(Thread, CreatedSuspendedRunsOnResume) {
  ParkingThread t;
  EXPECT_TRUE(t.Suspended());
  EXPECT_EQ(t.passes.load(), 0);
  t.Resume();
  ASSERT_TRUE(WaitServing([&] { return t.passes.load() == 1 && t.Suspended(); }, 20000));
  t.Resume();
  ASSERT_TRUE(WaitServing([&] { return t.passes.load() == 2 && t.Suspended(); }, 20000));
}

TEST(Thread, ResumeRacingSelfSuspendIsNotLost) {
  // Every resume is issued while the thread may be between its pass and its
  // park; each must lead to one more pass.
  ParkingThread t;
  t.Resume();
  for (int i = 2; i <= 2000; ++i) {
    ASSERT_TRUE(WaitServing([&] { return t.passes.load() >= i - 1; }, 20000));
    t.Resume();
    ASSERT_TRUE(WaitServing([&] { return t.passes.load() >= i; }, 20000)) << "lost resume " << i;
  }
}

TEST(Thread, DestructorEndsParkedAndNeverStartedThreads) {
  { ParkingThread never; }
  auto t = std::make_unique<ParkingThread>();
  t->Resume();
  ASSERT_TRUE(WaitServing([&] { return t->Suspended() && t->passes.load() == 1; }, 20000));
  t.reset();  // must not hang
  SUCCEED();
}

// A thread that keeps asking the GUI thread for work while it runs.
class SyncingThread : public platform::TThread {
 public:
  ~SyncingThread() override { Stop(); }
  std::atomic<int> syncs{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      Synchronize([this] {
        EXPECT_TRUE(IsGuiThread());
        syncs++;
      });
    }
  }
};

TEST(Thread, WaitForServesSynchronize) {
  SyncingThread t;
  t.Resume();
  ASSERT_TRUE(WaitServing([&] { return t.syncs.load() > 3; }, 20000));
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
}

}  // namespace

namespace {

// Polls like the key threads do, parking where its owner asked it to.
class PollingThread : public platform::TThread {
 public:
  ~PollingThread() override { Stop(); }
  std::atomic<int> polls{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      ParkIfRequested();
      polls++;
      std::this_thread::yield();
    }
  }
};

TEST(Thread, ParkRequestParksAtTheNextPointAndResumeUndoesIt) {
  PollingThread t;
  t.Resume();
  ASSERT_TRUE(WaitServing([&] { return t.polls.load() > 0; }, 20000));
  t.RequestPark();
  ASSERT_TRUE(WaitServing([&] { return t.Suspended(); }, 20000));
  const int parkedAt = t.polls.load();
  EXPECT_EQ(t.polls.load(), parkedAt);
  t.Resume();
  ASSERT_TRUE(WaitServing([&] { return t.polls.load() > parkedAt + 10; }, 20000));
  EXPECT_FALSE(t.Suspended());
}

TEST(Thread, ResumeBeforeTheParkPointCancelsTheRequest) {
  // Request and resume back to back, many times: the thread must never stay
  // parked, wherever the request met it.
  PollingThread t;
  t.Resume();
  for (int i = 0; i < 2000; ++i) {
    t.RequestPark();
    t.Resume();
  }
  const int before = t.polls.load();
  ASSERT_TRUE(WaitServing([&] { return t.polls.load() > before + 10; }, 20000));
}

}  // namespace
