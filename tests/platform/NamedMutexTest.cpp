/*
 * Checks that a named lock held by one object refuses a second until the first calls Release,
 * within one process.
 */
#include <gtest/gtest.h>

#include "platform/instance/NamedMutex.h"

TEST(NamedMutex, SecondHolderIsRefusedUntilReleased) {
  platform::NamedMutex first("TestMutexOne");
  ASSERT_TRUE(first.Owned());
  {
    platform::NamedMutex second("TestMutexOne");
    EXPECT_FALSE(second.Owned());
  }
  first.Release();
  platform::NamedMutex third("TestMutexOne");
  EXPECT_TRUE(third.Owned());
}
