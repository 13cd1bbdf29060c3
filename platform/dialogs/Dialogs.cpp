#include "platform/dialogs/Dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QSplitter>
#include <QString>
#include <QStyle>
#include <QTreeView>
#include <QWindow>

#include <atomic>
#include <mutex>

#include "platform/fonts/FontMap.h"

namespace platform {
namespace {

std::mutex gHandlerMutex;
DialogHandler gHandler;

std::atomic<bool> gEnded{false};

// Written once by the scaling code on the GUI thread, read there too.
std::atomic<DialogScaler> gScaler{nullptr};

// Design sizes on a 1920 x 1080 screen.
constexpr int kBoxFontPixels = 14;
constexpr int kBoxIconPixels = 32;
constexpr int kSmallIconPixels = 16;
constexpr int kPickerWidth = 840, kPickerHeight = 520;
constexpr int kPickerPlacesWidth = 170;

int Scaled(int designPixels) {
  const DialogScaler scaler = gScaler.load();
  return scaler ? scaler(designPixels) : designPixels;
}

// A box or picker as this service shows it: its own light look and a font
// that grows with the screen. It is made without a parent widget and only
// stands above the owner's window: as a child window it would take the
// owner's style sheet, and the main window's sheet paints every widget under
// it dark grey.
void Dress(QWidget* dialog, QWidget* owner) {
  dialog->setPalette(DialogPalette());
  dialog->setAutoFillBackground(true);
  QFont font(InstalledFontFamily(QString::fromUtf8("微软雅黑")));
  font.setPixelSize(Scaled(kBoxFontPixels));
  dialog->setFont(font);
  if (!owner) return;
  QWidget* ownerWindow = owner->window();
  dialog->winId();
  ownerWindow->winId();
  if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(ownerWindow->windowHandle());
}

// The small icons on buttons, lists and drop-down lists grow with the font.
void ScaleSmallIcons(QWidget* dialog) {
  const int side = Scaled(kSmallIconPixels);
  const QSize size(side, side);
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) button->setIconSize(size);
  for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) view->setIconSize(size);
  for (QComboBox* box : dialog->findChildren<QComboBox*>()) box->setIconSize(size);
}

QStyle::StandardPixmap BoxIcon(int flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

// The picker's list shows every column whole: the name takes the room left
// by the others, which are as wide as what they show.
void FitPickerColumns(QFileDialog& dialog) {
  for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
    QHeaderView* header = view->header();
    if (header->count() == 0) continue;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

// Runs a picker with this service's look and size; the chosen files, none
// when cancelled.
std::vector<std::string> RunPicker(QFileDialog& dialog, QWidget* owner) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dress(&dialog, owner);
  dialog.resize(Scaled(kPickerWidth), Scaled(kPickerHeight));
  dialog.setSizeGripEnabled(true);
  FitPickerColumns(dialog);
  ScaleSmallIcons(&dialog);
  // The places beside the list wide enough for their names.
  if (auto* splitter = dialog.findChild<QSplitter*>())
    splitter->setSizes({Scaled(kPickerPlacesWidth), Scaled(kPickerWidth - kPickerPlacesWidth)});
  std::vector<std::string> chosen;
  if (dialog.exec() != QDialog::Accepted) return chosen;
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
  return chosen;
}

std::optional<DialogAnswer> AskHandler(const DialogRequest& req) {
  if (gEnded.load()) return DialogAnswer{IDCANCEL, {}};
  DialogHandler handler;
  {
    std::lock_guard lock(gHandlerMutex);
    handler = gHandler;
  }
  if (!handler) return std::nullopt;
  return handler(req);
}

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }

// "Name|*.a;*.b" as the file dialog writes it: "Name (*.a *.b)".
QString DialogFilter(const std::string& filter) {
  const QString f = Q(filter);
  const int bar = f.indexOf('|');
  if (bar < 0) return f;
  QString patterns = f.mid(bar + 1);
  patterns.replace(';', ' ');
  return f.left(bar) + " (" + patterns + ")";
}

}  // namespace

void EndModalDialogs() {
  gEnded.store(true);
  // Innermost first: a dialog opened from another one ends before its owner.
  for (int pass = 0; pass < 16; ++pass) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) break;
    dialog->reject();
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
  }
}

bool ModalDialogsEnded() { return gEnded.load(); }

QPalette DialogPalette() {
  // The face and text colours of a standard Windows box.
  const QColor face(240, 240, 240), text(0, 0, 0), base(255, 255, 255);
  QPalette p(text, face, base, QColor(160, 160, 160), QColor(200, 200, 200), text, base, base, face);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Button, QColor(225, 225, 225));
  p.setColor(QPalette::AlternateBase, QColor(246, 246, 246));
  p.setColor(QPalette::Highlight, QColor(0, 120, 215));
  p.setColor(QPalette::HighlightedText, base);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(109, 109, 109));
  p.setColor(QPalette::Link, QColor(0, 102, 204));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(109, 109, 109));
  return p;
}

void SetDialogScaler(DialogScaler scaler) { gScaler.store(scaler); }

void SetDialogHandler(DialogHandler handler) {
  std::lock_guard lock(gHandlerMutex);
  gHandler = std::move(handler);
}

int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, int flags) {
  DialogRequest req;
  req.kind = DialogRequest::kMessageBox;
  req.caption = caption;
  req.text = text;
  req.flags = flags;
  if (auto answer = AskHandler(req)) return answer->result;

  QMessageBox box;
  Dress(&box, parent);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  if (flags & 0xF0) {
    const int icon = Scaled(kBoxIconPixels);
    QPixmap picture = box.style()->standardIcon(BoxIcon(flags), nullptr, &box).pixmap(icon, icon);
    // A style may have the icon no larger than its design size.
    if (picture.width() < icon) picture = picture.scaled(icon, icon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    box.setIconPixmap(picture);
  }
  switch (flags & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  ScaleSmallIcons(&box);
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}

int ShowModal(QDialog* form) {
  DialogRequest req;
  req.kind = DialogRequest::kModalForm;
  req.caption = form ? form->windowTitle().toStdString() : std::string();
  req.form = form;
  if (auto answer = AskHandler(req)) return answer->result;
  return form ? form->exec() : IDCANCEL;
}

static std::string Pick(DialogRequest::Kind kind, QWidget* parent, const std::string& caption,
                        const std::string& startDir, const std::string& filter) {
  DialogRequest req;
  req.kind = kind;
  req.caption = caption;
  req.text = startDir;
  req.filter = filter;
  if (auto answer = AskHandler(req)) return answer->path;
  QFileDialog dialog(nullptr, Q(caption), Q(startDir), DialogFilter(filter));
  switch (kind) {
    case DialogRequest::kOpenFile:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case DialogRequest::kSaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    default:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  const std::vector<std::string> chosen = RunPicker(dialog, parent);
  return chosen.empty() ? std::string() : chosen.front();
}

std::string PickOpenFile(QWidget* parent, const std::string& caption, const std::string& startDir,
                         const std::string& filter) {
  return Pick(DialogRequest::kOpenFile, parent, caption, startDir, filter);
}

std::string PickSaveFile(QWidget* parent, const std::string& caption, const std::string& startDir,
                         const std::string& filter) {
  return Pick(DialogRequest::kSaveFile, parent, caption, startDir, filter);
}

std::vector<std::string> PickOpenFiles(QWidget* parent, const std::string& caption,
                                       const std::string& startDir, const std::string& filter) {
  DialogRequest req;
  req.kind = DialogRequest::kOpenFiles;
  req.caption = caption;
  req.text = startDir;
  req.filter = filter;
  if (auto answer = AskHandler(req)) {
    if (!answer->paths.empty() || answer->path.empty()) return answer->paths;
    return {answer->path};
  }
  QFileDialog dialog(nullptr, Q(caption), Q(startDir), DialogFilter(filter));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  return RunPicker(dialog, parent);
}

std::string PickFolder(QWidget* parent, const std::string& caption, const std::string& startDir) {
  return Pick(DialogRequest::kFolder, parent, caption, startDir, {});
}

}  // namespace platform
