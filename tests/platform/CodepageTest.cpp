/*
 * Checks that Utf8ToAnsi gives GBK bytes, with one question mark for each character or broken
 * sequence it cannot convert: the two bytes of a cut character give one, not two.
 */
#include <gtest/gtest.h>

#include "platform/codepage/Codepage.h"

namespace {

TEST(Codepage, Utf8ToGbkWithDefaultCharacter) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string ansi;
  };
  // Some literals are split because a hex escape would swallow a following b.
  const Case cases[] = {
      {"ascii", "abc 123", "abc 123"},
      {"chinese", "中 文", "\xD6\xD0\x20\xCE\xC4"},
      {"not in the code page", std::string("a\xF0\x9F\x98\x80") + "b", "a?b"},
      {"stray continuation byte", std::string("a\x80") + "b", "a?b"},
      {"lead byte without its continuation", std::string("\xE4") + "bc", "?bc"},
      {"cut short at the end", "ab\xE4\xB8", "ab?"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToAnsi(c.utf8), c.ansi) << c.name;
}

}  // namespace
