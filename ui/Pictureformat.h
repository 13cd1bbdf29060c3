#pragma once
// TFormPictureFormat: the file format of photos and drawings (JPG, BMP, PNG,
// PDF). The palette checks the current one before showing and reads the
// checked one after mrOk. Created once at start-up and reused. GUI thread.
#include "ui/Modalform.h"

class QLabel;
class QPushButton;
class QRadioButton;

class TFormPictureFormat : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormPictureFormat(QWidget* owner = nullptr);

  QLabel* LabelMsg = nullptr;
  QRadioButton* RBJpg = nullptr;
  QRadioButton* RBBmp = nullptr;
  QRadioButton* RBPng = nullptr;
  QRadioButton* RBPdf = nullptr;
  QPushButton* ButtonOk = nullptr;      // mrOk
  QPushButton* ButtonCancel = nullptr;  // mrCancel
};

extern TFormPictureFormat* FormPictureFormat;
