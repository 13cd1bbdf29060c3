/*
 * Lets the user pick a 5 or 10 second delay with one click. A TDelayPanel takes presses on itself
 * and, through its event filter, on its labels, and emits Clicked when the button is released
 * inside it. The form connects that signal to Choose, which stores the seconds and closes with
 * mrOk. Closing the form otherwise keeps the earlier choice, so only the modal result tells the
 * cases apart.
 */
#include "ui/Photodelay.h"

#include <QLabel>
#include <QMouseEvent>

#include "ui/Languages.h"
#include "ui/Pointerproc.h"

TFormPhotoDelay* FormPhotoDelay = nullptr;

namespace {

// The class selector keeps the colour on the panel; a bare rule would also reach its child labels.
constexpr char kRaised[] = "TDelayPanel { background-color: palette(button); }";
constexpr char kPressed[] = "TDelayPanel { background-color: rgb(192, 192, 192); }";

}  // namespace

TDelayPanel::TDelayPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setAutoFillBackground(true);
  setStyleSheet(kRaised);
}

void TDelayPanel::SetPressed(bool pressed) { setStyleSheet(pressed ? kPressed : kRaised); }

void TDelayPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetPressed(true);
}

void TDelayPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SetPressed(false);
  // Releasing outside cancels the choice: the colour returns but no signal goes out.
  if (rect().contains(event->position().toPoint())) emit Clicked();
}

// The panel's labels pass their mouse presses to it: a press on a label
// colours and chooses the whole panel.
bool TDelayPanel::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QWidget*>(watched);
  if (!label || label->parentWidget() != this) return false;
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // The handlers expect panel coordinates: a point at (10, 5) in a label at (0, 132) becomes (10,
  // 137).
  const QPointF at = label->mapTo(this, mouse->position().toPoint());
  QMouseEvent forwarded(event->type(), at, mouse->globalPosition(), mouse->button(),
                        mouse->buttons(), mouse->modifiers());
  if (event->type() == QEvent::MouseButtonPress) mousePressEvent(&forwarded);
  else mouseReleaseEvent(&forwarded);
  return true;
}

TFormPhotoDelay::TFormPhotoDelay(QWidget* owner) : TModalForm(owner, 528, 327) {
  setWindowTitle(UiText(LanguageTexts::DelayCapture));
  LabelSelect = MakeLabel(this, 56, 40, 409, 30, 21, false);
  LabelSelect->setAlignment(Qt::AlignCenter);
  LabelSelect->setText(UiText(LanguageTexts::SelectedTiming));
  // The label pointers come in by reference so that the lambda fills the form's members.
  auto makePanel = [this](int x, const char* digits, QLabel*& number, QLabel*& unit) {
    auto* panel = new TDelayPanel(this);
    panel->setGeometry(x, 104, 185, 177);
    number = MakeLabel(panel, 0, 10, 185, 120, 107, false);
    number->setAlignment(Qt::AlignCenter);
    number->setText(digits);
    unit = MakeLabel(panel, 0, 132, 185, 30, 20, false);
    unit->setAlignment(Qt::AlignCenter);
    unit->setText(UiText(LanguageTexts::Seconds));
    for (QLabel* label : {number, unit}) {
      label->installEventFilter(panel);
      label->setAttribute(Qt::WA_TranslucentBackground);
    }
    return panel;
  };
  Panel5Sec = makePanel(56, "5", Label2, LabelSec1);
  Panel10Sec = makePanel(280, "10", Label4, LabelSec2);
  connect(Panel5Sec, &TDelayPanel::Clicked, this, [this] { Choose(5); });
  connect(Panel10Sec, &TDelayPanel::Clicked, this, [this] { Choose(10); });
  FinishCreate();
  // A finger on a panel acts as the mouse on it.
  if (IsWindows10OrLater()) {
    // FinishCreate attaches filters to the form and its push buttons only; the panels are frames.
    new TouchPointerFilter(Panel5Sec);
    new TouchPointerFilter(Panel10Sec);
  }
}

void TFormPhotoDelay::Choose(int seconds) {
  // Stored before the modal run ends, so GetDelay is current when the caller resumes.
  delaySeconds = seconds;
  SetModalResult(mrOk);
}
