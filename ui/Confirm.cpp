/*
 * Builds a two-button modal question whose click handlers do nothing but set the modal result, so
 * the code that shows the form must act on the answer.
 */
#include "ui/Confirm.h"

#include <QLabel>
#include <QPushButton>

TFormConfirm* FormConfirm = nullptr;

TFormConfirm::TFormConfirm(QWidget* owner) : TModalForm(owner, 276, 150) {
  setWindowTitle(QString::fromUtf8("进入板书"));
  setFont(DialogFont(16, true));
  Label1 = MakeLabel(this, 72, 24, 128, 22, 16, true);
  Label1->setText(QString::fromUtf8("确定要进入板书？"));
  Button1 = MakeButton(this, 40, 88, 81, 33);
  Button1->setText(QString::fromUtf8("确定"));
  Button2 = MakeButton(this, 160, 88, 75, 33);
  Button2->setText(QString::fromUtf8("取消"));
  // The form is also the connection's context, so the handler cannot run once the form is
  // destroyed.
  connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Button2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  FinishCreate();
}
