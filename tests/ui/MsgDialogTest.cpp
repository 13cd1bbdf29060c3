/*
 * Drives three modal dialogs as a user would and checks their answer codes, visible buttons and
 * layout. Each test stores a lambda in script.formAction and then makes a blocking show call; the
 * lambda runs against the open form and has to click or close it, or the call would not come back.
 * The code that the show call returns is then compared. The fixture selects English before each
 * test, yet the message dialog's buttons are expected in Chinese.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include <gtest/gtest.h>

#include "ui/Languages.h"
#include "support/DialogScript.h"
#include "support/ScreenFixture.h"
#include "ui/Connecterror.h"
#include "ui/Drawresult.h"
#include "ui/Msgdialog.h"

namespace {

class MsgDialogTest : public ScreenFixture {
 protected:
  void SetUp() override { SetLanguage(ulEnglish); }
  DialogScript script;
};

// Clicks the visible button with this caption.
void ClickCaption(QDialog& form, const QString& caption) {
  // The search also returns hidden buttons, so visibility is tested before the caption. A miss
  // records a non-fatal failure and leaves the form open.
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->isVisible() && b->text() == caption) return b->click();
  ADD_FAILURE() << "no visible button " << caption.toStdString();
}

// findChildren does not return the buttons in screen order, so each caption is paired with its x
// and sorted, which gives left to right. Equal x values would fall back to comparing captions.
std::vector<QString> VisibleCaptions(const QDialog& form) {
  std::vector<std::pair<int, QString>> shown;
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->isVisible()) shown.emplace_back(b->x(), b->text());
  std::sort(shown.begin(), shown.end());
  std::vector<QString> out;
  for (auto& [x, text] : shown) out.push_back(text);
  return out;
}

TEST_F(MsgDialogTest, ButtonSetsAndTheCodesTheyAnswer) {
  struct Case {
    const char* name;
    int type;
    std::vector<QString> buttons;  // left to right
    const char* click;             // null: the close box
    // The close box does not have one fixed answer: it gives IDNO for the yes-no and ok sets but
    // IDCANCEL for retry-cancel.
    int expected;
  } cases[] = {
      {"yes", mdtYesNo, {"是", "否"}, "是", IDYES},
      {"no", mdtYesNo, {"是", "否"}, "否", IDNO},
      {"yes-no close box", mdtYesNo, {"是", "否"}, nullptr, IDNO},
      {"ok", mdtOk, {"确定"}, "确定", IDOK},
      {"ok close box", mdtOk, {"确定"}, nullptr, IDNO},
      {"ok-cancel ok", mdtOkCancel, {"确定", "取消"}, "确定", IDOK},
      {"ok-cancel cancel", mdtOkCancel, {"确定", "取消"}, "取消", IDCANCEL},
      {"retry", mdtRetryCancel, {"重试", "取消"}, "重试", IDRETRY},
      {"retry-cancel close box", mdtRetryCancel, {"重试", "取消"}, nullptr, IDCANCEL},
      {"three buttons, third", mdtYesNoCancel, {"是", "否", "取消"}, "取消", IDCANCEL},
      {"three buttons, yes", mdtYesNoCancel, {"是", "否", "取消"}, "是", IDYES},
      {"type 2 acts as ok", 2, {"确定"}, "确定", IDOK},
      {"type 9 acts as ok", 9, {"确定"}, nullptr, IDNO},
  };
  // One dialog serves all cases, so a button left visible by an earlier set shows up as a
  // mismatch. After the three-button cases, for example, type 2 must show 确定 alone.
  TFormMsgDialog dialog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> seen;
    script.formAction = [&](QDialog& form) {
      // The captions are read before the click, because a closed form has no visible buttons left
      // to list.
      seen = VisibleCaptions(form);
      if (c.click) ClickCaption(form, QString::fromUtf8(c.click));
      else form.close();
    };
    EXPECT_EQ(dialog.Show("Install the new version?", "Update", c.type), c.expected);
    EXPECT_EQ(seen, c.buttons);
    EXPECT_EQ(dialog.LabelMsg->text(), "Install the new version?");
    EXPECT_EQ(dialog.windowTitle(), "Update");
  }
}

TEST_F(MsgDialogTest, ButtonRowsHangOnHalfTheOuterWidth) {
  TFormMsgDialog dialog;
  int outer = 0;
  script.formAction = [&](QDialog& form) {
    outer = form.frameGeometry().width();
    form.close();
  };
  // A single button is centred by integer halves of the outer width: with an outer width of 500
  // and a button 80 wide, x is 250 - 40 = 210.
  for (int type : {2, 9}) {
    dialog.Show("x", "y", type);
    EXPECT_EQ(dialog.ButtonOk->x(), outer / 2 - dialog.ButtonOk->width() / 2) << type;
  }
  // The window's frame makes the outer width differ from the client width.
  ASSERT_GT(outer, dialog.width());
  // The lambda still runs for this show and the next, so outer is refreshed before each check. Two
  // buttons sit around the middle: the left one ends 10 px before it and the right one starts 10
  // px after, which makes the gap of 20.
  dialog.Show("x", "y", mdtYesNo);
  EXPECT_EQ(dialog.ButtonOk->x() + dialog.ButtonOk->width() + 20, dialog.ButtonCancel->x());
  EXPECT_EQ(dialog.ButtonCancel->x(), outer / 2 + 10);
  // With three buttons it is the middle one that is centred, so half its width is subtracted
  // instead of adding half a gap.
  dialog.Show("x", "y", mdtYesNoCancel);
  EXPECT_EQ(dialog.ButtonCancel->x(), outer / 2 - dialog.ButtonCancel->width() / 2);
}

TEST_F(MsgDialogTest, GapBetweenButtonsGrowsWithTheScreen) {
  // This screen is twice the 1920 x 1080 design size, so the gap of 20 becomes 40. It is set
  // before the dialog is built.
  UseScreen(3840, 2160);
  TFormMsgDialog dialog;
  script.formAction = [](QDialog& form) { form.close(); };
  for (int type : {mdtYesNo, mdtYesNoCancel}) {
    dialog.Show("x", "y", type);
    EXPECT_EQ(dialog.ButtonCancel->x() - (dialog.ButtonOk->x() + dialog.ButtonOk->width()), 40)
        << type;
    EXPECT_EQ(dialog.ButtonOk->width(), 162);
  }
  EXPECT_EQ(dialog.ButtonRetry->x() - (dialog.ButtonCancel->x() + dialog.ButtonCancel->width()),
            40);
}

TEST_F(MsgDialogTest, EscapeDoesNotAnswerTheMessageDialog) {
  TFormMsgDialog dialog;
  script.formAction = [](QDialog& form) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
    // sendEvent returns after the key is handled, so this check is the one that catches Escape
    // closing the form. The final IDNO could not tell, since the close box answers IDNO as well.
    EXPECT_TRUE(form.isVisible());
    ClickCaption(form, "否");
  };
  EXPECT_EQ(dialog.Show("x", "y", mdtYesNo), IDNO);
}

TEST_F(MsgDialogTest, ConnectErrorOffersTheFaultCheckOnlyInSimplifiedChinese) {
  struct Case {
    int language;
    std::vector<QString> buttons;
  } cases[] = {
      {ulSimplifiedChinese, {"故障检测", "退出"}},
      {ulEnglish, {"Exit"}},
      {ulTraditionalChinese, {"離開"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SetLanguage(c.language);
    // The dialog is built anew after each language change, so captions chosen at construction are
    // covered too.
    TFormConnectError dialog;
    std::vector<QString> seen;
    script.formAction = [&](QDialog& form) { seen = VisibleCaptions(form); form.close(); };
    EXPECT_EQ(platform::ShowModal(&dialog), mrCancel);
    EXPECT_EQ(seen, c.buttons);
    EXPECT_EQ(dialog.windowTitle(), UiText(LanguageTexts::Notice72));
  }
  // The loop ended in Traditional Chinese, where the fault check button is not shown, so the
  // language is switched before building the dialog to click.
  SetLanguage(ulSimplifiedChinese);
  TFormConnectError dialog;
  script.formAction = [](QDialog& form) { ClickCaption(form, "故障检测"); };
  EXPECT_EQ(platform::ShowModal(&dialog), mrFaultCheck);
  // The language outlives the dialog, so it is put back for whatever runs next.
  SetLanguage(ulEnglish);
}

TEST_F(MsgDialogTest, DrawResultKeepsTheLastChoiceWhenEscapeCancels) {
  TFormDrawResult dialog;
  dialog.SetMessage("Draw has been saved to:\r\n/home/t/Draw/1.jpg");
  script.formAction = [](QDialog& form) { ClickCaption(form, "OpenFolder"); };
  EXPECT_EQ(platform::ShowModal(&dialog), mrOk);
  EXPECT_EQ(dialog.GetChoice(), 1);
  // The text goes in with a carriage return and line feed and comes back with a line feed alone,
  // which is how the Qt editor reports line ends.
  EXPECT_EQ(dialog.Memo1->toPlainText(), "Draw has been saved to:\n/home/t/Draw/1.jpg");

  script.formAction = [](QDialog& form) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
  };
  // Escape does close this dialog, unlike the message dialog, and the choice stays at the 1 set by
  // the previous show.
  EXPECT_EQ(platform::ShowModal(&dialog), mrCancel);
  EXPECT_EQ(dialog.GetChoice(), 1);

  // Choosing the other button proves that the stored 1 can still be replaced, here by 0.
  script.formAction = [](QDialog& form) { ClickCaption(form, "OpenFile"); };
  EXPECT_EQ(platform::ShowModal(&dialog), mrOk);
  EXPECT_EQ(dialog.GetChoice(), 0);
}

}  // namespace
