#pragma once
// TFormFeedBack: a fixed picture with where to report a problem. Shown by the
// palette's feedback entry; the close box ends it. GUI thread.
#include "ui/Modalform.h"

class QLabel;

class TFormFeedBack : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormFeedBack(QWidget* owner = nullptr);

  QLabel* ImgBack = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TFormFeedBack* FormFeedBack;
