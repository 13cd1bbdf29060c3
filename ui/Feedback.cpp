/*
 * Lays four text labels over a background picture that fills the whole form. The constructor
 * builds everything but the picture; showEvent loads it on the first showing.
 */
#include "ui/Feedback.h"

#include <QLabel>
#include <QPixmap>

#include "ui/Languages.h"
#include "platform/paths/Paths.h"

TFormFeedBack* FormFeedBack = nullptr;

namespace {

constexpr char kFeedbackPicture[] = "images\\feedback.png";

}  // namespace

TFormFeedBack::TFormFeedBack(QWidget* owner) : TModalForm(owner, 520, 357) {
  setWindowTitle(QString::fromUtf8("反馈建议"));
  // Created before the labels: Qt stacks later siblings on top, so the texts stay in front of the
  // picture.
  ImgBack = new QLabel(this);
  ImgBack->setGeometry(0, 0, 520, 357);
  ImgBack->setScaledContents(true);
  const QString text = "color: rgb(40, 48, 72); background: transparent;";
  Label1 = MakeLabel(this, 40, 230, 200, 30, 20, true);
  Label1->setText(UiText(LanguageTexts::RavenorOrbivue67));
  Label2 = MakeLabel(this, 40, 264, 200, 60, 14, false);
  Label2->setText(QString::fromUtf8("感谢您使用本软件，\n欢迎提出问题与建议。"));
  Label3 = MakeLabel(this, 270, 230, 230, 30, 16, true);
  Label3->setText(QString::fromUtf8("问题反馈"));
  Label4 = MakeLabel(this, 270, 264, 230, 60, 14, false);
  Label4->setText(QString::fromUtf8("请联系为您安装本软件的供应商，\n并说明软件版本与问题现象。"));
  for (QLabel* label : {Label1, Label2, Label3, Label4}) {
    label->setStyleSheet(text);
    label->setWordWrap(true);
  }
  FinishCreate();
}

// A failed load leaves the pixmap null, so the next showing tries again; after a success the file
// is not read again.
void TFormFeedBack::showEvent(QShowEvent* event) {
  // Built at every start and rarely opened: the picture is read when the
  // window is first shown.
  if (ImgBack->pixmap().isNull())
    ImgBack->setPixmap(QPixmap(QString::fromStdString(platform::NativePath(kFeedbackPicture))));
  TModalForm::showEvent(event);
}
