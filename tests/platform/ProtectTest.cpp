/*
 * Checks that protected text reads back as it was, and that text failing the IsProtectedText check
 * passes through UnprotectText unchanged instead of giving an error or an empty string.
 */
#include <gtest/gtest.h>

#include "platform/protect/Protect.h"

TEST(Protect, RoundTripsAndHidesThePlainText) {
  const std::string plain = "12345678";
  const std::string stored = platform::ProtectText(plain);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(plain), std::string::npos);
  EXPECT_NE(stored, platform::ProtectText(plain));  // a fresh nonce every time
  EXPECT_TRUE(platform::IsProtectedText(stored));
  EXPECT_EQ(platform::UnprotectText(stored), plain);
  EXPECT_EQ(platform::UnprotectText(platform::ProtectText("")), "");
}

TEST(Protect, PlainOrForeignValuesReadAsTheyAre) {
  std::string tampered = platform::ProtectText("secret-pass");
  // Picks whichever letter differs from the one there, so the text is sure to change.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  for (const std::string& v : {std::string("12345678"), std::string("enc1:"),
                               std::string("enc1:!!!!"), tampered}) {
    EXPECT_FALSE(platform::IsProtectedText(v)) << v;
    EXPECT_EQ(platform::UnprotectText(v), v);
  }
}
