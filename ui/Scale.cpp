#include "ui/Scale.h"

#include <QFont>
#include <QListWidget>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/screen/Screen.h"

namespace {

// Written on the GUI thread only, read by the frame threads.
std::atomic<float> gScaleX{0.0f};
std::atomic<float> gScaleY{0.0f};

constexpr char kAlignProperty[] = "orbivueAlign";
constexpr char kItemHeightProperty[] = "orbivueItemHeight";
constexpr char kDesignGeometry[] = "orbivueDesignGeometry";
constexpr char kDesignOwnFont[] = "orbivueDesignOwnFont";
constexpr char kDesignFont[] = "orbivueDesignFont";
constexpr char kDesignItemHeight[] = "orbivueDesignItemHeight";

int TruncToInt(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<long double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (v <= static_cast<long double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);  // toward zero
}

bool IsNormalWindowState(const QWidget* w) {
  return (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) ==
         0;
}

// The form's controls in creation order. Other windows parented to it are not
// its controls, and Qt's own inner parts of composite widgets (named "qt_...")
// are laid out by their widget.
std::vector<QWidget*> Controls(const QWidget* parent) {
  std::vector<QWidget*> out;
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    out.push_back(w);
  }
  return out;
}

// First visit: records the design geometry, font and item height. Later
// visits put them back, so the scaling that follows starts from the design.
void RestoreDesign(QWidget* w) {
  if (!w->property(kDesignGeometry).isValid()) {
    w->setProperty(kDesignGeometry, w->geometry());
    w->setProperty(kDesignOwnFont, w->testAttribute(Qt::WA_SetFont));
    w->setProperty(kDesignFont, w->font());
    w->setProperty(kDesignItemHeight, GetItemHeight(w));
    return;
  }
  if (!w->isWindow() || IsNormalWindowState(w)) w->setGeometry(w->property(kDesignGeometry).toRect());
  if (w->property(kDesignOwnFont).toBool())
    w->setFont(w->property(kDesignFont).value<QFont>());
  else
    w->setFont(QFont());
  const int itemHeight = w->property(kDesignItemHeight).toInt();
  if (itemHeight >= 0) w->setProperty(kItemHeightProperty, itemHeight);
}

void RestoreDesignTree(QWidget* w) {
  RestoreDesign(w);
  for (QWidget* child : Controls(w)) RestoreDesignTree(child);
}

void ScaleControlFontImpl(QWidget* control) {
  // A widget without a font of its own follows its parent's font.
  if (!control->testAttribute(Qt::WA_SetFont)) return;
  QFont font = control->font();
  if (font.pixelSize() > 0)
    font.setPixelSize(ScaleValue(font.pixelSize()));
  else if (font.pointSize() > 0)
    font.setPointSize(ScaleValue(font.pointSize()));
  control->setFont(font);
}

void ScaleControlImpl(QWidget* control) {
  ScaleControlFontImpl(control);
  const QRect g = control->geometry();
  switch (GetAlign(control)) {
    case alNone:
      control->setGeometry(ScaleValue(g.x()), ScaleValue(g.y()), ScaleValue(g.width()),
                           ScaleValue(g.height()));
      break;
    case alTop:
    case alBottom:
      control->resize(g.width(), ScaleValue(g.height()));
      break;
    case alLeft:
    case alRight:
      control->resize(ScaleValue(g.width()), g.height());
      break;
    case alClient:
      // Filled from the parent's client area, which is already scaled.
      if (QWidget* parent = control->parentWidget()) {
        const QRect client = parent->contentsRect();
        control->resize(client.width(), client.height());
      }
      break;
    case alCustom:
      break;
  }
}

void ScaleWinControlImpl(QWidget* control) {
  ScaleControlImpl(control);
  for (QWidget* child : Controls(control)) ScaleWinControlImpl(child);
}

}  // namespace

void InitScaleFactors() {
  const TSize screen = platform::UpdateScreenSize();
  // The factors are computed in extended precision and kept as floats: the
  // truncation in ScaleValue depends on exactly this rounding.
  gScaleX.store(static_cast<float>(screen.cx * (1.0L / DesignWidth)));
  gScaleY.store(static_cast<float>(screen.cy * (1.0L / DesignHeight)));
  // Boxes and pickers grow with the screen by the same rule as the forms.
  platform::SetDialogScaler(&ScaleValue);
}

double GetScaleX() { return gScaleX.load(); }
double GetScaleY() { return gScaleY.load(); }

int ScaleValue(int v) {
  const TSize screen = platform::CurrentScreenSize();
  if (screen.cx <= DesignWidth || screen.cy <= DesignHeight) return v;
  const float sx = gScaleX.load();
  const float sy = gScaleY.load();
  const float f = sx < sy ? sx : sy;
  return TruncToInt(static_cast<long double>(v) * f);
}

void ScaleRect(TRect* rect) {
  if (!rect) return;
  rect->Left = ScaleValue(rect->Left);
  rect->Top = ScaleValue(rect->Top);
  rect->Right = ScaleValue(rect->Right);
  rect->Bottom = ScaleValue(rect->Bottom);
}

void ScalePoint(TPoint* point) {
  if (!point) return;
  point->X = ScaleValue(point->X);
  point->Y = ScaleValue(point->Y);
}

void SetAlign(QWidget* control, TAlign align) {
  if (control) control->setProperty(kAlignProperty, static_cast<int>(align));
}

TAlign GetAlign(const QWidget* control) {
  const QVariant v = control ? control->property(kAlignProperty) : QVariant();
  if (!v.isValid()) return alNone;
  const int a = v.toInt();
  return (a >= alNone && a <= alCustom) ? static_cast<TAlign>(a) : alNone;
}

void SetItemHeight(QWidget* listBox, int height) {
  if (listBox) listBox->setProperty(kItemHeightProperty, height);
}

int GetItemHeight(const QWidget* listBox) {
  const QVariant v = listBox ? listBox->property(kItemHeightProperty) : QVariant();
  return v.isValid() ? v.toInt() : -1;
}

void ScaleControlFont(QWidget* control) {
  if (!control) return;
  RestoreDesign(control);
  ScaleControlFontImpl(control);
}

void ScaleControl(QWidget* control) {
  if (!control) return;
  RestoreDesign(control);
  ScaleControlImpl(control);
}

void ScaleWinControl(QWidget* control) {
  if (!control) return;
  RestoreDesignTree(control);
  ScaleWinControlImpl(control);
}

void ScaleForm(QWidget* form) {
  if (!form) return;
  RestoreDesignTree(form);
  QFont font = form->font();
  if (font.pixelSize() > 0)
    font.setPixelSize(ScaleValue(font.pixelSize()));
  else if (font.pointSize() > 0)
    font.setPointSize(ScaleValue(font.pointSize()));
  form->setFont(font);
  // A maximised or aligned form keeps its bounds; a normal one is scaled as a
  // control, which passes its own font through the scaling a second time.
  if (IsNormalWindowState(form) && GetAlign(form) == alNone) ScaleControlImpl(form);
  for (QWidget* child : Controls(form)) {
    if (qobject_cast<QListWidget*>(child)) {
      const int itemHeight = GetItemHeight(child);
      if (itemHeight >= 0) SetItemHeight(child, ScaleValue(itemHeight));
    }
    ScaleWinControlImpl(child);
  }
}
