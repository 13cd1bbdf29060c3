#pragma once
// TModalForm: the base of the program's small modal dialogs. A dialog border
// with a close box, a designed client size scaled by ScaleForm, centred on the
// screen whenever it is shown, touch on the form and its buttons turned into
// mouse clicks, and the modal results the callers compare against. GUI thread.
#include <QDialog>

#include <string>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// Modal results of the class library's forms.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrRetry = 4;

// The installed CJK face that stands for the designs' fonts.
constexpr char kDialogFontFamily[] = "WenQuanYi Micro Hei";

class TModalForm : public QDialog {
  Q_OBJECT
 public:
  // clientWidth x clientHeight is the design size; the subclass builds its
  // controls at design positions and then calls FinishCreate.
  TModalForm(QWidget* owner, int clientWidth, int clientHeight, bool closeBox = true);

  // Ends the modal run with a result (the class library's ModalResult := r).
  void SetModalResult(int result) { done(result); }

  // The close box and Esc give mrCancel, not the 0 of a plain QDialog.
  void reject() override { done(mrCancel); }

 protected:
  // Scales the form for the screen and hooks touch input on the form and on
  // every button; the last step of each subclass's creation.
  void FinishCreate();
  void showEvent(QShowEvent* event) override;
};

// A font of the designs: the dialog face at a pixel size, bold or not.
QFont DialogFont(int pixels, bool bold);

// A child control placed at design coordinates.
QPushButton* MakeButton(QWidget* parent, int x, int y, int w, int h, int fontPixels = 16);
QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, int fontPixels, bool bold);

// The size a top-level window has on screen with its frame: its client size
// plus the frame the platform gives it. A platform that learns the frame only
// from the window manager knows it from the window's first showing on.
QSize OuterSize(QWidget* window);

// Moves a top-level window to the centre of the primary screen's work area.
void CenterOnScreen(QWidget* window);

// A UI text for a Qt widget.
QString UiText(const std::u16string& text);
