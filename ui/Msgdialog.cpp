/*
 * Runs one reusable three-button dialog as several kinds of message box. Show fills in the texts,
 * lets ArrangeButtons relabel, place and reveal the buttons of the requested type, waits for the
 * modal result and passes it to MsgDialogResult. Each button keeps a fixed modal result whatever
 * its caption says, so the captions in ArrangeButtons and the codes in MsgDialogResult must change
 * together.
 */
#include "ui/Msgdialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/Scale.h"
#include "platform/dialogs/Dialogs.h"

TFormMsgDialog* FormMsgDialog = nullptr;

namespace {

constexpr int kButtonGap = 20;
constexpr int kButtonTop = 104, kButtonHeight = 33;
constexpr int kOkWidth = 81, kOtherWidth = 75;

// mdtOk is left out because it needs no conversion: MsgDialogResult turns unlisted types into
// mdtOk.
bool IsKnownType(int type) {
  return type == mdtOkCancel || type == mdtYesNoCancel || type == mdtYesNo ||
         type == mdtRetryCancel;
}

}  // namespace

TFormMsgDialog::TFormMsgDialog(QWidget* owner) : TModalForm(owner, 317, 153) {
  LabelMsg = MakeLabel(this, 8, 32, 301, 49, 16, true);
  LabelMsg->setAlignment(Qt::AlignCenter);
  LabelMsg->setWordWrap(true);
  ButtonOk = MakeButton(this, 32, kButtonTop, kOkWidth, kButtonHeight);
  ButtonCancel = MakeButton(this, 121, kButtonTop, kOtherWidth, kButtonHeight);
  ButtonRetry = MakeButton(this, 210, kButtonTop, kOtherWidth, kButtonHeight);
  connect(ButtonOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(ButtonRetry, &QPushButton::clicked, this, [this] { SetModalResult(mrRetry); });
  FinishCreate();
}

void TFormMsgDialog::keyPressEvent(QKeyEvent* event) {
  // Returning here keeps the key from QDialog, which would call reject and end with mrCancel.
  if (event->key() == Qt::Key_Escape) return;
  TModalForm::keyPressEvent(event);
}

void TFormMsgDialog::ArrangeButtons(int type) {
  // The row hangs on the middle of the whole window, frame included.
  const int half = OuterSize(this).width() / 2;
  // The buttons were scaled by FinishCreate, so the gap must be scaled to match.
  const int gap = ScaleValue(kButtonGap);
  // The dialog is reused, so buttons of the previous type must go first.
  ButtonOk->hide();
  ButtonCancel->hide();
  ButtonRetry->hide();
  auto pair = [&](QPushButton* left, const char* leftText, QPushButton* right,
                  const char* rightText) {
    left->setText(QString::fromUtf8(leftText));
    right->setText(QString::fromUtf8(rightText));
    // With half 158 and gap 20, an 81-wide left button starts at 67 and the right one at 168.
    left->move(half - left->width() - gap / 2, left->y());
    right->move(half + gap / 2, right->y());
    left->show();
    right->show();
  };
  switch (type) {
    case mdtOkCancel: pair(ButtonOk, "确定", ButtonCancel, "取消"); break;
    case mdtYesNo: pair(ButtonOk, "是", ButtonCancel, "否"); break;
    case mdtRetryCancel: pair(ButtonRetry, "重试", ButtonCancel, "取消"); break;
    case mdtYesNoCancel:
      ButtonOk->setText(QString::fromUtf8("是"));
      ButtonCancel->setText(QString::fromUtf8("否"));
      ButtonRetry->setText(QString::fromUtf8("取消"));
      // The middle button is placed first; the outer two take their x from it.
      ButtonCancel->move(half - ButtonCancel->width() / 2, ButtonCancel->y());
      ButtonOk->move(ButtonCancel->x() - ButtonOk->width() - gap, ButtonOk->y());
      ButtonRetry->move(ButtonCancel->x() + ButtonCancel->width() + gap, ButtonRetry->y());
      ButtonOk->show();
      ButtonCancel->show();
      ButtonRetry->show();
      break;
    default:
      ButtonOk->setText(QString::fromUtf8("确定"));
      ButtonOk->move(half - ButtonOk->width() / 2, ButtonOk->y());
      ButtonOk->show();
      break;
  }
}

int MsgDialogResult(int type, int modalResult) {
  if (!IsKnownType(type)) type = mdtOk;
  switch (modalResult) {
    case mrOk: return (type == mdtOk || type == mdtOkCancel) ? IDOK : IDYES;
    // ButtonCancel reads No in both yes/no sets, so its result becomes IDNO there.
    case mrCancel: return (type == mdtOkCancel || type == mdtRetryCancel) ? IDCANCEL : IDNO;
    // In mdtYesNoCancel this button carries the cancel caption, hence IDCANCEL.
    case mrRetry: return type == mdtRetryCancel ? IDRETRY : IDCANCEL;
    default: return IDCANCEL;
  }
}

int TFormMsgDialog::Show(const std::string& text, const std::string& caption, int type) {
  LabelMsg->setText(QString::fromStdString(text));
  setWindowTitle(QString::fromStdString(caption));
  ArrangeButtons(type);
  return MsgDialogResult(type, platform::ShowModal(this));
}
