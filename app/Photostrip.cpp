/*
 * Builds the photo strip and handles its pictures: adding, showing, comparing, scrolling and
 * closing. eventFilter receives the pointer events of the strip's labels and turns them into calls
 * that change Items, SelectedPhoto and compareWnd. The form's one current view serves the live
 * picture, a selected photo and a cell shown alone, so a switch first stores the state being left
 * and then loads the next. Frame threads read the same pictures; where both locks are needed, the
 * frame thread's is taken first and CompareLock inside it.
 */
#include "app/Photostrip.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cstdlib>

#include "app/Main.h"
#include "app/Mainlinks.h"
#include "liveview/Ccomparewnd.h"
#include "liveview/Comparegridview.h"
#include "liveview/Cpen.h"
#include "liveview/Framethread.h"
#include "liveview/Paletteplaces.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/paths/Paths.h"
#include "platform/screen/Screen.h"
#include "ui/Languages.h"
#include "ui/Scale.h"

namespace {

// Design sizes (1920 x 1080), scaled to the screen when the strip is built.
constexpr int LocalFrameWidth = 240, LocalFrameHeight = 45;
constexpr int LocalIconWidth = 26, LocalIconHeight = 20;
constexpr int LocalIconLeft = 56, LocalIconTop = 12;      // within the local-files frame
constexpr int LocalLabelWidth = 110, LocalLabelHeight = 29;
constexpr int LocalLabelLeft = 90, LocalLabelTop = 8;
constexpr int ThumbWidth = 202, ThumbHeight = 137;
constexpr int NumberSize = 22;
constexpr int MarkSize = 20;
constexpr int CloseSize = 25;
constexpr int ItemFrameWidth = 222, ItemFrameHeight = 145;
constexpr int ItemFrameLabelWidth = 217, ItemFrameLabelHeight = 29;
constexpr int GuideArrowWidth = 34, GuideArrowHeight = 87;
constexpr int ItemGap = 10;          // between rows, and the marks' inset
constexpr int DragThreshold = 5;     // pointer pixels before a press becomes a drag
constexpr int LabelFontPixels = 16;
constexpr int GuideFontPixels = 15;
constexpr int NumberFontPixels = 14;

constexpr char kFontFamily[] = "WenQuanYi Micro Hei";
constexpr char kImageFilter[] = "|*.jpg;*.jpeg;*.bmp;*.png";
constexpr char kErrorCaption[] = "Error";

const QColor PanelColour(1, 1, 1);
const QColor ListColour(211, 237, 251);
const QColor LocalTextColour(75, 75, 75);

QPixmap Picture(const char* name) {
  return QPixmap(QString::fromStdString(platform::ExeDir() + "/" +
                                        platform::NativePath(std::string("images\\") + name)));
}

QString Css(const char* property, const QColor& c) {
  return QString("%1: rgb(%2,%3,%4);").arg(property).arg(c.red()).arg(c.green()).arg(c.blue());
}

QFont Font(int pixels, bool bold) {
  QFont font(kFontFamily);
  font.setPixelSize(ScaleValue(pixels));
  font.setBold(bold);
  return font;
}

QString Text(const std::u16string& s) { return QString::fromStdU16String(s); }

void SetTextColour(QLabel* label, const QColor& c) {
  label->setStyleSheet("background: transparent; " + Css("color", c));
}

// Copies strokes between the two pen layers instead of the pointer, so each view keeps its own
// layer. When both views share one layer, or one has none, only rectangle, rotation and zoom are
// copied.
void CopyView(ViewState& to, const ViewState& from) {
  if (to.Pen && from.Pen && to.Pen != from.Pen) {
    to.Pen->CopyFrom(from.Pen);
    to.Pen->SetDirty();
  }
  to.Rect = from.Rect;
  to.Rotation = from.Rotation;
  to.Zoom = from.Zoom;
}

// Holds the frame thread's lock, when there is a frame thread.
class FrameGuard {
 public:
  // Some holders call others: OpenCompareGrid takes the guard and then runs ReturnToLiveView,
  // which takes it again. The frame thread's lock therefore has to allow the same thread to lock
  // it twice.
  explicit FrameGuard(TFrameThread* t) : t_(t) {
    if (t_) t_->Lock();
  }
  ~FrameGuard() {
    if (t_) t_->Unlock();
  }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  TFrameThread* t_;
};

}  // namespace

// The scaled sizes come first because LayoutPhotoPanel places the rows with them, and the controls
// must exist before it runs. The strip registers itself as the command target last, when it can
// answer calls.
TPhotoStrip::TPhotoStrip(TMainForm& form) : form_(form) {
  thumbSize_ = QSize(ScaleValue(ThumbWidth), ScaleValue(ThumbHeight));
  numberSize_ = QSize(ScaleValue(NumberSize), ScaleValue(NumberSize));
  markSize_ = QSize(ScaleValue(MarkSize), ScaleValue(MarkSize));
  closeSize_ = QSize(ScaleValue(CloseSize), ScaleValue(CloseSize));
  BuildControls();
  LayoutPhotoPanel();
  SetStripCommands(this);
}

TPhotoStrip::~TPhotoStrip() {
  // The window may be half gone here: its threads have stopped, so no lock
  // is needed, and none of its fields is read.
  if (compareWnd) {
    SetCompareGridView(nullptr);
    delete compareWnd;
    compareWnd = nullptr;
  }
  Items.clear();
  if (GetStripCommands() == this) SetStripCommands(nullptr);
}

QLabel* TPhotoStrip::NewImage(QWidget* parent, const QPixmap& picture, QSize size) {
  auto* image = new QLabel(parent);
  image->setStyleSheet("background: transparent;");
  image->setScaledContents(true);
  image->setPixmap(picture);
  image->resize(size);
  image->installEventFilter(this);
  return image;
}

// Creates the label empty and queues its file name, so no image file is read while the controls
// are being built. LoadPictures fills the queued labels once; a name queued after that would stay
// blank.
QLabel* TPhotoStrip::NewImage(QWidget* parent, const char* pictureName, QSize size) {
  QLabel* image = NewImage(parent, QPixmap(), size);
  pendingPictures_.emplace_back(image, pictureName);
  return image;
}

void TPhotoStrip::LoadPictures() {
  if (picturesLoaded_) return;
  picturesLoaded_ = true;
  itemFramePicture_ = Picture("item_compare_frame.png");
  markPicture_ = Picture("item_checked.png");
  closePicture_ = Picture("item_close.png");
  closeSelPicture_ = Picture("item_close_sel.png");
  for (const auto& [image, name] : pendingPictures_) image->setPixmap(Picture(name));
  pendingPictures_.clear();
}

// Qt stacks later children above earlier ones, so the creation order matters: the background
// picture comes first and the panel's other controls lie over it. The panel stays hidden until
// ShowPhotoPanel.
void TPhotoStrip::BuildControls() {
  PanelToolPhotoList = new QWidget(&form_);
  PanelToolPhotoList->setAttribute(Qt::WA_StyledBackground, true);
  PanelToolPhotoList->setStyleSheet(Css("background-color", PanelColour));
  PanelToolPhotoList->hide();
  ImgToolPhotoListBack = NewImage(PanelToolPhotoList, "photo_list_back.png", {});
  ImgToolPhotoListBack->removeEventFilter(this);

  ImgLocalFrame = NewImage(PanelToolPhotoList, "local_frame.png",
                           {ScaleValue(LocalFrameWidth), ScaleValue(LocalFrameHeight)});
  const QSize icon(ScaleValue(LocalIconWidth), ScaleValue(LocalIconHeight));
  ImgLocal = NewImage(PanelToolPhotoList, "local.png", icon);
  ImgLocalSel = NewImage(PanelToolPhotoList, "local_sel.png", icon);
  ImgLocalSel->hide();
  LabelLocal = new QLabel(PanelToolPhotoList);
  LabelLocal->setFont(Font(LabelFontPixels, true));
  LabelLocal->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelLocal->resize(ScaleValue(LocalLabelWidth), ScaleValue(LocalLabelHeight));
  SetTextColour(LabelLocal, LocalTextColour);
  LabelLocal->installEventFilter(this);

  PanelBackPhotoList = new QWidget(PanelToolPhotoList);
  PanelBackPhotoList->setAttribute(Qt::WA_StyledBackground, true);
  PanelBackPhotoList->setStyleSheet(Css("background-color", ListColour));
  PanelBackPhotoList->installEventFilter(this);

  ImgPhotoItemFrame = NewImage(PanelBackPhotoList, "item_selected_frame.png",
                               {ScaleValue(ItemFrameWidth), ScaleValue(ItemFrameHeight)});
  ImgPhotoItemFrame->hide();
  LabelPhotoItemFrame = new QLabel(PanelBackPhotoList);
  LabelPhotoItemFrame->setFont(Font(LabelFontPixels, true));
  LabelPhotoItemFrame->setAlignment(Qt::AlignCenter);
  LabelPhotoItemFrame->resize(ScaleValue(ItemFrameLabelWidth), ScaleValue(ItemFrameLabelHeight));
  SetTextColour(LabelPhotoItemFrame, Qt::white);
  LabelPhotoItemFrame->installEventFilter(this);
  LabelPhotoItemFrame->hide();

  auto guide = [this](const QColor& colour) {
    auto* label = new QLabel(PanelBackPhotoList);
    label->setFont(Font(GuideFontPixels, false));
    SetTextColour(label, colour);
    label->installEventFilter(this);
    return label;
  };
  LabelPhotoListGuide1_1 = guide(Qt::black);
  LabelPhotoListGuide1_2 = guide(Qt::black);
  LabelPhotoListGuide2_1 = guide(Qt::black);
  LabelPhotoListGuide2_2 = guide(Qt::gray);
  LabelPhotoListGuide1_1->setText(QString::fromUtf8("1\u3001"));
  LabelPhotoListGuide2_1->setText(QString::fromUtf8("2\u3001"));
  ImgPhotoListGuideArrow = NewImage(PanelBackPhotoList, "guide_arrow.png",
                                    {ScaleValue(GuideArrowWidth), ScaleValue(GuideArrowHeight)});
  ImgPhotoListGuideArrow->removeEventFilter(this);
}

TFrameThread* TPhotoStrip::FrameThread() const { return form_.ActiveFrameThread; }

void TPhotoStrip::RequestRepaint() {
  if (TFrameThread* t = FrameThread()) t->RequestRepaint();
}

// Returns null for an index outside the list. SelectedPhoto is -1 while no photo is shown, so
// Item(SelectedPhoto) doubles as the test for a shown photo.
PhotoItem* TPhotoStrip::Item(int index) const {
  return index >= 0 && index < PhotoItemCount() ? Items[index].get() : nullptr;
}

int TPhotoStrip::IndexOf(const QObject* control) const {
  if (!control) return -1;
  for (int i = 0; i < PhotoItemCount(); ++i) {
    const PhotoItem& it = *Items[i];
    if (control == it.Thumbnail || control == it.CompareFrame || control == it.CompareMark ||
        control == it.CloseButton || control == it.CloseButtonPressed || control == it.NumberLabel)
      return i;
  }
  return -1;
}

// --- layout ---------------------------------------------------------------------

void TPhotoStrip::LayoutPhotoPanel() {
  LabelLocal->setText(Text(LanguageTexts::OpenFiles));
  LabelPhotoItemFrame->setText(Text(LanguageTexts::ClickAgainToReturn));

  const TPalettePlaces places = GetPalettePlaces();
  const int left = places.ExpandLeft, top = places.LogoBottom;
  PanelToolPhotoList->setGeometry(left, top, places.SaveAsRight - left, places.BarTop - top);
  ImgToolPhotoListBack->setGeometry(0, 0, PanelToolPhotoList->width(), PanelToolPhotoList->height());

  // The frame's side margin m is used on all sides. With a panel of 260 x 900 and a frame of 240 x
  // 45, m is 10, the frame starts at 845, and the list starts at 10 and is 825 high, ending 10
  // above the frame.
  const int m = (PanelToolPhotoList->width() - ImgLocalFrame->width()) / 2;
  const int frameLeft = m, frameTop = PanelToolPhotoList->height() - m - ImgLocalFrame->height();
  ImgLocalFrame->move(frameLeft, frameTop);
  ImgLocal->move(frameLeft + ScaleValue(LocalIconLeft), frameTop + ScaleValue(LocalIconTop));
  ImgLocalSel->move(ImgLocal->pos());
  LabelLocal->move(frameLeft + ScaleValue(LocalLabelLeft), frameTop + ScaleValue(LocalLabelTop));
  SetTextColour(LabelLocal, LocalTextColour);

  PanelBackPhotoList->setGeometry(m, m, ImgLocalFrame->width(), frameTop - 2 * m);
  const int listWidth = PanelBackPhotoList->width();
  // Thumbnails stand at the right edge and numbers directly left of them: in a list 240 wide, a
  // thumbnail of 202 starts at 38 and a number of 22 at 16. LayoutPhotoItems depends on both
  // values, so it runs last.
  thumbLeft_ = listWidth - thumbSize_.width();
  numberLeft_ = thumbLeft_ - numberSize_.width();
  ImgPhotoItemFrame->setGeometry(0, ImgPhotoItemFrame->y(), listWidth, ImgPhotoItemFrame->height());
  LabelPhotoItemFrame->move((listWidth - LabelPhotoItemFrame->width()) / 2, LabelPhotoItemFrame->y());
  LayoutPhotoStripGuide();
  LayoutPhotoItems();
}

void TPhotoStrip::LayoutPhotoStripGuide() {
  LabelPhotoListGuide1_2->setText(Text(LanguageTexts::InsertPhoto));
  LabelPhotoListGuide2_2->setText(Text(LanguageTexts::OrImportPicturesLocally));
  form_.Links().Palette().SetCompareLimitCaption(LanguageTexts::DisplayUpTo4Windows);
  // adjustSize has to run before the widths and heights below are read. The guide is then stacked
  // from the bottom up: arrow, second line, first line.
  for (QLabel* l : {LabelPhotoListGuide1_1, LabelPhotoListGuide1_2, LabelPhotoListGuide2_1,
                    LabelPhotoListGuide2_2})
    l->adjustSize();
  const int listWidth = PanelBackPhotoList->width();
  const int listHeight = PanelBackPhotoList->height();
  ImgPhotoListGuideArrow->move((listWidth - ImgPhotoListGuideArrow->width()) / 2,
                               listHeight - ImgPhotoListGuideArrow->height());
  const int x =
      (listWidth - LabelPhotoListGuide2_1->width() - LabelPhotoListGuide2_2->width()) / 2;
  const int top2 = ImgPhotoListGuideArrow->y() - LabelPhotoListGuide2_2->height();
  LabelPhotoListGuide2_1->move(x, top2);
  LabelPhotoListGuide2_2->move(x + LabelPhotoListGuide2_1->width(), top2);
  const int top1 = top2 - LabelPhotoListGuide1_2->height();
  LabelPhotoListGuide1_1->move(x, top1);
  LabelPhotoListGuide1_2->move(x + LabelPhotoListGuide1_1->width(), top1);
  if (PhotoItemCount() == 0) ShowPhotoStripGuide();
  else HidePhotoStripGuide();
}

void TPhotoStrip::ShowPhotoPanel() {
  LoadPictures();
  PanelToolPhotoList->show();
  // Over the video, under the palette: the compare-limit hint stands partly
  // over the strip.
  QWidget* palette = GetPaletteLayer();
  // stackUnder works only between children of one parent, so with a palette that has a different
  // parent the strip is simply raised to the top.
  if (palette && palette->parentWidget() == PanelToolPhotoList->parentWidget())
    PanelToolPhotoList->stackUnder(palette);
  else
    PanelToolPhotoList->raise();
}

void TPhotoStrip::HidePhotoPanel() { PanelToolPhotoList->hide(); }

void TPhotoStrip::ShowPhotoStripGuide() {
  for (QWidget* w : {static_cast<QWidget*>(LabelPhotoListGuide1_1), static_cast<QWidget*>(LabelPhotoListGuide1_2),
                     static_cast<QWidget*>(LabelPhotoListGuide2_1), static_cast<QWidget*>(LabelPhotoListGuide2_2),
                     static_cast<QWidget*>(ImgPhotoListGuideArrow)})
    w->show();
}

void TPhotoStrip::HidePhotoStripGuide() {
  for (QWidget* w : {static_cast<QWidget*>(LabelPhotoListGuide1_1), static_cast<QWidget*>(LabelPhotoListGuide1_2),
                     static_cast<QWidget*>(LabelPhotoListGuide2_1), static_cast<QWidget*>(LabelPhotoListGuide2_2),
                     static_cast<QWidget*>(ImgPhotoListGuideArrow)})
    w->hide();
}

void TPhotoStrip::OpenStrip() {
  form_.Links().Palette().Expand();
  // Shown here as well, so the strip opens with or without a palette.
  ShowPhotoPanel();
}

// --- adding -----------------------------------------------------------------------

namespace {

std::string UnreadableText(const std::string& path) {
  return "The picture \"" + platform::NativePath(path) +
         "\" cannot be shown: it is not a picture this program reads, or it is larger than "
         "6528 x 4896.";
}

}  // namespace

void TPhotoStrip::ReportUnreadable(const std::string& path) {
  platform::MessageBox(&form_, UnreadableText(path), kErrorCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
}

// Adds the chosen files in order. A file that is gone, or one that comes when the strip is full,
// is passed over without a message; an unusable one stops the loop, and the photos added before it
// stay. The rows are laid out before the message box opens, so they are in place behind it.
void TPhotoStrip::ImgLocalClick() {
  form_.Links().Palette().CloseAllPopups();
  const std::string filter = ToStd(LanguageTexts::ImageFile) + kImageFilter;
  const std::vector<std::string> files = platform::PickOpenFiles(
      &form_, ToStd(LanguageTexts::OpenFiles), platform::NativePath(form_.GetPhotoDir()), filter);
  if (files.empty()) return;
  for (const std::string& file : files) {
    // The first file that is no usable picture ends the import.
    if (AddPhotoItem(file) == arUnreadable) {
      LayoutPhotoItems();
      ReportUnreadable(file);
      return;
    }
  }
  LayoutPhotoItems();
}

void TPhotoStrip::AddSavedPhoto(const std::string& path) {
  // The rows are laid out whatever the result, and the strip opens if it was hidden. The late
  // message copies its text and names the form as context, so Qt drops it if the form is destroyed
  // first.
  const TAddResult result = AddPhotoItem(path);
  LayoutPhotoItems();
  if (PanelToolPhotoList->isHidden()) OpenStrip();
  // Told once the frame thread's send that brought the photo has returned.
  if (result == arUnreadable)
    QTimer::singleShot(0, &form_, [form = &form_, text = UnreadableText(path)] {
      platform::MessageBox(form, text, kErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
    });
}

TPhotoStrip::TAddResult TPhotoStrip::AddPhotoItem(const std::string& path) {
  // The limit is tested first, so a full strip reads no file. The caller must run LayoutPhotoItems
  // afterwards: the labels made here all start at y 0.
  if (PhotoItemCount() >= MaxPhotoItems) return arFull;
  // Read and checked before any control exists: a refused file leaves nothing.
  TPictureFile file = ReadPictureFile(path, thumbSize_);
  if (file.Missing) return arMissing;
  if (!file.Usable) return arUnreadable;
  if (PhotoItemCount() == 0) HidePhotoStripGuide();

  auto item = std::make_unique<PhotoItem>();
  PhotoItem& it = *item;
  it.Encoded = std::move(file.Bytes);
  it.Zipped = file.Zipped;
  it.Size = file.Size;

  it.NumberLabel = new QLabel(PanelBackPhotoList);
  it.NumberLabel->setFont(Font(NumberFontPixels, true));
  it.NumberLabel->setAlignment(Qt::AlignCenter);
  SetTextColour(it.NumberLabel, Qt::black);
  it.NumberLabel->setGeometry(numberLeft_, 0, numberSize_.width(), numberSize_.height());
  it.NumberLabel->show();

  QImage canvas(thumbSize_, QImage::Format_RGB32);
  // The thumbnail is painted onto a canvas of the label's full size, so the label's scaled
  // contents are not stretched and the area beside a narrow picture shows the background colour.
  canvas.fill(BackgroundColor);
  if (!file.Thumbnail.isNull()) {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(FitInBox(file.Size, thumbSize_), file.Thumbnail);
  }
  it.Thumbnail = NewImage(PanelBackPhotoList, QPixmap::fromImage(canvas), thumbSize_);
  it.Thumbnail->move(thumbLeft_, 0);
  it.Thumbnail->show();

  const int pw = form_.PanelMain->width(), ph = form_.PanelMain->height();
  it.View.Pen = new CPen(pw, ph);
  // Fits the picture inside the main panel by the larger of the two ratios. For 2880 x 2160 in
  // 1920 x 1080 they are 1.5 and 2, so r is 2, the size 1440 x 1080, the rectangle runs from 240,
  // 0 to 1680, 1080 and the zoom is 0.5. A picture smaller than the panel gets r below 1 and is
  // enlarged.
  const float rx = static_cast<float>(file.Size.width()) / static_cast<float>(pw);
  const float ry = static_cast<float>(file.Size.height()) / static_cast<float>(ph);
  const float r = rx > ry ? rx : ry;
  if (r > 0) {
    const int dw = TruncToInt(file.Size.width() / static_cast<double>(r));
    const int dh = TruncToInt(file.Size.height() / static_cast<double>(r));
    const int x = (pw - dw) / 2, y = (ph - dh) / 2;
    it.View.Rect = TRect{x, y, x + dw, y + dh};
    it.View.Zoom = 1.0f / r;
  }
  it.View.Rotation = 0;

  // AddSavedPhoto adds the photo before it opens the strip, so the mark, frame and close pictures
  // may not be loaded yet.
  LoadPictures();
  it.CompareMark = NewImage(PanelBackPhotoList, markPicture_, markSize_);
  it.CompareMark->move(ScaleValue(ItemGap) + thumbLeft_, 0);
  it.CompareMark->hide();
  it.CompareFrame = NewImage(PanelBackPhotoList, itemFramePicture_, thumbSize_);
  it.CompareFrame->move(thumbLeft_, 0);
  it.CompareFrame->hide();
  it.CloseButton = NewImage(PanelBackPhotoList, closePicture_, closeSize_);
  it.CloseButton->move(thumbLeft_ - closeSize_.width(), 0);
  it.CloseButton->show();
  it.CloseButton->raise();
  it.CloseButtonPressed = NewImage(PanelBackPhotoList, closeSelPicture_, closeSize_);
  it.CloseButtonPressed->move(it.CloseButton->pos());
  it.CloseButtonPressed->hide();
  it.CloseButtonPressed->raise();

  Items.push_back(std::move(item));
  RenumberItems();
  return arAdded;
}

// Numbers count back from the newest photo, which is last in Items: with three items the labels
// read 3, 2, 1. An add or a removal therefore renumbers the whole list.
void TPhotoStrip::RenumberItems() {
  const int n = PhotoItemCount();
  for (int k = 0; k < n; ++k) Items[k]->NumberLabel->setText(QString::number(n - k));
}

// Rows are placed from the bottom up, newest first. With a list 825 high, thumbnails of 137 and a
// gap of 10, the step is 147 and the tops are 678, 531 and 384; older rows run off the upper edge,
// where scrolling reaches them. Any earlier scroll position is lost, since the tops are computed
// afresh.
void TPhotoStrip::LayoutPhotoItems() {
  const int th = thumbSize_.height();
  const int step = ScaleValue(ItemGap) + th;
  int top = PanelBackPhotoList->height() - step;
  for (int i = PhotoItemCount() - 1; i >= 0; --i) {
    PhotoItem& it = *Items[i];
    it.Thumbnail->move(thumbLeft_, top);
    it.CompareFrame->move(thumbLeft_, top);
    it.CloseButton->move(thumbLeft_ - closeSize_.width(), top);
    it.CloseButtonPressed->move(thumbLeft_ - closeSize_.width(), top);
    it.CompareMark->move(ScaleValue(ItemGap) + thumbLeft_,
                         top + th - markSize_.height() - ScaleValue(ItemGap));
    it.NumberLabel->move(numberLeft_, top + (th - numberSize_.height()) / 2);
    it.CloseButtonPressed->hide();
    // Every item can be closed, the last one too (the guide then returns).
    it.CloseButton->show();
    top -= step;
  }
  if (PhotoItem* shown = Item(SelectedPhoto)) PlaceItemFrame(*shown);
}

void TPhotoStrip::PlaceItemFrame(const PhotoItem& item) {
  // The frame is taller than the thumbnail and is centred on it: 145 against 137 puts it 4 pixels
  // above. Its caption of 29 then ends 10 pixels above the frame's lower edge, at top + 106.
  const int top = item.Thumbnail->y() - (ImgPhotoItemFrame->height() - item.Thumbnail->height()) / 2;
  ImgPhotoItemFrame->move(0, top);
  LabelPhotoItemFrame->move(LabelPhotoItemFrame->x(), top + ImgPhotoItemFrame->height() -
                                                         LabelPhotoItemFrame->height() -
                                                         ScaleValue(ItemGap));
}

void TPhotoStrip::HidePhotoItemMarks() {
  for (const auto& it : Items) {
    it->CompareMark->hide();
    it->CompareFrame->hide();
  }
  ImgPhotoItemFrame->hide();
  LabelPhotoItemFrame->hide();
}

// --- showing a picture ---------------------------------------------------------------

void TPhotoStrip::ImgPhotoItemClick(int index) {
  if (StripDragged) return;
  if (!Item(index)) return;
  if (compareWnd) {
    TogglePhotoItemCompare(index);
    return;
  }
  SelectPhotoItem(index);
  form_.Links().Palette().DisableLiveOnlyButtons();
}

void TPhotoStrip::ImgPhotoItemFrameClick() {
  if (StripDragged || SelectedPhoto < 0) return;
  ReturnToLiveView();
  form_.Links().Palette().EnableLiveOnlyButtons();
}

// These four copy between the form's current view and a store. The pen layer in CurrentView stays
// the same object and only its strokes change, so ActivePen need not change with them.
void TPhotoStrip::SaveLiveViewState() { CopyView(form_.SavedLiveView, form_.CurrentView); }
void TPhotoStrip::RestoreLiveViewState() { CopyView(form_.CurrentView, form_.SavedLiveView); }
void TPhotoStrip::LoadViewState(const ViewState& view) { CopyView(form_.CurrentView, view); }
void TPhotoStrip::StoreViewState(ViewState& view) { CopyView(view, form_.CurrentView); }

// Shows one photo in place of the live view or of another photo. A negative index only hides the
// selection frame. The lock is held from the release of the old images until the thread has the
// new picture, so it cannot draw a freed one.
void TPhotoStrip::SelectPhotoItem(int index) {
  if (index >= PhotoItemCount()) return;
  if (index < 0) {
    ImgPhotoItemFrame->hide();
    LabelPhotoItemFrame->hide();
    return;
  }
  PhotoItem& item = *Items[index];
  TFrameThread* thread = FrameThread();
  FrameGuard guard(thread);
  FreePhotoItemBitmaps();
  FreePhotoItemPenBitmaps();
  if (item.LoadImage()) item.Bitmap = OpaqueOnBackground(item.Image, BackgroundColor);

  PlaceItemFrame(item);
  ImgPhotoItemFrame->show();
  ImgPhotoItemFrame->raise();
  LabelPhotoItemFrame->show();
  LabelPhotoItemFrame->raise();
  // The selection frame was just raised over the row, so the close buttons have to be raised again
  // to stay within reach.
  item.CloseButton->raise();
  item.CloseButtonPressed->raise();

  // SelectedPhoto still names the photo being left. Its state goes back to its item; the live view
  // is saved only when coming from it, or a photo's zoom and strokes would replace the saved live
  // ones.
  if (PhotoItem* previous = Item(SelectedPhoto)) StoreViewState(previous->View);
  else SaveLiveViewState();
  SelectedPhoto = index;
  LoadViewState(item.View);
  if (thread) {
    thread->SetPicture(&item);
    thread->SetViewRect(form_.CurrentView.Rect);
    thread->SetPenLayer(form_.ActivePen);
    thread->RequestRepaint();
  }
}

void TPhotoStrip::ReturnToLiveView() {
  PhotoItem* shown = Item(SelectedPhoto);
  if (!shown) return;
  TFrameThread* thread = FrameThread();
  FrameGuard guard(thread);
  FreePhotoItemBitmaps();
  FreePhotoItemPenBitmaps();
  ImgPhotoItemFrame->hide();
  LabelPhotoItemFrame->hide();
  // Stored before the live state is loaded, since both pass through CurrentView and loading would
  // overwrite the photo's zoom, turns and strokes.
  StoreViewState(shown->View);
  SelectedPhoto = -1;
  RestoreLiveViewState();
  if (thread) {
    thread->ClearPicture();
    thread->SetViewRect(form_.CurrentView.Rect);
    thread->SetPenLayer(form_.ActivePen);
    thread->RequestRepaint();
  }
}

void TPhotoStrip::FreePhotoItemBitmaps() {
  for (const auto& it : Items) FreePhotoItemBitmap(it.get());
}

void TPhotoStrip::FreePhotoItemBitmap(PhotoItem* item) {
  if (!item) return;
  item->Bitmap = QImage();
  // The picture itself is decoded again when it is next shown.
  item->ReleaseImage();
}

void TPhotoStrip::FreePhotoItemPenBitmaps() {
  for (const auto& it : Items) FreePhotoItemPenBitmap(it.get());
}

void TPhotoStrip::FreePhotoItemPenBitmap(PhotoItem* item) {
  if (item && item->View.Pen) {
    item->View.Pen->Lock();
    item->View.Pen->FreeBitmap();
    item->View.Pen->Unlock();
  }
}

// --- compare membership -----------------------------------------------------------------

void TPhotoStrip::TogglePhotoItemCompare(int index) {
  PhotoItem* item = Item(index);
  if (!item || !compareWnd || compareWnd->IsMaximised()) return;
  // The mark doubles as the record of membership. isHidden asks for the label's own flag, so a
  // strip that is itself hidden does not make a member look like a non-member.
  if (item->CompareMark->isHidden() == false) {
    item->CompareMark->hide();
    item->CompareFrame->hide();
    RemovePhotoItemFromCompare(item);
  } else if (AddPhotoItemToCompare(item)) {
    item->CompareMark->show();
    item->CompareFrame->show();
    item->CompareFrame->raise();
    item->CompareMark->raise();
  }
  RequestRepaint();
}

bool TPhotoStrip::AddPhotoItemToCompare(PhotoItem* item) {
  if (!item || !compareWnd) return false;
  // Decoded before the lock: the frame thread draws the cells meanwhile.
  QImage bitmap;
  {
    // An image that was decoded before this call is left as it was; one decoded here is dropped
    // again once the cell's bitmap is made, so the photo does not stay in memory twice.
    const bool wasLoaded = !item->Image.isNull();
    if (item->LoadImage()) MakeItemBitmap(bitmap, item->Image, BackgroundColor);
    if (!wasLoaded) item->ReleaseImage();
  }
  enum { Added, FullBox, Hint } outcome = Added;
  {
    std::lock_guard lock(CompareLock);
    CCompareWnd& grid = *compareWnd;
    // An empty cell is used at once. A full grid at the cell limit refuses; a full four-cell grid
    // shows the hint for the first three tries with the same photo and grows on the fourth.
    // Changing to another photo before that restarts the count: two tries with one photo and one
    // with another leave it at 1.
    int c = grid.FirstEmptyCell();
    if (c < 0) {
      if (grid.CellCount >= MaxCompareCells) {
        outcome = FullBox;
      } else if (grid.CellCount == 4 && grid.HintCount < 3) {
        if (item != grid.HintItem) {
          grid.HintCount = 0;
          grid.HintItem = item;
        }
        ++grid.HintCount;
        outcome = Hint;
      } else {
        grid.GrowLayout();
        c = grid.FirstEmptyCell();
      }
    }
    if (outcome == Added) {
      item->Bitmap = std::move(bitmap);
      grid.SetCellPicture(c, item);
    }
  }
  // Told only once the grid's lock is free.
  if (outcome == FullBox) {
    platform::MessageBox(&form_, ToStd(LanguageTexts::Maximum16WindowsAllowed),
                         ToStd(LanguageTexts::Notice22), platform::MB_OK);
    return false;
  }
  if (outcome == Hint) {
    form_.Links().Palette().ShowCompareLimitHint(item->Thumbnail, PanelToolPhotoList);
    return false;
  }
  return true;
}

void TPhotoStrip::RemovePhotoItemFromCompare(PhotoItem* item) {
  if (!item || !compareWnd) return;
  std::lock_guard lock(CompareLock);
  CCompareWnd& grid = *compareWnd;
  for (int i = 0; i < grid.CellCount; ++i) {
    if (grid.Cells[i].Picture != item) continue;
    FreePhotoItemBitmap(item);
    FreePhotoItemPenBitmap(item);
    grid.Cells[i].Picture = nullptr;
    grid.CompactCells();
    grid.Selected = -1;
    return;
  }
}

// --- the grid from the main window's side --------------------------------------------------

bool TPhotoStrip::CompareGridExists() const { return compareWnd != nullptr; }

// False while one cell is shown alone, although the grid still exists then; pans and zooms go to
// the main view in that state.
bool TPhotoStrip::IsCompareGrid() const { return compareWnd && !compareWnd->IsMaximised(); }

void TPhotoStrip::OpenCompareGrid() {
  if (compareWnd) return;
  FrameGuard guard(FrameThread());
  // Leaving the shown photo first puts the live state into CurrentView, so the save that follows
  // stores the live view and not the photo.
  if (SelectedPhoto >= 0) ReturnToLiveView();
  SaveLiveViewState();
  FreePhotoItemBitmaps();
  FreePhotoItemPenBitmaps();
  // The palette covers the screen: its client area is the screen's.
  const TPalettePlaces places = GetPalettePlaces();
  const TSize client = platform::CurrentScreenSize();
  auto* grid = new CCompareWnd(client.cx, places.BarTop, &form_.CurrentView);
  grid->SetGridIconOffset(0, places.BarTop - client.cy);
  grid->SetDefaultLayout();
  {
    // The grid is published only after its layout is set, so a thread that takes CompareLock finds
    // either no grid or one ready to draw.
    std::lock_guard lock(CompareLock);
    compareWnd = grid;
    SetCompareGridView(grid);
  }
  form_.SetActivePen(grid->GridLayer.get());
  LayoutPhotoItems();
  HidePhotoItemMarks();
}

void TPhotoStrip::CloseCompareGrid() {
  if (!compareWnd) return;
  TFrameThread* thread = FrameThread();
  FrameGuard guard(thread);
  CCompareWnd* grid = compareWnd;
  // A cell shown alone has its state in CurrentView, so it is stored in its item before the live
  // state takes that place.
  if (grid->IsMaximised())
    if (PhotoItem* shown = grid->CellPicture(grid->Selected)) StoreViewState(shown->View);
  // The live state kept by the grid is passed through CurrentView into the form's own store,
  // because the grid and its copy are deleted below before RestoreLiveViewState reads it back.
  LoadViewState(grid->SavedLiveView);
  SaveLiveViewState();
  {
    std::lock_guard lock(CompareLock);
    SetCompareGridView(nullptr);
    compareWnd = nullptr;
    delete grid;
  }
  RestoreLiveViewState();
  form_.SetActivePen(form_.CurrentView.Pen);
  if (thread) {
    thread->ClearPicture();
    thread->SetViewRect(form_.CurrentView.Rect);
    thread->SetPenLayer(form_.ActivePen);
  }
  FreePhotoItemBitmaps();
  FreePhotoItemPenBitmaps();
  LayoutPhotoItems();
  HidePhotoItemMarks();
  CompareCellDrag = false;
}

void TPhotoStrip::CompareOn() {
  if (compareWnd) return;
  OpenCompareGrid();
  OpenStrip();
  form_.PushFreeze();
  RequestRepaint();
}

// Undoes CompareOn. The freeze pushed there is popped last, when the live view is back in place,
// so the picture does not run while the grid is being taken down. The early returns in both keep
// push and pop paired.
void TPhotoStrip::CompareOff() {
  if (!compareWnd) return;
  CloseCompareGrid();
  form_.ApplyZoom();
  RequestRepaint();
  form_.Links().Palette().EnableLiveOnlyButtons();
  form_.PopFreeze();
}

// --- pointer input on the grid (the move tool) -----------------------------------------------------

namespace {

bool Contains(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

// True means the press hit one of the grid's buttons and has been acted on. With a cell shown
// alone only the icon back to the grid counts; in the grid, only the maximise button of the
// selected cell.
bool TPhotoStrip::CompareButtonsDown(int x, int y) {
  if (!compareWnd) return false;
  if (compareWnd->IsMaximised()) {
    if (!Contains(compareWnd->GetGridIconRect(), x, y)) return false;
    ReturnToCompareGrid();
    return true;
  }
  const int selected = compareWnd->Selected;
  if (selected < 0 || !Contains(compareWnd->GetMaxiButtonRect(selected), x, y)) return false;
  MaximiseCompareCell();
  return true;
}

void TPhotoStrip::CompareMouseDown(int x, int y) {
  if (!compareWnd) return;
  form_.MouseDownPos = TPoint{x, y};
  if (compareWnd->IsMaximised()) {
    // Shown alone, the picture pans like the live view.
    form_.HoldFrames();
    return;
  }
  bool repaint = true;
  {
    std::lock_guard lock(CompareLock);
    // The first press on a cell only selects it; a press on the cell already selected starts a
    // drag. That press changes nothing on screen, so it needs no repaint.
    const int before = compareWnd->Selected;
    compareWnd->SelectAt(x, y);
    if (before >= 0 && compareWnd->Selected == before) {
      CompareCellDrag = true;
      repaint = false;
    }
  }
  if (repaint) RequestRepaint();
}

void TPhotoStrip::CompareMouseMove(int x, int y) {
  if (!compareWnd) return;
  if (compareWnd->IsMaximised()) {
    form_.PanView(x, y);
    return;
  }
  if (!CompareCellDrag || compareWnd->Selected < 0) return;
  const int dx = x - form_.MouseDownPos.X, dy = y - form_.MouseDownPos.Y;
  const int s = ScaleValue(DragThreshold);
  if (std::abs(dx) <= s && std::abs(dy) <= s) return;
  compareWnd->PanCell(compareWnd->Selected, dx, dy);
  RequestRepaint();
  // Moving the origin turns each pan into a step from the last one; otherwise the whole distance
  // would be added again on every move. Moves within the scaled threshold leave the origin in
  // place and so add up.
  form_.MouseDownPos = TPoint{x, y};
}

void TPhotoStrip::CompareMouseUp() {
  // Closes what CompareMouseDown opened for a cell shown alone: the panned picture is brought back
  // to cover the panel, and the held frames are released.
  if (compareWnd && compareWnd->IsMaximised()) {
    form_.ClampViewToPanel();
    form_.ReleaseFrames();
  }
  CompareCellDrag = false;
}

// Hands the selected cell to the still-picture path: its state becomes the current view and its
// item the frame thread's picture. The frame thread stays locked until SetMaximised is done, so it
// meets either the grid or the finished single picture. Nothing happens when the selected cell has
// no picture.
void TPhotoStrip::MaximiseCompareCell() {
  if (!compareWnd || compareWnd->IsMaximised()) return;
  PhotoItem* item = compareWnd->CellPicture(compareWnd->Selected);
  if (!item) return;
  {
    TFrameThread* thread = FrameThread();
    FrameGuard guard(thread);
    {
      std::lock_guard lock(CompareLock);
      compareWnd->WriteBackCell(compareWnd->Selected);
      // Shown alone the picture is the still picture: its size and turns count.
      item->LoadImage();
      if (item->Bitmap.isNull()) MakeItemBitmap(item->Bitmap, item->Image, BackgroundColor);
    }
    LoadViewState(item->View);
    if (thread) {
      thread->SetPicture(item);
      thread->SetViewRect(form_.CurrentView.Rect);
    }
    // Not under the grid's lock: this takes the other frame thread's lock.
    form_.SetActivePen(form_.CurrentView.Pen);
    compareWnd->SetMaximised(true);
  }
  form_.Links().Palette().SetMoveCaption(true);
  form_.ApplyZoom();
}

void TPhotoStrip::ReturnToCompareGrid() {
  if (!compareWnd || !compareWnd->IsMaximised()) return;
  PhotoItem* item = compareWnd->CellPicture(compareWnd->Selected);
  {
    TFrameThread* thread = FrameThread();
    FrameGuard guard(thread);
    if (item) StoreViewState(item->View);
    {
      std::lock_guard lock(CompareLock);
      if (item) compareWnd->FitCell(compareWnd->Selected);
      // The thread's picture is this item's image, so it is cleared before the image is released.
      if (thread) thread->ClearPicture();
      if (item) item->ReleaseImage();
    }
    form_.SetActivePen(compareWnd->GridLayer.get());
    compareWnd->SetMaximised(false);
  }
  form_.Links().Palette().SetMoveCaption(false);
  RequestRepaint();
}

// Draws through Present under the lock instead of asking for a repaint, so the turned cell shows
// at once. The quarter wraps from 3 to 0.
bool TPhotoStrip::RotateCompareCell() {
  if (!IsCompareGrid() || compareWnd->Selected < 0) return false;
  TFrameThread* thread = FrameThread();
  FrameGuard guard(thread);
  const int sel = compareWnd->Selected;
  compareWnd->RotateCell(sel, (compareWnd->Cell(sel).Rotation + 1) % 4);
  if (thread) thread->Present();
  return true;
}

// Only changes the cell and reports whether it did; the repaint is left to the caller, unlike in
// RotateCompareCell and RefitCompareCell.
bool TPhotoStrip::ZoomCompareCell(bool in) {
  if (!IsCompareGrid() || compareWnd->Selected < 0) return false;
  const int sel = compareWnd->Selected;
  return in ? compareWnd->ZoomInCell(sel) : compareWnd->ZoomOutCell(sel);
}

bool TPhotoStrip::RefitCompareCell() {
  if (!IsCompareGrid() || compareWnd->Selected < 0) return false;
  {
    FrameGuard guard(FrameThread());
    std::lock_guard lock(CompareLock);
    compareWnd->RefitCell(compareWnd->Selected);
  }
  RequestRepaint();
  return true;
}

// --- closing ---------------------------------------------------------------------------------

void TPhotoStrip::ImgPhotoItemCloseClick(int index) {
  if (!Item(index)) return;
  if (compareWnd) ClosePhotoItemInCompare(index);
  else ClosePhotoItem(index);
}

void TPhotoStrip::ClosePhotoItem(int index) {
  if (!Item(index)) return;
  // Closing a photo ends the showing of the selected one, even when a different photo is closed,
  // so the removal starts from the live view.
  if (SelectedPhoto != -1) {
    ReturnToLiveView();
    form_.Links().Palette().EnableLiveOnlyButtons();
  }
  RemovePhotoItem(index);
  RequestRepaint();
}

void TPhotoStrip::ClosePhotoItemInCompare(int index) {
  PhotoItem* item = Item(index);
  if (!item || !compareWnd || compareWnd->IsMaximised()) return;
  if (item->CompareMark->isHidden() == false) {
    item->CompareMark->hide();
    item->CompareFrame->hide();
    RemovePhotoItemFromCompare(item);
  }
  RemovePhotoItem(index);
  RequestRepaint();
}

void TPhotoStrip::RemovePhotoItem(int index) {
  if (!Item(index)) return;
  std::unique_ptr<PhotoItem> item;
  {
    // Nothing may still point at the item once it goes: the still picture,
    // the grid's cells and its hint.
    TFrameThread* thread = FrameThread();
    FrameGuard guard(thread);
    std::lock_guard lock(CompareLock);
    item = std::move(Items[index]);
    Items.erase(Items.begin() + index);
    if (compareWnd) compareWnd->DropPicture(item.get());
    if (thread && thread->GetPictureImage() == &item->Image) thread->ClearPicture();
    // Later items moved down by one, so the selection follows: with photo 3 selected, closing 1
    // leaves it at 2, while closing 3 itself leaves none.
    if (SelectedPhoto == index) SelectedPhoto = -1;
    else if (SelectedPhoto > index) --SelectedPhoto;
  }
  // Released after the click that closed the item has been handled.
  for (QLabel* control : {item->NumberLabel, item->Thumbnail, item->CompareMark, item->CloseButton,
                          item->CloseButtonPressed, item->CompareFrame}) {
    // The filter comes off first, so events that still arrive at a label waiting for its deletion
    // no longer reach this strip.
    control->removeEventFilter(this);
    control->hide();
    control->deleteLater();
  }
  item.reset();
  if (PhotoItemCount() > 0) RenumberItems();
  else ShowPhotoStripGuide();
  LayoutPhotoItems();
}

// Frees the pictures' data but not the labels, which go with their Qt parents. Afterwards
// compareWnd is null and Items is empty, so the destructor finds nothing left to delete.
void TPhotoStrip::FreeAtClose() {
  {
    TFrameThread* thread = FrameThread();
    FrameGuard guard(thread);
    // The frame thread may still draw until it is stopped: it must not keep
    // a pen of a cell or an item that goes here.
    if (thread) thread->SetPenLayer(nullptr);
    std::lock_guard lock(CompareLock);
    if (compareWnd) {
      SetCompareGridView(nullptr);
      delete compareWnd;
      compareWnd = nullptr;
    }
    if (thread) thread->ClearPicture();
    SelectedPhoto = -1;
    Items.clear();
  }
}

// --- drag scrolling ------------------------------------------------------------------------------

void TPhotoStrip::ImgPhotoItemMouseDown(QWidget* control, int y) {
  // Positions are kept in the list's coordinates. The pressed control moves with the scroll, so
  // its local y alone would be no steady measure: pressed at 20 in a control at 300, the position
  // is 320.
  pressY_ = lastY_ = y + control->y();
  StripDragged = false;
}

void TPhotoStrip::ImgPhotoItemMouseMove(QWidget* control, int y) {
  y += control->y();
  // Scrolling starts with the first pixel; the threshold only decides whether the release still
  // counts as a click. The flag stays set until the next press, so going back to the start does
  // not make a click.
  if (!StripDragged && std::abs(y - pressY_) >= DragThreshold) StripDragged = true;
  if (y != lastY_) {
    ScrollPhotoItems(y - lastY_);
    lastY_ = y;
  }
}

void TPhotoStrip::ScrollPhotoItems(int dy) {
  if (Items.empty()) return;
  const int gap = ScaleValue(ItemGap);
  // Upward moves stop when the newest row's lower edge reaches the bottom gap, downward ones when
  // the oldest row's top reaches the upper gap. With a limit of 815 and a bottom at 915, -150
  // becomes -100; with the oldest top at -100 and a gap of 10, 150 becomes 110. An end already
  // inside its gap does not move further in.
  if (dy <= 0) {
    const QLabel* newest = Items.back()->Thumbnail;
    const int bottom = newest->y() + newest->height();
    const int limit = PanelBackPhotoList->height() - gap;
    if (limit >= bottom) dy = 0;
    else if (limit >= bottom + dy) dy = limit - bottom;
  } else {
    const int top = Items.front()->Thumbnail->y();
    if (top >= gap) dy = 0;
    else if (top + dy >= gap) dy = gap - top;
  }
  if (dy == 0) return;
  auto shift = [dy](QWidget* w) { w->move(w->x(), w->y() + dy); };
  for (const auto& it : Items) {
    for (QWidget* w : {it->Thumbnail, it->CompareFrame, it->CompareMark, it->CloseButton,
                       it->CloseButtonPressed, it->NumberLabel})
      shift(w);
  }
  shift(ImgPhotoItemFrame);
  shift(LabelPhotoItemFrame);
}

// --- pointer events ---------------------------------------------------------------------------------

void TPhotoStrip::LocalPressed(bool pressed) {
  ImgLocalSel->setVisible(pressed);
  if (pressed) ImgLocalSel->raise();
  SetTextColour(LabelLocal, pressed ? QColor(Qt::white) : LocalTextColour);
  LabelLocal->raise();
}

// Sorts the pointer events by control, from the import button and the guide to close buttons and
// rows. True consumes the event, so it does not travel on to the parent widget; other events, and
// controls without a role here, are passed on.
bool TPhotoStrip::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return QObject::eventFilter(watched, event);
  auto* control = qobject_cast<QWidget*>(watched);
  if (!control) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos = mouse->position().toPoint();
  const bool leftButton = mouse->button() == Qt::LeftButton;
  // A click is a left release inside the control. Qt sends the release to the pressed control even
  // when the pointer has left it, so the position is checked and moving away cancels.
  const bool clicked = type == QEvent::MouseButtonRelease && leftButton && control->rect().contains(pos);

  // The local-files button: the frame reacts to any button, icon and label
  // to the left one only.
  if (control == ImgLocalFrame || control == ImgLocal || control == ImgLocalSel ||
      control == LabelLocal) {
    const bool reacts = control == ImgLocalFrame || leftButton;
    if (type == QEvent::MouseButtonPress && reacts) LocalPressed(true);
    if (type == QEvent::MouseButtonRelease && reacts) LocalPressed(false);
    if (clicked) ImgLocalClick();
    return true;
  }
  if (control == LabelPhotoListGuide1_1 || control == LabelPhotoListGuide1_2 ||
      control == LabelPhotoListGuide2_1 || control == LabelPhotoListGuide2_2) {
    if (clicked) ImgLocalClick();
    return true;
  }

  const int index = IndexOf(control);
  PhotoItem* item = Item(index);
  if (item && (control == item->CloseButton || control == item->CloseButtonPressed)) {
    if (type == QEvent::MouseButtonPress) {
      item->CloseButtonPressed->show();
      item->CloseButtonPressed->raise();
    } else if (type == QEvent::MouseButtonRelease) {
      item->CloseButtonPressed->hide();
      if (clicked) ImgPhotoItemCloseClick(index);
    }
    return true;
  }

  const bool draggable = control == PanelBackPhotoList || control == ImgPhotoItemFrame ||
                         control == LabelPhotoItemFrame ||
                         (item && (control == item->Thumbnail || control == item->CompareMark ||
                                   control == item->CompareFrame));
  if (!draggable) return false;
  if (type == QEvent::MouseButtonPress) {
    ImgPhotoItemMouseDown(control, pos.y());
  } else if (type == QEvent::MouseMove) {
    if (mouse->buttons() & Qt::LeftButton) ImgPhotoItemMouseMove(control, pos.y());
  } else if (clicked) {
    if (item && control == item->Thumbnail) {
      ImgPhotoItemClick(index);
    } else if (item) {
      // The mark and its frame lie over a compared thumbnail, so a click on them takes the photo
      // out of the grid again.
      if (compareWnd && !StripDragged) TogglePhotoItemCompare(index);
    } else if (control == ImgPhotoItemFrame || control == LabelPhotoItemFrame) {
      ImgPhotoItemFrameClick();
    }
  }
  return true;
}
