#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex gHandlerMutex;
DialogHandler gHandler;

std::atomic<bool> gEnded{false};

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

  QMessageBox box(parent);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (flags & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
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
  QString chosen;
  switch (kind) {
    case DialogRequest::kOpenFile:
      chosen = QFileDialog::getOpenFileName(parent, Q(caption), Q(startDir), Q(filter));
      break;
    case DialogRequest::kSaveFile:
      chosen = QFileDialog::getSaveFileName(parent, Q(caption), Q(startDir), Q(filter));
      break;
    default:
      chosen = QFileDialog::getExistingDirectory(parent, Q(caption), Q(startDir));
      break;
  }
  return chosen.toStdString();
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
  QFileDialog dialog(parent, Q(caption), Q(startDir), DialogFilter(filter));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setSizeGripEnabled(true);
  std::vector<std::string> chosen;
  if (dialog.exec() != QDialog::Accepted) return chosen;
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
  return chosen;
}

std::string PickFolder(QWidget* parent, const std::string& caption, const std::string& startDir) {
  return Pick(DialogRequest::kFolder, parent, caption, startDir, {});
}

}  // namespace platform
