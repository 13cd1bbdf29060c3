/*
 * Builds a dialog that picks a folder for photos and one for videos, each group holding either the
 * program default or a custom path. A small struct of pointers to one group's controls and its
 * remembered folder lets the same handlers serve both groups. Setters load a value into the
 * controls, clicks change them, and getters read the result straight back from them. OK closes the
 * dialog only once each chosen custom folder exists on disk.
 */
#include "ui/Storagedir.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "ui/Languages.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/paths/Paths.h"
#include "ui/Browseforfolder.h"

TFormStorageDir* FormStorageDir = nullptr;

namespace {

constexpr char kBrowseTitle[] = "请选择一个文件夹";
constexpr char kErrorCaption[] = "Error";

// An empty path is refused before the disk is asked. The error_code overload makes a missing or
// unreadable path answer false instead of throwing.
bool IsExistingFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(platform::NativePath(path), ec);
}

}  // namespace

TFormStorageDir::TFormStorageDir(QWidget* owner) : TModalForm(owner, 377, 279) {
  setWindowTitle(UiText(LanguageTexts::Directory));
  // The control pointers are passed by reference because this lambda fills the members themselves.
  // Each pair of radio buttons has its own box as parent, so choosing in one group leaves the
  // other alone.
  auto makeGroup = [this](int top, const std::u16string& title, QGroupBox*& box,
                          QRadioButton*& def, QRadioButton*& custom, QLineEdit*& edit,
                          QPushButton*& browse) {
    box = new QGroupBox(UiText(title), this);
    box->setGeometry(16, top, 345, 105);
    box->setFont(DialogFont(16, true));
    def = new QRadioButton(UiText(LanguageTexts::Default), box);
    def->setGeometry(16, 28, 130, 26);
    custom = new QRadioButton(UiText(LanguageTexts::Custom), box);
    custom->setGeometry(176, 28, 130, 26);
    edit = new QLineEdit(box);
    edit->setGeometry(16, 64, 265, 28);
    // Set explicitly, or the field would inherit the bold font of its box.
    edit->setFont(DialogFont(14, false));
    // Typed folders are never taken: only the "..." button chooses one.
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    browse = MakeButton(box, 291, 64, 38, 28);
    browse->setText("...");
  };
  makeGroup(12, LanguageTexts::PhotoStorageDirectory, GroupBox1, RBPhotoDefault, RBPhotoCustom,
            EditPhotoDir, BtnPhotoDir);
  // The first box ends at 12 + 105 = 117, so 127 leaves a gap of 10.
  makeGroup(127, LanguageTexts::VideoStorageDirectory, GroupBox2, RBVideoDefault, RBVideoCustom,
            EditVideoDir, BtnVideoDir);
  ButtonOk = MakeButton(this, 88, 240, 89, 31);
  ButtonCancel = MakeButton(this, 200, 240, 89, 31);
  ButtonOk->setText(UiText(LanguageTexts::OK));
  ButtonCancel->setText(UiText(LanguageTexts::Cancel));

  // Must follow both makeGroup calls: a Group copies the control pointers, which are null until
  // then. The lambdas keep their own copy of g, as the loop's list is gone when a click arrives.
  for (const Group& g : {PhotoGroup(), VideoGroup()}) {
    connect(g.Default, &QRadioButton::clicked, this, [this, g] { ChooseDefault(g); });
    connect(g.Custom, &QRadioButton::clicked, this, [this, g] { ChooseCustom(g); });
    connect(g.Browse, &QPushButton::clicked, this, [this, g] { Browse(g); });
    SetGroup(g, kDefaultFolder);
  }
  connect(ButtonOk, &QPushButton::clicked, this, &TFormStorageDir::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  FinishCreate();
}

TFormStorageDir::Group TFormStorageDir::PhotoGroup() {
  return {RBPhotoDefault, RBPhotoCustom, EditPhotoDir, BtnPhotoDir, &photoCustomDir};
}

TFormStorageDir::Group TFormStorageDir::VideoGroup() {
  return {RBVideoDefault, RBVideoCustom, EditVideoDir, BtnVideoDir, &videoCustomDir};
}

// setChecked does not emit clicked, so the text and the browse button are set here too. Loading
// "default" also forgets the remembered custom folder.
void TFormStorageDir::SetGroup(const Group& g, const std::string& value) {
  const bool custom = value != kDefaultFolder;
  *g.CustomDir = custom ? value : std::string();
  (custom ? g.Custom : g.Default)->setChecked(true);
  g.Edit->setText(QString::fromStdString(*g.CustomDir));
  g.Browse->setEnabled(custom);
}

// The remembered folder stays untouched, so ChooseCustom can show it again.
void TFormStorageDir::ChooseDefault(const Group& g) {
  g.Edit->clear();
  g.Browse->setEnabled(false);
}

void TFormStorageDir::ChooseCustom(const Group& g) {
  g.Edit->setText(QString::fromStdString(*g.CustomDir));
  g.Browse->setEnabled(true);
}

void TFormStorageDir::Browse(const Group& g) {
  std::string folder;
  // A false return leaves both the shown and the remembered folder as they were.
  if (!BrowseForFolder(this, kBrowseTitle, folder)) return;
  g.Edit->setText(QString::fromStdString(folder));
  *g.CustomDir = folder;
}

void TFormStorageDir::SetPhotoDir(const std::string& value) { SetGroup(PhotoGroup(), value); }
void TFormStorageDir::SetVideoDir(const std::string& value) { SetGroup(VideoGroup(), value); }
void TFormStorageDir::SetDrawDir(const std::string&) {}

// Reads the controls as they stand, so a custom path has been checked only after OK succeeded.
std::string TFormStorageDir::GetPhotoDir() const {
  return RBPhotoDefault->isChecked() ? kDefaultFolder : EditPhotoDir->text().toStdString();
}

std::string TFormStorageDir::GetVideoDir() const {
  return RBVideoDefault->isChecked() ? kDefaultFolder : EditVideoDir->text().toStdString();
}

std::string TFormStorageDir::GetDrawDir() const { return kDefaultFolder; }

void TFormStorageDir::ButtonOkClick() {
  const struct {
    const Group group;
    const std::u16string& error;
  } checks[] = {{PhotoGroup(), LanguageTexts::InvalidPhotoStorageDirectory},
                {VideoGroup(), LanguageTexts::InvalidRecordStorageDirectory}};
  // Photo comes before video, and the first bad folder ends the check with the dialog still open.
  // Custom with nothing chosen counts as bad.
  for (const auto& check : checks) {
    if (!check.group.Custom->isChecked()) continue;
    if (IsExistingFolder(check.group.Edit->text().toStdString())) continue;
    platform::MessageBox(nullptr, ToStd(check.error), kErrorCaption, platform::MB_OK);
    return;
  }
  SetModalResult(mrOk);
}
