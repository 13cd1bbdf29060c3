/*
 * Shows the setup dialog in which the user picks a camera hotspot, and saves the choice.
 * FormCreate starts a scan thread whose results arrive through Dispatch in WMScanResult, which
 * adds new names to the list. The buttons are plain labels: eventFilter turns a press and release
 * on them into ImageBindClick or ImageCloseClick. Binding writes the settings file first and then
 * updates the camera API. The destructor, closeEvent and done all run FormClose, so the scan
 * thread does not outlive the dialog.
 */
#include "camera/Wifilist.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>

#include "ui/Languages.h"
#include "ui/Pointerproc.h"
#include "ui/Scale.h"
#include "camera/Wifi_camera_api.h"
#include "camera/Wificamscanthread.h"
#include "platform/inifile/IniFile.h"
#include "platform/protect/Protect.h"

namespace {

constexpr int FormWidth = 311, FormHeight = 401;
constexpr int ListItemHeight = 38;
// Marks the pixels cut out of the window. Nothing visible on the background may use this exact
// colour, or it would become a hole.
const QColor TransparentColor(1, 1, 1);
const QColor ListColor(255, 181, 115);
const QColor ButtonColor(63, 63, 63);
const char* const FormFontName = "微软雅黑";

// Carriage returns are removed so that a line feed alone breaks the line in a label.
QString Text(const std::u16string& s) { return QString::fromStdU16String(s).remove('\r'); }

// The background: a rounded dark card with a lighter header, on the
// see-through colour.
QPixmap DrawBackground() {
  QImage img(FormWidth, FormHeight, QImage::Format_RGB32);
  img.fill(TransparentColor);
  QPainter p(&img);
  // Smoothed corners would blend with the see-through colour, no longer match it exactly and stay
  // behind as a dark fringe around the window.
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath card;
  card.addRoundedRect(QRectF(0, 0, FormWidth, FormHeight), 10, 10);
  p.fillPath(card, QColor(38, 38, 38));
  QPainterPath header;
  header.addRoundedRect(QRectF(0, 0, FormWidth, 34), 10, 10);
  p.fillPath(header, QColor(232, 120, 40));
  // Squares off the header's lower corners: the rounded shape ends at y = 34 with a radius of 10,
  // and this strip covers y = 20 to 34.
  p.fillRect(QRect(0, 20, FormWidth, 14), QColor(232, 120, 40));
  p.setPen(QColor(80, 80, 80));
  p.drawLine(16, 280, FormWidth - 16, 280);
  return QPixmap::fromImage(img);
}

QPixmap DrawButton(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(fill);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
  return QPixmap::fromImage(img);
}

QPixmap DrawClose(bool pressed) {
  QImage img(30, 30, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (pressed) {
    p.setBrush(QColor(200, 60, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(3, 3, 24, 24));
  }
  p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 10), QPointF(20, 20));
  p.drawLine(QPointF(20, 10), QPointF(10, 20));
  return QPixmap::fromImage(img);
}

// Items drawn by the form: fixed height, the SSID in the list's font.
class WifiItemDelegate : public QStyledItemDelegate {
 public:
  explicit WifiItemDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The height set on the list comes first; 38 serves only when that gives zero or less.
    const int h = GetItemHeight(list_);
    return QSize(option.rect.width(), h > 0 ? h : ListItemHeight);
  }
  // The base class is not called, so the style adds no focus frame or hover effect of its own.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? QColor(232, 120, 40) : ListColor);
    p->setPen(selected ? Qt::white : Qt::black);
    p->setFont(list_->font());
    p->drawText(option.rect.adjusted(8, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                index.data().toString());
  }

 private:
  QListWidget* list_;  // borrowed: the delegate's parent
};

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, const QColor& color, int px,
                  bool bold, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  l->setGeometry(x, y, w, h);
  QFont f(FormFontName);
  f.setPixelSize(px);
  f.setBold(bold);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  l->setAlignment(align);
  return l;
}

}  // namespace

bool WriteWifiSettings(const std::string& iniPath, const std::string& name,
                       const std::string& passPhrase) {
  // A line break would split the entry in the settings file. The length 3 is passed because the
  // literal's own zero would otherwise end the string after two characters.
  if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  // Done before the file is opened, so a failure here leaves the old name and password in place.
  const std::string protectedForm = platform::ProtectText(passPhrase);
  if (protectedForm.empty()) return false;  // never the pass phrase in the clear
  try {
    platform::TIniFile ini(iniPath);
    ini.WriteString("Wifi", "Name", name);
    ini.WriteString("Wifi", "Password", protectedForm);
  } catch (const platform::EIniFileException&) {
    return false;
  }
  return true;
}

TFormWifiList::TFormWifiList(QWidget* owner)
    : QDialog(owner), MessageWindow("TFormWifiList", "FormWifiList", false) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setObjectName("FormWifiList");
  resize(FormWidth, FormHeight);
  QFont f(FormFontName);
  f.setPixelSize(16);
  f.setBold(true);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, TransparentColor);
  setPalette(pal);
  setAutoFillBackground(true);

  ImageBack = new QLabel(this);
  ImageBack->setGeometry(0, 0, FormWidth, FormHeight);
  ImageBack->setScaledContents(true);
  LabelTitle = MakeLabel(this, 13, 6, 236, 22, Qt::white, 16, true, Qt::AlignLeft | Qt::AlignVCenter);

  ListBoxWifiName = new QListWidget(this);
  ListBoxWifiName->setGeometry(26, 78, 250, 190);
  ListBoxWifiName->setFrameShape(QFrame::NoFrame);
  ListBoxWifiName->setItemDelegate(new WifiItemDelegate(ListBoxWifiName));
  // Lets Qt measure one item and use that size for the whole list, which holds because the
  // delegate gives every row the same height.
  ListBoxWifiName->setUniformItemSizes(true);
  ListBoxWifiName->setSelectionMode(QAbstractItemView::SingleSelection);
  QFont lf(FormFontName);
  lf.setPixelSize(24);
  ListBoxWifiName->setFont(lf);
  QPalette lp = ListBoxWifiName->palette();
  lp.setColor(QPalette::Base, ListColor);
  ListBoxWifiName->setPalette(lp);
  SetItemHeight(ListBoxWifiName, ListItemHeight);
  ListBoxWifiName->hide();

  LabelNoNetCard = MakeLabel(this, 16, 160, 273, 22, Qt::black, 16, false, Qt::AlignCenter);
  // It stands in the list's place, on the list's light colour: the form's
  // own colour under black text would be black on black.
  LabelNoNetCard->setAutoFillBackground(true);
  QPalette np = LabelNoNetCard->palette();
  np.setColor(QPalette::Window, ListColor);
  LabelNoNetCard->setPalette(np);
  LabelNoNetCard->hide();
  LabelDesc = MakeLabel(this, 16, 288, 273, 57, QColor(192, 192, 192), 16, true, Qt::AlignCenter);
  LabelDesc->setWordWrap(true);
  ImageScanGif = new QLabel(this);
  ImageScanGif->setGeometry(120, 140, 60, 60);
  ImageScanGif->hide();

  PanelBackBind = new QWidget(this);
  PanelBackBind->setGeometry(153, 358, 120, 30);
  PanelBackBind->setAutoFillBackground(true);
  QPalette bp = PanelBackBind->palette();
  bp.setColor(QPalette::Window, ButtonColor);
  PanelBackBind->setPalette(bp);
  ImageBind = new QLabel(PanelBackBind);
  ImageBind->setGeometry(0, 0, 120, 30);
  ImageBind->setScaledContents(true);
  ImageBind->setPixmap(DrawButton(120, 30, QColor(232, 120, 40)));
  // Siblings made later lie on top in Qt: the pressed picture covers the normal one when shown,
  // and the caption, made last, stays above both.
  ImageBindSel = new QLabel(PanelBackBind);
  ImageBindSel->setGeometry(0, 0, 120, 30);
  ImageBindSel->setScaledContents(true);
  ImageBindSel->setPixmap(DrawButton(120, 30, QColor(180, 80, 20)));
  ImageBindSel->hide();
  LabelBind = MakeLabel(PanelBackBind, 7, 4, 103, 22, Qt::white, 16, true, Qt::AlignCenter);

  PanelBackClose = new QWidget(this);
  PanelBackClose->setGeometry(281, 0, 30, 30);
  ImageClose = new QLabel(PanelBackClose);
  ImageClose->setGeometry(0, 0, 30, 30);
  ImageClose->setPixmap(DrawClose(false));
  ImageCloseSel = new QLabel(PanelBackClose);
  ImageCloseSel->setGeometry(0, 0, 30, 30);
  ImageCloseSel->setPixmap(DrawClose(true));
  ImageCloseSel->hide();

  // The labels are watched one by one because the mouse event goes to whichever of them lies under
  // the pointer, not to the panel behind.
  for (QWidget* w : {static_cast<QWidget*>(ImageBind), static_cast<QWidget*>(LabelBind),
                     static_cast<QWidget*>(ImageBindSel), static_cast<QWidget*>(ImageClose),
                     static_cast<QWidget*>(ImageCloseSel)})
    w->installEventFilter(this);
  // Touch on the two buttons arrives as mouse input; gestures go nowhere.
  new TouchPointerFilter(PanelBackBind, nullptr);
  new TouchPointerFilter(PanelBackClose, nullptr);
  // Comes last because it fills the widgets made above and starts the thread whose results change
  // them.
  FormCreate();
}

TFormWifiList::~TFormWifiList() {
  UnregisterWindow();
  // Covers a dialog destroyed without having been closed; after a normal close there is nothing
  // left to stop.
  FormClose();
}

void TFormWifiList::FormCreate() {
  // Scaling goes first, since the mask and the centring below use the final size.
  ScaleForm(this);
  ImageBack->setPixmap(DrawBackground());
  LabelTitle->setText(Text(LanguageTexts::WiFiSetupWizard));
  LabelNoNetCard->setText(Text(LanguageTexts::NoUsbNetworkCardDetected));
  LabelDesc->setText(Text(LanguageTexts::PleaseSelectTheWiFiFromTheList));
  LabelBind->setText(Text(LanguageTexts::Connect));
  ListBoxWifiName->clear();
  // The pixels of the see-through colour are not part of the window.
  const QImage back = DrawBackground().toImage().scaled(size());
  // The scaling used here copies whole pixels without smoothing, so the see-through colour still
  // matches exactly at other sizes.
  setMask(QBitmap::fromImage(back.createMaskFromColor(TransparentColor.rgb(), Qt::MaskInColor)));
  if (QScreen* s = screen()) move(s->geometry().center() - rect().center());
  ScanThread = std::make_unique<WifiCamScanThread>(false, Handle());
}

// Does nothing once the thread is gone, so the several ways of closing may each call it, even one
// after another.
void TFormWifiList::FormClose() {
  if (!ScanThread) return;
  // Forgotten first: a result sent meanwhile finds no thread and is ignored.
  std::unique_ptr<WifiCamScanThread> t = std::move(ScanThread);
  t->Terminate();
  t->Stop();
}

void TFormWifiList::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

// QDialog's accept and reject both end here, so the scan is stopped before the caller learns the
// result.
void TFormWifiList::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TFormWifiList::Dispatch(TMessage& message) {
  if (message.Msg == WM_WIFI_SCAN_RESULT) WMScanResult(message);
  else MessageWindow::Dispatch(message);
}

// Code 1 swaps the list for the notice about the network card, 0 merges the names found, and other
// codes change nothing. Names are only added: with A and B listed, a pass that finds B and C
// leaves A, B and C, so a hotspot that drops out of one scan does not vanish under the user's
// finger.
void TFormWifiList::WMScanResult(TMessage& message) {
  if (message.WParam == 1) {
    // isHidden reports the label's own state, even before the dialog is on screen, where isVisible
    // would still be false. Repeated results of this kind therefore cause no further changes.
    if (LabelNoNetCard->isHidden()) {
      ListBoxWifiName->hide();
      LabelNoNetCard->show();
      ImageScanGif->hide();
    }
    return;
  }
  if (message.WParam != 0 || !ScanThread) return;
  LabelNoNetCard->hide();
  QStringList working;
  for (int i = 0; i < ListBoxWifiName->count(); ++i) working << ListBoxWifiName->item(i)->text();
  const std::vector<std::string>& found = ScanThread->GetList();
  // A list that already has names is shown again even if this pass found none, because an earlier
  // code 1 may have hidden it.
  if (!found.empty() || ListBoxWifiName->count() > 0) {
    ImageScanGif->hide();
    ListBoxWifiName->show();
  }
  bool appended = false;
  for (const std::string& s : found) {
    const QString q = QString::fromStdString(s);
    // Names just added are in working too, so one that occurs twice in a single scan is listed
    // once.
    if (!working.contains(q)) {
      working << q;
      appended = true;
    }
  }
  // Without new names the list is left alone, which keeps the selection and the scroll position.
  if (!appended) return;
  QListWidgetItem* sel = ListBoxWifiName->currentItem();
  // Qt can have a current item that is not selected, so both are checked; otherwise a rebuild
  // could select a row the user never chose.
  const bool hadSelection = sel && sel->isSelected();
  // The text is copied because clear() deletes the items and leaves sel dangling.
  const QString remembered = hadSelection ? sel->text() : QString();
  ListBoxWifiName->clear();
  ListBoxWifiName->addItems(working);
  if (hadSelection) {
    const auto items = ListBoxWifiName->findItems(remembered, Qt::MatchExactly);
    if (!items.isEmpty()) ListBoxWifiName->setCurrentItem(items.first());
  }
}

void TFormWifiList::ImageBindClick() {
  QListWidgetItem* item = ListBoxWifiName->currentItem();
  // Without a selected row the click has no effect and the dialog stays open.
  if (!item || !item->isSelected()) return;
  const std::string ssid = item->text().toStdString();
  // A name the settings file cannot hold is not bound at all.
  if (!WriteWifiSettings(IniPath, ssid, DefaultWifiPassPhrase)) return;
  // Reached only after the file was written, so a failed write leaves the running settings as they
  // were and the dialog open.
  WifiCam_SetWifiName(ssid);
  WifiCam_SetWifiPassword(DefaultWifiPassPhrase);
  accept();
}

void TFormWifiList::ImageCloseClick() { reject(); }

bool TFormWifiList::eventFilter(QObject* watched, QEvent* event) {
  const bool bind = watched == ImageBind || watched == LabelBind || watched == ImageBindSel;
  const bool close = watched == ImageClose || watched == ImageCloseSel;
  // Events of other objects go to the base class untouched.
  if (!bind && !close) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    (bind ? ImageBindSel : ImageCloseSel)->show();
    if (bind) LabelBind->raise();
    // Returning true ends the event here, so it does not travel on to the panel and the dialog.
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    (bind ? ImageBindSel : ImageCloseSel)->hide();
    auto* me = static_cast<QMouseEvent*>(event);
    auto* w = static_cast<QWidget*>(watched);
    // Qt delivers the release to the widget that took the press, even when the pointer has left
    // it. Dragging off before letting go therefore cancels the click, while the pressed picture is
    // hidden either way.
    if (w->rect().contains(me->position().toPoint())) {
      if (bind) ImageBindClick();
      else ImageCloseClick();
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
