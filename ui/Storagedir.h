#pragma once
// TFormStorageDir: default or custom folders for photos and videos. A folder
// value is the text "default" or a folder path; custom folders are chosen
// only through the "..." buttons. Created once at start-up and reused. GUI
// thread.
#include <string>

#include "ui/Modalform.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The folder value that means the program's own folder.
constexpr char kDefaultFolder[] = "default";

class TFormStorageDir : public TModalForm {
  Q_OBJECT
 public:
  explicit TFormStorageDir(QWidget* owner = nullptr);

  void SetPhotoDir(const std::string& value);
  void SetVideoDir(const std::string& value);
  // The dialog has no drawing-folder controls: the value is accepted and
  // dropped, and GetDrawDir always answers "default".
  void SetDrawDir(const std::string& value);
  std::string GetPhotoDir() const;
  std::string GetVideoDir() const;
  std::string GetDrawDir() const;

  QGroupBox* GroupBox1 = nullptr;  // photo
  QRadioButton* RBPhotoDefault = nullptr;
  QRadioButton* RBPhotoCustom = nullptr;
  QLineEdit* EditPhotoDir = nullptr;
  QPushButton* BtnPhotoDir = nullptr;
  QGroupBox* GroupBox2 = nullptr;  // video
  QRadioButton* RBVideoDefault = nullptr;
  QRadioButton* RBVideoCustom = nullptr;
  QLineEdit* EditVideoDir = nullptr;
  QPushButton* BtnVideoDir = nullptr;
  QPushButton* ButtonOk = nullptr;      // checks the folders, then mrOk
  QPushButton* ButtonCancel = nullptr;  // mrCancel

 private:
  // One group's controls and its remembered custom folder.
  struct Group {
    QRadioButton* Default;
    QRadioButton* Custom;
    QLineEdit* Edit;
    QPushButton* Browse;
    std::string* CustomDir;
  };
  Group PhotoGroup();
  Group VideoGroup();
  void SetGroup(const Group& group, const std::string& value);
  void ChooseDefault(const Group& group);
  void ChooseCustom(const Group& group);
  void Browse(const Group& group);
  void ButtonOkClick();

  std::string photoCustomDir;
  std::string videoCustomDir;
};

extern TFormStorageDir* FormStorageDir;
