/*
 * Builds a dialog of four format choices and two closing buttons; the checked radio button is the
 * only record of the choice.
 */
#include "ui/Pictureformat.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/Languages.h"

TFormPictureFormat* FormPictureFormat = nullptr;

TFormPictureFormat::TFormPictureFormat(QWidget* owner) : TModalForm(owner, 356, 218) {
  setWindowTitle(UiText(LanguageTexts::Format));
  LabelMsg = MakeLabel(this, 32, 24, 292, 30, 16, true);
  LabelMsg->setText(UiText(LanguageTexts::PictureFormatForThePhoto));
  auto radio = [this](int x, int y, const char* text) {
    auto* button = new QRadioButton(QString::fromLatin1(text), this);
    button->setGeometry(x, y, 100, 28);
    button->setFont(DialogFont(16, true));
    return button;
  };
  // Radio buttons with the same parent exclude one another in Qt, so these need no button group.
  RBJpg = radio(72, 72, "JPG");
  RBBmp = radio(204, 72, "BMP");
  RBPng = radio(72, 112, "PNG");
  RBPdf = radio(204, 112, "PDF");
  RBJpg->setChecked(true);
  ButtonOk = MakeButton(this, 72, 164, 89, 33);
  ButtonCancel = MakeButton(this, 196, 164, 89, 33);
  ButtonOk->setText(UiText(LanguageTexts::OK));
  ButtonCancel->setText(UiText(LanguageTexts::Cancel));
  // Neither button touches the radio buttons, so a cancelled change stays checked until a caller
  // sets it again.
  connect(ButtonOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  FinishCreate();
}
