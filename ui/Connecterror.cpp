/*
 * Builds the connection-failure dialog from the language table and turns its buttons into modal
 * results. The texts are copied once in the constructor, so SetLanguage has to have run before the
 * form is created.
 */
#include "ui/Connecterror.h"

#include <QLabel>
#include <QPushButton>

#include "ui/Languages.h"

namespace {
// 16 + 66 = 82, which leaves 6 pixels above the buttons at 88.
constexpr int kMessageHeight = 66;
}  // namespace

TFormConnectError::TFormConnectError(QWidget* owner) : TModalForm(owner, 465, 149) {
  setFont(DialogFont(16, true));
  setWindowTitle(UiText(LanguageTexts::Notice72));
  // Designed one line high; the English text runs over three lines, so the
  // label reaches down to just above the buttons.
  LabelMsg = MakeLabel(this, 10, 16, 388, kMessageHeight, 16, true);
  LabelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelMsg->setWordWrap(true);
  // The table keeps \r\n breaks, two of them in the English text; each becomes a single \n.
  LabelMsg->setText(UiText(LanguageTexts::AbnormalConnection).replace("\r\n", "\n"));
  ButtonExit = MakeButton(this, 328, 88, 97, 41);
  ButtonCheck = MakeButton(this, 200, 88, 97, 41);
  // Same rectangle as ButtonCheck, so the two must not be visible together.
  ButtonReconnect = MakeButton(this, 200, 88, 97, 41);
  ButtonExit->setText(UiText(LanguageTexts::Exit149));
  ButtonCheck->setText(UiText(LanguageTexts::Check74));
  ButtonReconnect->setText(UiText(LanguageTexts::Reconnect));
  ButtonCheck->setVisible(GetLanguage() == ulSimplifiedChinese);
  ButtonReconnect->hide();
  connect(ButtonExit, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(ButtonCheck, &QPushButton::clicked, this, [this] { SetModalResult(mrFaultCheck); });
  connect(ButtonReconnect, &QPushButton::clicked, this, [this] { SetModalResult(mrRetry); });
  FinishCreate();
}
