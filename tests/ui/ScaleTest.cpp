/*
 * Checks how sizes, fonts and positions designed for a 1920 x 1080 screen grow on larger ones.
 * UseScreen sets the pretended screen, and the scaling calls then read the factors derived from
 * it. Plain values use the smaller of the two factors, and only when both are above 1. Forms and
 * controls remember their design, so scaling again after a screen change starts from there and
 * does not compound.
 */
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "ui/Scale.h"
#include "platform/screen/Screen.h"
#include "support/ScreenFixture.h"

namespace {

class Scaling : public ScreenFixture {};

struct ValueCase {
  const char* name;
  int screenW, screenH;
  int in, out;
};

TEST_F(Scaling, ValuesGrowOnlyOnScreensLargerInBothDirections) {
  // A result is cut toward zero, not rounded: at 4/3, 10 gives 13.33 and so 13, and -16 gives
  // -21.33 and so -21. The value 30 guards against a product just under 40 being cut to 39. On
  // 5120 x 1440 the factors are 2.67 and 1.33, and the smaller one turns 30 into 40.
  const ValueCase cases[] = {
      {"4K doubles", 3840, 2160, 10, 20},
      {"4K doubles negatives", 3840, 2160, -7, -14},
      {"1440p truncates 13.3", 2560, 1440, 10, 13},
      {"1440p 30 stays 40", 2560, 1440, 30, 40},
      {"1440p negative truncates toward zero", 2560, 1440, -16, -21},
      {"1.5 truncates 7.5", 2880, 1620, 5, 7},
      {"1.5 exact", 2880, 1620, 10, 15},
      {"design size", 1920, 1080, 10, 10},
      {"smaller screen never shrinks", 1366, 768, 10, 10},
      {"wider only", 2560, 1080, 10, 10},
      {"taller only", 1920, 1200, 10, 10},
      {"ultra-wide takes the smaller factor", 5120, 1440, 30, 40},
  };
  for (const auto& c : cases) {
    UseScreen(c.screenW, c.screenH);
    EXPECT_EQ(ScaleValue(c.in), c.out) << c.name;
  }
}

TEST_F(Scaling, FactorsAreScreenOverDesign) {
  UseScreen(2560, 1440);
  EXPECT_FLOAT_EQ(static_cast<float>(GetScaleX()), 2560.0f / 1920.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(GetScaleY()), 1440.0f / 1080.0f);
  UseScreen(1366, 768);
  // The raw factor may fall below 1; the rule against shrinking is applied when a value is scaled,
  // not here.
  EXPECT_LT(GetScaleX(), 1.0);
}

TEST_F(Scaling, MalformedScreenOverrideIsIgnored) {
  setenv("ORBIVUE_SCREEN", "3840 by 2160", 1);
  InitScaleFactors();
  // Read while the malformed text is still set, then compared with the size found once the
  // variable is gone. Equal sizes mean the text had no effect.
  const TSize real = platform::CurrentScreenSize();
  unsetenv("ORBIVUE_SCREEN");
  EXPECT_EQ(platform::UpdateScreenSize(), real);
}

TEST_F(Scaling, RectsAndPointsScaleInPlaceAndNullIsIgnored) {
  UseScreen(3840, 2160);
  TRect r{1, 2, 3, 4};
  ScaleRect(&r);
  EXPECT_EQ(r, (TRect{2, 4, 6, 8}));
  TPoint p{-5, 6};
  ScalePoint(&p);
  EXPECT_EQ(p, (TPoint{-10, 12}));
  // Nothing is compared for the null calls; returning without a crash is the whole check.
  ScaleRect(nullptr);
  ScalePoint(nullptr);
}

// A form designed at 640 x 448 with a label and a top-aligned and a
// client-aligned panel.
struct DesignedForm {
  // Owns every other widget here through Qt's parent chain, so the raw pointers below die with it
  // and must not be deleted separately.
  std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
  QLabel* label = new QLabel("label", form.get());
  QWidget* top = new QWidget(form.get());
  QWidget* client = new QWidget(form.get());
  QWidget* inherits = new QLabel("inherits", form.get());
  QListWidget* list = new QListWidget(form.get());
  QWidget* panel = new QWidget(form.get());
  QListWidget* nestedList = new QListWidget(panel);

  DesignedForm() {
    form->setGeometry(100, 50, 640, 448);
    QFont f = form->font();
    f.setPointSize(8);
    form->setFont(f);
    label->setGeometry(264, 332, 300, 27);
    QFont lf = label->font();
    lf.setPixelSize(16);
    label->setFont(lf);
    top->setGeometry(0, 0, 640, 100);
    SetAlign(top, alTop);
    // The 10 x 10 size is a placeholder that differs from any expected result, so a correct size
    // can only come from the alignment.
    client->setGeometry(0, 100, 10, 10);
    SetAlign(client, alClient);
    SetItemHeight(list, 20);
    // This list sits inside panel, not directly on the form, which is the difference the item
    // height checks rely on.
    SetItemHeight(nestedList, 20);
  }
};

TEST_F(Scaling, NormalFormAndItsControlsDoubleOn4K) {
  UseScreen(3840, 2160);
  DesignedForm d;
  ScaleForm(d.form.get());
  EXPECT_EQ(d.form->geometry(), QRect(200, 100, 1280, 896));
  // The form's own font passes the scaling twice: once as the form, once as a control.
  EXPECT_EQ(d.form->font().pointSize(), 32);
  EXPECT_EQ(d.label->geometry(), QRect(528, 664, 600, 54));
  EXPECT_EQ(d.label->font().pixelSize(), 32);
  // Top-aligned: only the height; client-aligned: the parent's client size.
  EXPECT_EQ(d.top->width(), 640);
  EXPECT_EQ(d.top->height(), 200);
  // This is the form's whole client area, with nothing taken off for the 200 px of the top panel.
  EXPECT_EQ(d.client->size(), QSize(1280, 896));
  // A control following its parent's font keeps following it.
  EXPECT_FALSE(d.inherits->testAttribute(Qt::WA_SetFont));
  EXPECT_EQ(d.inherits->font().pointSize(), 32);
  // Only a list box placed directly on the form gets its item height scaled.
  EXPECT_EQ(GetItemHeight(d.list), 40);
  EXPECT_EQ(GetItemHeight(d.nestedList), 20);
}

TEST_F(Scaling, MaximisedFormKeepsBoundsAndScalesItsFontOnce) {
  UseScreen(3840, 2160);
  QWidget form;
  form.setGeometry(0, 0, 640, 448);
  QFont f = form.font();
  f.setPointSize(8);
  form.setFont(f);
  form.setWindowState(Qt::WindowMaximized);
  ScaleForm(&form);
  // 8 becomes 16 here, where a normal form reaches 32, because a maximised form's font goes
  // through the scaling only once.
  EXPECT_EQ(form.font().pointSize(), 16);
  EXPECT_EQ(form.geometry().size(), QSize(640, 448));
}

TEST_F(Scaling, NothingChangesOnScreensNotLargerInBothDirections) {
  // The first size equals the design, so the comparison is strict: a screen has to be larger in
  // both directions, not merely as large.
  for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {2560, 1080}, {1920, 1200}}) {
    UseScreen(w, h);
    DesignedForm d;
    ScaleForm(d.form.get());
    EXPECT_EQ(d.form->geometry(), QRect(100, 50, 640, 448)) << w << "x" << h;
    EXPECT_EQ(d.form->font().pointSize(), 8);
    EXPECT_EQ(d.label->geometry(), QRect(264, 332, 300, 27));
    EXPECT_EQ(GetItemHeight(d.list), 20);
  }
}

TEST_F(Scaling, ScalingAgainAfterAScreenChangeStartsFromTheDesign) {
  DesignedForm d;
  UseScreen(3840, 2160);
  ScaleForm(d.form.get());
  UseScreen(2560, 1440);
  ScaleForm(d.form.get());
  // 640 x 4/3, not 640 x 2 x 4/3.
  EXPECT_EQ(d.form->geometry(), QRect(133, 66, 853, 597));
  EXPECT_EQ(d.form->font().pointSize(), 13);  // 8 -> 10 -> 13
  // Each number is cut separately: 332 x 4/3 is 442.67 and gives 442, while 264, 300 and 27 come
  // out whole.
  EXPECT_EQ(d.label->geometry(), QRect(352, 442, 400, 36));
  EXPECT_EQ(GetItemHeight(d.list), 26);
  UseScreen(1920, 1080);
  ScaleForm(d.form.get());
  // The exact design returns only because it was remembered. Dividing the scaled width of 853 by
  // 4/3 gives 639.75, which would be cut to 639.
  EXPECT_EQ(d.form->geometry(), QRect(100, 50, 640, 448));
  EXPECT_EQ(d.form->font().pointSize(), 8);
  EXPECT_EQ(d.label->font().pixelSize(), 16);
  EXPECT_FALSE(d.inherits->testAttribute(Qt::WA_SetFont));
}

TEST_F(Scaling, SingleControlsScaleFromTheirDesignToo) {
  QWidget parent;
  QLabel label("x", &parent);
  label.setGeometry(10, 20, 30, 40);
  UseScreen(3840, 2160);
  ScaleControl(&label);
  // The second call must leave the result alone: x goes from 10 to 20 and stays there, where
  // scaling the current value would give 40.
  ScaleControl(&label);
  EXPECT_EQ(label.geometry(), QRect(20, 40, 60, 80));
}

}  // namespace
