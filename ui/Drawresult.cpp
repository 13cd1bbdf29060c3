/*
 * Shows a message about a saved drawing and records which follow-up the user picked. The order is
 * SetMessage, then the showing, then GetChoice if the result was mrOk. The form is reused, so the
 * message and the choice both keep their values between showings.
 */
#include "ui/Drawresult.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/Languages.h"

TFormDrawResult* FormDrawResult = nullptr;

TFormDrawResult::TFormDrawResult(QWidget* owner) : TModalForm(owner, 366, 155) {
  setWindowTitle(UiText(LanguageTexts::Draw));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(24, 16, 321, 90);
  Memo1->setFont(DialogFont(16, true));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  // In the dialog's own background colour, as a text on the form.
  Memo1->setStyleSheet("QPlainTextEdit { background: transparent; }");
  Memo1->viewport()->setAutoFillBackground(false);
  ButtonOpenDraw = MakeButton(this, 24, 112, 97, 33);
  ButtonOpenDir = MakeButton(this, 136, 112, 97, 33);
  ButtonExit = MakeButton(this, 248, 112, 97, 33);
  ButtonOpenDraw->setText(UiText(LanguageTexts::OpenFile));
  ButtonOpenDir->setText(UiText(LanguageTexts::OpenFolder));
  ButtonExit->setText(UiText(LanguageTexts::Exit149));
  connect(ButtonOpenDraw, &QPushButton::clicked, this, [this] {
    // Stored before the modal result, so the choice is in place by the time the form ends.
    choice = 0;
    SetModalResult(mrOk);
  });
  connect(ButtonOpenDir, &QPushButton::clicked, this, [this] {
    choice = 1;
    SetModalResult(mrOk);
  });
  // Leaves choice as it was, so after mrCancel GetChoice still gives an earlier value.
  connect(ButtonExit, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  FinishCreate();
}

void TFormDrawResult::SetMessage(const QString& text) { messageText = text; }

void TFormDrawResult::showEvent(QShowEvent* event) {
  // Works on a copy because QString::replace changes its object; messageText keeps its \r\n.
  Memo1->setPlainText(QString(messageText).replace("\r\n", "\n"));
  TModalForm::showEvent(event);
}
