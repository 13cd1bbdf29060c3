/*
 * Runs a modal fault-check wizard as a chain of five steps on the GUI thread. A click on the check
 * button starts a thread for the first step; each thread sends its result back as WM_CHECK_RESULT,
 * and the handler shows the verdict and starts the next step, whether the last one passed or
 * failed. A row table filled at creation ties each step to its labels and texts. checking_ spans
 * the whole chain, and closed_ ends it for good. The main camera's connect thread, if there is
 * one, is suspended at creation and resumed at close.
 */
#include "app/Selfcheck.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "liveview/Maincamconnectthread.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/paths/Paths.h"

TFormSelfCheck* FormSelfCheck = nullptr;

namespace {

namespace T = SelfCheckTexts;

// Index for index with designs in FormCreate and with rows_. RowOf uses step - 1 as the index, so
// all three must keep the order of the step values.
constexpr int kRowTops[] = {128, 174, 221, 272, 320};
const QString kGrey = "color: rgb(128, 128, 128); background: transparent;";
const QString kDark = "color: rgb(51, 51, 51); background: transparent;";

// The parent owns the label. A picture that cannot be loaded gives a null pixmap, so the label
// stays blank and nothing fails.
QLabel* Picture(QWidget* parent, int x, int y, int w, int h, const char* name) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  label->setScaledContents(true);
  label->setPixmap(QPixmap(QString::fromStdString(platform::NativePath(name))));
  return label;
}

QLabel* Text(QWidget* parent, int x, int y, int w, int h, int pixels, bool bold,
             const QString& style, const char* text = "") {
  QLabel* label = MakeLabel(parent, x, y, w, h, pixels, bold);
  label->setStyleSheet(style);
  label->setText(QString::fromUtf8(text));
  return label;
}

void SetText(QLabel* label, const char* text) { label->setText(QString::fromUtf8(text)); }

}  // namespace

bool RunSelfCheckWizard() {
  // ShowModal runs a nested loop, in which a second entry could be triggered; it finds the pointer
  // set and opens nothing.
  if (FormSelfCheck) return false;
  FormSelfCheck = new TFormSelfCheck();
  platform::ShowModal(FormSelfCheck);
  delete FormSelfCheck;
  // Cleared only after the delete: the destructor may still wait for step threads, and until it
  // returns the wizard counts as existing.
  FormSelfCheck = nullptr;
  return true;
}

// The fixed positions in FormCreate are laid out in this 628 by 396 space. An empty exeDir is
// resolved here once, and every step thread gets the result.
TFormSelfCheck::TFormSelfCheck(QWidget* owner, const std::string& exeDir)
    : TModalForm(owner, 628, 396),
      MessageWindow("TFormSelfCheck", std::string(), false),
      exeDir_(exeDir.empty() ? platform::ExeDir() : exeDir) {
  FormCreate();
}

TFormSelfCheck::~TFormSelfCheck() {
  // A step that reports from now on is answered 0 by the message layer.
  UnregisterWindow();
  // Covers a form destroyed without passing through done; after done this call returns at once
  // because closed_ is set.
  FormClose();
}

void TFormSelfCheck::FormCreate() {
  setWindowTitle(QString::fromUtf8("故障检测"));
  setAutoFillBackground(true);
  setStyleSheet("TFormSelfCheck { background: white; }");
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  ImageHeader = Picture(this, 24, 22, 64, 64, "images\\selfcheck_header.png");
  LabelCheck = Text(this, 104, 40, 360, 28, 19, true, kDark, T::HeaderIdle);
  LabelCheckOver1 = Text(this, 104, 26, 360, 26, 19, true, kDark, T::End1);
  LabelCheckOver2 = Text(this, 104, 56, 360, 24, 16, false, kGrey, T::End2);
  LabelCheckOver1->hide();
  LabelCheckOver2->hide();

  ImgAutoCheck = Picture(this, 474, 48, 120, 30, "images\\selfcheck_button.png");
  ImgAutoCheck->setCursor(Qt::PointingHandCursor);
  LabelAutoCheck = Text(this, 474, 48, 120, 30, 19, true,
                        "color: white; background: transparent;", "一键检测");
  LabelAutoCheck->setAlignment(Qt::AlignCenter);
  LabelAutoCheck->setCursor(Qt::PointingHandCursor);
  ImgAutoCheck->installEventFilter(this);
  LabelAutoCheck->installEventFilter(this);

  Separator = new QFrame(this);
  Separator->setGeometry(0, 104, 628, 1);
  Separator->setStyleSheet("background: rgb(226, 230, 238);");

  // Holds the addresses of the label members, so that one loop can create the labels, set the
  // named members and fill rows_. For i = 1 the decoder row gets top 174, with both of its marks
  // at 175.
  struct Design {
    QLabel **icon, **name, **hint, **ok, **error;
    const char* picture;
    const char* caption;
    const char *hintText, *passText, *failText;
  } const designs[] = {
      {&ImageHardLink, &LabelHardLink, &LabelHardLinkHint, &ImageHardLinkCheckOk,
       &ImageHardLinkCheckError, "images\\selfcheck_hardware.png", "硬件连接", T::HardwareHint,
       T::HardwarePassed, T::HardwareFailed},
      {&ImageDecoderDriver, &LabelDecoderDriver, &LabelDecoderDriverHint,
       &ImageDecoderDriverCheckOk, &ImageDecoderDriverCheckError, "images\\selfcheck_decoder.png",
       "图像解码器", T::DecoderHint, T::DecoderPassed, T::DecoderFailed},
      {&ImageDisplayDriver, &LabelDisplayDriver, &LabelDisplayDriverHint,
       &ImageDisplayDriverCheckOk, &ImageDisplayDriverCheckError, "images\\selfcheck_display.png",
       "显卡驱动", T::DisplayHint, T::DisplayPassed, T::DisplayFailed},
      {&ImageCameraOcupied, &LabelCameraOcupied, &LabelCameraOcupiedHint,
       &ImageCameraOcupiedCheckOk, &ImageCameraOcupiedCheckError, "images\\selfcheck_camera.png",
       "摄像头占用", T::CameraHint, T::CameraPassed, T::CameraFailed},
      {&ImageSoftVersion, &LabelSoftVersion, &LabelSoftVersionHint, &ImageSoftVersionCheckOk,
       &ImageSoftVersionCheckError, "images\\selfcheck_software.png", "软件版本",
       T::SoftwareHint, T::SoftwarePassed, T::SoftwareFailed},
  };
  for (int i = 0; i < 5; ++i) {
    const Design& d = designs[i];
    const int top = kRowTops[i];
    *d.icon = Picture(this, 24, top, 32, 32, d.picture);
    *d.name = Text(this, 74, top, 108, 32, 16, true, kDark, d.caption);
    *d.hint = Text(this, 184, top, 386, 32, 16, false, kGrey, d.hintText);
    *d.ok = Picture(this, 574, top + 1, 29, 29, "images\\check_ok.png");
    *d.error = Picture(this, 574, top + 1, 29, 29, "images\\check_error.png");
    (*d.ok)->hide();
    (*d.error)->hide();
    // Must follow the assignments above, as it copies the label pointers themselves. The texts are
    // constants with static lifetime, so keeping bare pointers to them is enough.
    rows_[i] = Row{*d.icon, *d.name, *d.hint, *d.ok, *d.error, d.hintText, d.passText, d.failText};
  }

  ImageFeedback = Picture(this, 535, 366, 38, 32, "images\\selfcheck_feedback.png");
  LabelFeedback = Text(this, 574, 367, 32, 21, 16, false, kGrey, "反馈");
  LabelFeedback->setAlignment(Qt::AlignCenter);

  // The contact panel: our own pictures; who to contact is the supplier's to
  // say, so the captions send the user there rather than to a number.
  ImageContactScan = Picture(this, 128, 159, 118, 118, "images\\contact_scan.png");
  LabelContactScan1 = Text(this, 160, 289, 120, 22, 16, true, kDark, "扫一扫");
  LabelContactScan2 = Text(this, 125, 316, 200, 22, 16, true, kDark, "关注服务号获取帮助");
  ImageContactPhone = Picture(this, 370, 159, 118, 118, "images\\contact_phone.png");
  LabelContactPhone1 = Text(this, 380, 289, 160, 22, 16, true, kDark, "全国服务热线");
  LabelContactPhone2 = Text(this, 373, 316, 220, 22, 16, true, kDark, "请咨询您的供应商");
  // Needs rows_ filled already, since it walks the rows to show them.
  ShowContactPanel(false);

  FinishCreate();
  // Never shown in this form.
  ImageFeedback->hide();
  LabelFeedback->hide();

  // The camera steps close and reopen the main camera: its connect thread
  // keeps still while the wizard is up.
  if (MainCamConnectThread* t = mainCamConnectThread.load(); t && !t->Suspended())
    t->RequestSuspend();
}

// Picture and caption cover the same rectangle, so both act as one button. A press only greys the
// caption; the click comes on release, and only if the pointer is still inside the label. At the
// design size of 120 by 30, a release at (130, 10) turns the caption white again and starts
// nothing.
bool TFormSelfCheck::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImgAutoCheck || watched == LabelAutoCheck) {
    if (event->type() == QEvent::MouseButtonPress) {
      LabelAutoCheck->setStyleSheet("color: rgb(128, 128, 128); background: transparent;");
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      LabelAutoCheck->setStyleSheet("color: white; background: transparent;");
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
        ImgAutoCheckClick();
      return true;
    }
  }
  return TModalForm::eventFilter(watched, event);
}

void TFormSelfCheck::Dispatch(TMessage& message) {
  if (message.Msg == WM_CHECK_RESULT) WMCheckResult(message);
  else MessageWindow::Dispatch(message);
}

// Both labels change together: either can be pressed, while ImgAutoCheckClick looks only at the
// picture's state.
void TFormSelfCheck::DisableCheckButton() {
  ImgAutoCheck->setEnabled(false);
  LabelAutoCheck->setEnabled(false);
}

void TFormSelfCheck::EnableCheckButton() {
  ImgAutoCheck->setEnabled(true);
  LabelAutoCheck->setEnabled(true);
}

// The one-line heading (top 40) overlaps the two-line closing one (tops 26 and 56), so showing one
// means hiding the other. Rows go back to their design hints with neither mark.
void TFormSelfCheck::ResetCheckRows() {
  LabelCheckOver1->hide();
  LabelCheckOver2->hide();
  SetText(LabelCheck, T::HeaderIdle);
  LabelCheck->show();
  for (Row& row : rows_) {
    SetText(row.hint, row.hintText);
    row.ok->hide();
    row.error->hide();
  }
}

// isHidden asks for the label's own flag; isVisible would also be false whenever the form itself
// is not on screen.
bool TFormSelfCheck::ContactPanelShown() const { return !ImageContactScan->isHidden(); }

void TFormSelfCheck::ShowContactPanel(bool show) {
  for (QLabel* l : {ImageContactScan, LabelContactScan1, LabelContactScan2, ImageContactPhone,
                    LabelContactPhone1, LabelContactPhone2})
    l->setVisible(show);
  // The panel and the rows share the same area. Marks are hidden with the rows but not brought
  // back with them; the next run sets them anew.
  for (Row& row : rows_) {
    row.icon->setVisible(!show);
    row.name->setVisible(!show);
    row.hint->setVisible(!show);
    if (show) {
      row.ok->hide();
      row.error->hide();
    }
  }
}

void TFormSelfCheck::ImgAutoCheckClick() {
  // A disabled button takes no click: one run at a time.
  if (checking_ || !ImgAutoCheck->isEnabled() || closed_) return;
  if (ContactPanelShown()) ShowContactPanel(false);
  DisableCheckButton();
  // Comes before the texts below, because it writes the idle heading and the design hints that
  // they replace.
  ResetCheckRows();
  SetText(LabelCheck, T::Checking);
  for (Row& row : rows_) SetText(row.hint, T::Waiting);
  SetText(RowOf(scsHardware).hint, T::Checking);
  checking_ = true;
  StartStep(scsHardware);
}

void TFormSelfCheck::ImageFeedbackClick() {
  if (ContactPanelShown()) return;
  ShowContactPanel(true);
}

void TFormSelfCheck::StartStep(SelfCheckStep step) {
  // Steps that have reported end right after; join those that did.
  for (auto it = ending_.begin(); it != ending_.end();)
    it = (*it)->Finished() ? ending_.erase(it) : std::next(it);
  // The previous step may still be inside the SendMessage that led here. Destroying it now would
  // wait for a thread that itself waits for this handler to return, so it is parked in ending_ and
  // removed at a later start or at close.
  if (step_) ending_.push_back(std::move(step_));
  step_ = std::make_unique<SelfCheckThread>(Handle(), exeDir_);
  step_->SetStep(step);
  step_->SetHardwareFailed(hardwareFailed_);
  // Last, because Execute reads the step and the hardware outcome without a lock.
  step_->Resume();
}

// Sets both marks each time, so a later verdict replaces an earlier one: dcrInstalling with -1
// shows neither, then dcrRepaired with 0 brings up the ok mark.
void TFormSelfCheck::ShowVerdict(SelfCheckStep step, const char* text, int icon) {
  Row& row = RowOf(step);
  SetText(row.hint, text);
  row.ok->setVisible(icon == 0);
  row.error->setVisible(icon == 1);
}

void TFormSelfCheck::StartNext(SelfCheckStep next) {
  SetText(RowOf(next).hint, T::Checking);
  StartStep(next);
}

// Runs while the reporting thread waits in its send. WParam is the step, LParam its result; except
// for the decoder step, 0 means passed and anything else failed.
void TFormSelfCheck::WMCheckResult(TMessage& message) {
  // A report served while FormClose waits would otherwise start a new thread in a closing form.
  if (closed_) return;
  const auto step = static_cast<int>(message.WParam);
  const auto result = static_cast<int>(message.LParam);
  switch (step) {
    case scsHardware:
      // Kept for the rest of the run: StartStep hands it to each later thread, and the camera step
      // does not open the camera when it is set.
      hardwareFailed_ = result != 0;
      ShowVerdict(scsHardware, result == 0 ? T::HardwarePassed : T::HardwareFailed,
                  result == 0 ? 0 : 1);
      StartNext(scsDecoder);
      break;
    case scsDecoder:
      switch (result) {
        case dcrOk: ShowVerdict(scsDecoder, T::DecoderPassed, 0); break;
        case dcrMissing: ShowVerdict(scsDecoder, T::DecoderFailed, 1); break;
        // An interim report: the same thread sends a final one after the installer. Returning here
        // keeps the display step from being started twice.
        case dcrInstalling: ShowVerdict(scsDecoder, T::DecoderInstalling, -1); return;
        case dcrRepaired: ShowVerdict(scsDecoder, T::DecoderRepaired, 0); break;
        case dcrRepairFailed: ShowVerdict(scsDecoder, T::DecoderRepairFailed, 1); break;
        default: return;
      }
      StartNext(scsDisplayDriver);
      break;
    case scsDisplayDriver:
      ShowVerdict(scsDisplayDriver, result == 0 ? T::DisplayPassed : T::DisplayFailed,
                  result == 0 ? 0 : 1);
      StartNext(scsCameraInUse);
      break;
    case scsCameraInUse:
      ShowVerdict(scsCameraInUse, result == 0 ? T::CameraPassed : T::CameraFailed,
                  result == 0 ? 0 : 1);
      StartNext(scsSoftware);
      break;
    case scsSoftware:
      ShowVerdict(scsSoftware, result == 0 ? T::SoftwarePassed : T::SoftwareFailed,
                  result == 0 ? 0 : 1);
      // The chain is over and another run may start. The last thread stays in step_ until the next
      // StartStep or FormClose.
      checking_ = false;
      EnableCheckButton();
      LabelCheck->hide();
      LabelCheckOver1->show();
      LabelCheckOver2->show();
      break;
    default:
      break;
  }
}

void TFormSelfCheck::done(int result) {
  FormClose();
  TModalForm::done(result);
}

void TFormSelfCheck::FormClose() {
  if (closed_) return;
  // Set before any waiting, so that reports and clicks arriving meanwhile are refused.
  closed_ = true;
  // The running step ends (an installer it waits for is ended with it); its
  // report, served while we wait, is ignored now.
  if (step_) step_->Terminate();
  step_.reset();
  ending_.clear();
  checking_ = false;
  // Only after all step threads are gone, so the connect thread does not compete with a step for
  // the camera.
  if (MainCamConnectThread* t = mainCamConnectThread.load(); t && t->Suspended()) t->Resume();
}
