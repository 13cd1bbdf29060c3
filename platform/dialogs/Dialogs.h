#pragma once
// Modal dialogs, message boxes and file and folder pickers all go through this
// one service, so tests can answer them without a user. GUI thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QDialog;
class QPalette;

namespace platform {

// Message box buttons and results, with the values the system compares against.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_YESNO = 0x4;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct DialogRequest {
  enum Kind { kMessageBox, kModalForm, kOpenFile, kSaveFile, kFolder, kOpenFiles } kind = kMessageBox;
  std::string caption;
  std::string text;       // message text, or the start folder of a picker
  std::string filter;     // file pickers: "Pictures (*.jpg *.png)"
  int flags = 0;          // message boxes: MB_* flags
  QWidget* form = nullptr;  // modal forms: the form shown
};

// An answer: the result code (message box, modal form) and, for pickers, the
// chosen path ("" = cancelled) or, picking several files, the chosen paths
// in their order (none = cancelled).
struct DialogAnswer {
  int result = 0;
  std::string path;
  std::vector<std::string> paths;
};

// The look of every box and picker of this service, and of the program's own
// small dialogs: dark text on a light face, as a standard message box. A box
// takes it whatever window owns it; it never takes that window's colours.
QPalette DialogPalette();

// Turns design pixels (of a 1920 x 1080 screen) into screen pixels, so boxes
// and pickers grow with the screen as the forms do. Set once by the scaling
// code; until then sizes stay as designed. GUI thread.
using DialogScaler = int (*)(int designPixels);
void SetDialogScaler(DialogScaler scaler);

// While a handler is set, every request goes to it instead of the screen.
// Returning nullopt lets the real dialog run.
using DialogHandler = std::function<std::optional<DialogAnswer>(const DialogRequest&)>;
void SetDialogHandler(DialogHandler handler);

// The program is ending: every modal dialog, message box and picker that is
// up ends now as if cancelled, and every later request is answered at once
// with IDCANCEL (pickers: "") without showing anything. For good.
void EndModalDialogs();
bool ModalDialogsEnded();

// The boxes and pickers below stand above their parent's window, with the
// look and size above rather than the parent's.
int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, int flags);

// Shows a form modally and returns its modal result.
int ShowModal(QDialog* form);

// File and folder pickers; "" when cancelled.
std::string PickOpenFile(QWidget* parent, const std::string& caption, const std::string& startDir,
                         const std::string& filter);
std::string PickSaveFile(QWidget* parent, const std::string& caption, const std::string& startDir,
                         const std::string& filter);
// Several existing files at once, in the order chosen; none when cancelled.
// The filter may also be written "Name|*.a;*.b" (one entry).
std::vector<std::string> PickOpenFiles(QWidget* parent, const std::string& caption,
                                       const std::string& startDir, const std::string& filter);
std::string PickFolder(QWidget* parent, const std::string& caption, const std::string& startDir);

}  // namespace platform
