/*
 * Checks the interface texts, a set of global strings that SetLanguage fills and that can be
 * reached by name or by number. Because the strings and the current language are shared by the
 * whole process, the fixture resets them around each test, and a test must set a language before
 * it expects any text. The tests follow the table from empty, through switches, an unknown
 * language and a repeated one, to being freed and filled again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/Languages.h"
#include "ipc/Crossprogram.h"

namespace {

class LanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override { InitLanguageTexts(); }
  // Also drops texts that a test has overwritten by hand, so nothing carries over to whatever runs
  // next.
  void TearDown() override { InitLanguageTexts(); }
};

TEST_F(LanguagesTest, NoLanguageUntilTheFirstSetLanguage) {
  EXPECT_EQ(GetLanguage(), -1);
  EXPECT_TRUE(LanguageTexts::AppTitle.empty());
  EXPECT_TRUE(LanguageTexts::Dynamic.empty());
  SetLanguage(ulEnglish);
  EXPECT_EQ(GetLanguage(), ulEnglish);
  EXPECT_EQ(LanguageTexts::AppTitle, u"Ravenor Orbivue");
  // Other programs find the main window by this caption.
  EXPECT_EQ(ToStd(LanguageTexts::AppTitle), kMainWindowCaption);
}

TEST_F(LanguagesTest, EntriesSwitchBetweenTheThreeLanguages) {
  using namespace LanguageTexts;
  const struct {
    const char* name;
    // A reference, so each case sees the text of the latest SetLanguage; a copy would keep the
    // empty string from before the first call.
    const std::u16string& entry;
    // Indexed by the language number, so the order English, Simplified, Traditional has to match
    // the values of the constants.
    std::u16string text[3];
  } cases[] = {
      {"select (move)", Select34, {u"Select", u"移动", u"移動"}},
      {"select (select)", Select35, {u"Select", u"选择", u"選擇"}},
      {"exit (plain)", Exit149, {u"Exit", u"退出", u"離開"}},
      {"line break at the end", DrawHasBeenSavedTo,
       {u"Draw has been saved to:\r\n", u"绘图保存成功! 已经保存到:\r\n", u"註解保存成功，已經儲存到:\r\n"}},
      {"line break inside", ChangeWiFi, {u"Change\r\nWi-Fi", u"更换WIFI\r\n名称", u"更改Wi-Fi\r\n連接"}},
      {"tabs around", Maximum16WindowsAllowed,
       {u"\tMaximum 16 windows allowed!\t", u"\t最大允许16个窗口!\t", u"\t最大允許16個窗口!\t"}},
      {"full-width mark", PleaseInstallTheSoftwareCorrectly164,
       {u"\tPlease install the software correctly！\t", u"\t请正确安装软件！\t", u"\t請正確安裝軟件！\t"}},
      {"inner blanks", Brightnes, {u"Brightnes", u"亮      度", u"亮      度"}},
      {"qr scan", QrScan, {u"Qr scan", u"扫一扫", u"QR碼掃描"}},
      {"picture path", WaitingPicture,
       {u"images\\waiting_en.png", u"images\\waiting_cn.png", u"images\\waiting_tc.png"}},
      {"title", AppTitle, {u"Ravenor Orbivue", u"Ravenor Orbivue", u"Ravenor Orbivue"}},
      {"linked", CanBeLinked, {u"Can be linked", u"Can be linked", u"Can be linked"}},
      {"not linked", CanNotBeLinked, {u"Can not be linked", u"Can not be linked", u"Can not be linked"}},
      {"yes", Yes, {u"Yes", u"Yes", u"Yes"}},
      {"no", No, {u"No", u"No", u"No"}},
  };
  // Each step changes the language, since repeating one would not refill the table. Traditional
  // Chinese is reached twice, from Simplified and from English.
  for (int language : {ulSimplifiedChinese, ulTraditionalChinese, ulEnglish, ulTraditionalChinese}) {
    SetLanguage(language);
    EXPECT_EQ(GetLanguage(), language);
    for (const auto& c : cases)
      EXPECT_EQ(c.entry, c.text[language]) << c.name << " in language " << language;
  }
}

TEST_F(LanguagesTest, OutOfRangeMeansEnglish) {
  // 3 is the first number past the three languages, and -1 is also what GetLanguage reports when
  // none is set.
  for (int language : {5, -1, 3}) {
    // Leaves English first, so that finding it afterwards can only be due to the out-of-range
    // call.
    SetLanguage(ulSimplifiedChinese);
    SetLanguage(language);
    EXPECT_EQ(GetLanguage(), ulEnglish) << language;
    EXPECT_EQ(LanguageTexts::Dynamic, u"Dynamic") << language;
  }
}

TEST_F(LanguagesTest, SameLanguageAgainAssignsOnlyTheCommonEntries) {
  SetLanguage(ulSimplifiedChinese);
  // Marks three entries by hand to show which ones the next call assigns. Dynamic differs by
  // language and keeps its mark; AppTitle and No read the same in every language and are written
  // again.
  LanguageTexts::Dynamic = u"changed";
  LanguageTexts::AppTitle = u"changed";
  LanguageTexts::No = u"changed";
  SetLanguage(ulSimplifiedChinese);
  EXPECT_EQ(LanguageTexts::Dynamic, u"changed");
  EXPECT_EQ(LanguageTexts::AppTitle, u"Ravenor Orbivue");
  EXPECT_EQ(LanguageTexts::No, u"No");
  // A real change of language assigns the full table, which removes the mark that survived above.
  SetLanguage(ulEnglish);
  EXPECT_EQ(LanguageTexts::Dynamic, u"Dynamic");
}

TEST_F(LanguagesTest, EveryEntryHasATextInEveryLanguage) {
  // Entries are numbered from 1 to kLanguageTextCount; the numbers just outside, at either end,
  // give null.
  EXPECT_EQ(LanguageTexts::Entry(0), nullptr);
  EXPECT_EQ(LanguageTexts::Entry(kLanguageTextCount + 1), nullptr);
  EXPECT_EQ(LanguageTexts::Entry(88), &LanguageTexts::AppTitle);
  EXPECT_EQ(LanguageTexts::Entry(167), &LanguageTexts::Maximum16WindowsAllowed);
  std::set<const std::u16string*> distinct;
  // Two numbers leading to the same string would leave the set smaller than the count.
  for (int n = 1; n <= kLanguageTextCount; ++n) distinct.insert(LanguageTexts::Entry(n));
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kLanguageTextCount));
  for (int language : {ulEnglish, ulSimplifiedChinese, ulTraditionalChinese}) {
    SetLanguage(language);
    for (int n = 1; n <= kLanguageTextCount; ++n)
      EXPECT_FALSE(LanguageTexts::Entry(n)->empty()) << "entry " << n << " in language " << language;
  }
}

TEST_F(LanguagesTest, FreedTableIsRefilledByTheNextSetLanguage) {
  SetLanguage(ulTraditionalChinese);
  FreeLanguageTexts();
  EXPECT_EQ(GetLanguage(), -1);
  EXPECT_TRUE(LanguageTexts::QrScan.empty());
  // The same language as before the table was freed. Freeing put the current language back to -1,
  // so this counts as a change and fills everything, not just the common entries.
  SetLanguage(ulTraditionalChinese);
  EXPECT_EQ(LanguageTexts::QrScan, u"QR碼掃描");
}

}  // namespace
