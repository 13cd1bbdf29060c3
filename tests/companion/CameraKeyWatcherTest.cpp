// The companion's watch on the simulated cameras' key channel, with the real
// binary, a stand-in main program and main windows in this process.
#include <gtest/gtest.h>

#include "CompanionHarness.h"

namespace {

using namespace companiontest;

// Long enough for several passes of the companion's loop, well inside its
// pause after a start request.
constexpr int kSeveralPassesMs = 1000;

TEST_F(CompanionTest, CameraStartKeysStartTheMainProgramThenPause) {
  Install();
  const std::string cam = AddCamera("Document Camera");
  ASSERT_TRUE(StartCompanion());

  int starts = 0;
  for (long code : {3L, 20L}) {
    PressCameraKey(cam, code);
    ++starts;
    // The pause begins when the key is taken; the started program may take
    // long to show up on a busy machine, so the next key is pressed at once.
    ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0; }, kLongWaitMs)) << code;
    // During the pause the channel is not read: a key pressed now waits.
    PressCameraKey(cam, 5);
    SleepServing(kSeveralPassesMs);
    EXPECT_EQ(CameraKey(cam), 5) << code;
    ASSERT_TRUE(WaitServing([&] { return Starts() == starts; }, kLongWaitMs)) << code;
    ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0; }, kLongWaitMs)) << code;
  }
  EXPECT_EQ(Starts(), 2);
}

TEST_F(CompanionTest, OtherCameraCodesAreOnlyCleared) {
  Install();
  const std::string cam = AddCamera("Document Camera");
  ASSERT_TRUE(StartCompanion());

  for (long code : {5L, 1L, 255L}) {
    PressCameraKey(cam, code);
    ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0; }, kLongWaitMs)) << code;
  }
  // A start now is the first: none of the codes above started anything.
  PressCameraKey(cam, 3);
  ASSERT_TRUE(WaitServing([&] { return Starts() >= 1; }, kLongWaitMs));
  EXPECT_EQ(Starts(), 1);
}

TEST_F(CompanionTest, CamerasAreLeftAloneWhileAMainWindowExists) {
  Install();
  const std::string cam = AddCamera("Document Camera");
  ASSERT_TRUE(StartCompanion());
  PressCameraKey(cam, 5);
  ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0; }, kLongWaitMs));

  {
    MainWindowStub window(kTitleCaption);
    // The companion notices the window on its next pass; nothing shows when it has.
    SleepServing(kSeveralPassesMs);
    PressCameraKey(cam, 3);
    SleepServing(kSeveralPassesMs);
    EXPECT_EQ(CameraKey(cam), 3);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(Starts(), 0);
  }
  // The window is gone: the cameras are bound afresh and the waiting key acts.
  ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0 && Starts() == 1; }, kLongWaitMs));
}

TEST_F(CompanionTest, ChangedCameraListIsBoundAgain) {
  Install();
  const std::string first = AddCamera("Camera A");
  ASSERT_TRUE(StartCompanion());
  PressCameraKey(first, 5);
  ASSERT_TRUE(WaitServing([&] { return CameraKey(first) == 0; }, kLongWaitMs));

  SetPlugged(first, false);
  const std::string second = AddCamera("Camera B", "04f2", "b5a1");
  PressCameraKey(second, 20);
  ASSERT_TRUE(WaitServing([&] { return CameraKey(second) == 0 && Starts() == 1; }, kLongWaitMs));
}

TEST_F(CompanionTest, OnlyMatchingCamerasAreWatchedAndNoMoreThanSixteen) {
  Install();
  struct Cam {
    const char* name;
    const char* vid;
    const char* pid;
    const char* path;
    bool hasName;
  };
  const Cam ignored[] = {
      {"Not on USB", "0c45", "1111", "pci#vid_0c45&pid_1111#1", true},
      {"Other maker", "1234", "5678", "", true},
      {"No name", "0c45", "1111", "", false},
  };
  std::vector<std::string> skipped;
  for (const Cam& c : ignored) skipped.push_back(AddCamera(c.name, c.vid, c.pid, c.path, c.hasName));
  const char* vids[] = {"1bcf", "0111", "04f2", "eb1a", "0c45", "041e", "abcd"};
  std::vector<std::string> held;
  for (int i = 0; i < 16; ++i) {
    // "abcd" is matched by its product id alone.
    const char* vid = vids[i % 7];
    held.push_back(AddCamera("Camera " + std::to_string(i), vid, "1111"));
  }
  skipped.push_back(AddCamera("Camera 16", "0c45", "1111"));
  ASSERT_TRUE(StartCompanion());

  for (const auto& id : skipped) PressCameraKey(id, 5);
  PressCameraKey(held.front(), 5);
  PressCameraKey(held.back(), 5);
  ASSERT_TRUE(WaitServing(
      [&] { return CameraKey(held.front()) == 0 && CameraKey(held.back()) == 0; }, kLongWaitMs));
  for (const auto& id : skipped) EXPECT_EQ(CameraKey(id), 5) << id;
}

TEST_F(CompanionTest, CameraKeyWithoutInstallRecordStartsNothing) {
  const std::string cam = AddCamera("Document Camera");
  ASSERT_TRUE(StartCompanion());
  PressCameraKey(cam, 3);
  ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0; }, kLongWaitMs));
  // The next key is read only after the pause that followed the request.
  PressCameraKey(cam, 5);
  ASSERT_TRUE(WaitServing([&] { return CameraKey(cam) == 0; }, kLongWaitMs));
  EXPECT_EQ(Starts(), 0);
}

}  // namespace
