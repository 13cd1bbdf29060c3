// Whatever the palette lays over the live picture and takes away again leaves
// the screen as it was before, the margins around the picture included, with
// and without margins, on a moving and on a frozen picture, at 1920 x 1080
// and 3840 x 2160. The screen is what the window system was given (the
// window's backing store), not a new paint of the window: a new paint is
// always right, the screen need not be.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PaletteWindowFixture.h"
#include "WindowInput.h"
#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "app/Photoadapter.h"
#include "liveview/Framethread.h"
#include "liveview/Mfocus.h"
#include "liveview/Videopanel.h"
#include "platform/messages/Messages.h"
#include "platform/screen/Screen.h"
#include "support/DialogScript.h"
#include "support/Screenshots.h"
#include "ui/Languages.h"
#include "ui/Scale.h"

namespace {

// The bounding box of the pixels where a and b differ (empty: none).
QRect Differences(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QRect(QPoint(), a.size().expandedTo(b.size()));
  QRect box;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (ra[x] != rb[x]) box |= QRect(x, y, 1, 1);
  }
  return box;
}

std::string Describe(const QRect& r) {
  if (r.isEmpty()) return "none";
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " +
         std::to_string(r.x()) + "," + std::to_string(r.y());
}

class PaletteClosing : public PaletteWindowFixture {
 protected:
  PaletteClosing() : PaletteWindowFixture(1920, 1080) {}
  void SetUp() override {
    PaletteWindowFixture::SetUp();
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  void TearDown() override {
    PaletteWindowFixture::TearDown();
    folder.reset();
  }

  // What the screen shows of the window.
  QImage OnScreen() const {
    return QGuiApplication::primaryScreen()
        ->grabWindow(form->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // Frames come unless the picture is frozen, by the user or by a mode.
  bool Live() const { return !form->IsUserFrozen() && form->FreezeDepth == 0; }
  // The next two compositions begun, so the first has asked for its paint,
  // and the paints done. A frozen picture is composed when asked.
  void Settle() {
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t composed = form->PanelMain->ComposeCount();
      if (!Live()) form->ActiveFrameThread->RequestRepaint();
      ASSERT_TRUE(WaitServing([&] { return form->PanelMain->ComposeCount() > composed; }, 10000));
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Runs the window's events (its timers too) until done.
  static bool WaitEvents(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  void Start(const ShotSize& s) {
    folder.emplace();
    MakeWindow(s);
    canvas->HasSecondCamera = [] { return false; };
    const auto live = [&] {
      const QImage shown = form->PanelMain->GrabBacking();
      return shown.size() == QSize(s.width, s.height) &&
             shown.pixelColor(shown.width() / 2, shown.height() / 2) != BackgroundColor;
    };
    ASSERT_TRUE(WaitServing(
        [&] {
          if (form->PanelMain->width() != s.width) FitScreen(s);
          return live();
        },
        30000));
    FitScreen(s);
    Settle();
    // The camera focuses by hand: its focus button stands in the left
    // margin, under the menu column.
    ASSERT_TRUE(FormMFocus->isVisible());
  }

  struct Overlay {
    const char* name;
    std::function<void()> open, close;
  };
  std::vector<Overlay> Overlays() {
    return {
        {"menu column", [&] { ClickAt(form.get(), CentreInWindow(canvas->Menu.Img)); },
         [&] { ClickAt(form.get(), CentreInWindow(canvas->Menu.ImgSel)); }},
        {"menu and tool-box columns",
         [&] {
           ClickAt(form.get(), CentreInWindow(canvas->Menu.Img));
           ClickAt(form.get(), CentreInWindow(canvas->ToolBox.Img));
         },
         [&] { ClickAt(form.get(), CentreInWindow(canvas->Menu.ImgSel)); }},
        {"tool-box column closed by the missing second camera's box",
         [&] {
           canvas->ShowMenuColumn();
           canvas->ShowToolboxColumn();
         },
         [&] {
           DialogScript boxes;
           canvas->ImgSubCamClick();
           ASSERT_EQ(boxes.requests.size(), 1u);
         }},
        {"pen pop-up", [&] { canvas->ShowPenTool(); }, [&] { canvas->CloseAllPopups(); }},
        {"eraser pop-up", [&] { canvas->ShowEraserTool(); }, [&] { canvas->CloseAllPopups(); }},
        {"camera setup panel", [&] { canvas->ShowSetupPanel(); }, [&] { canvas->CloseAllPopups(); }},
        {"quality panel", [&] { canvas->ShowQualityPanel(); }, [&] { canvas->CloseAllPopups(); }},
        {"compare-limit hint after its timer",
         [&] {
           // Where the strip's last thumbnail would be, at the right edge.
           hintItem = std::make_unique<QWidget>();
           hintItem->setGeometry(form->width() - 200, form->height() / 2, 150, 100);
           form->Links().Palette().ShowCompareLimitHint(hintItem.get(), nullptr);
         },
         [&] {
           ASSERT_TRUE(WaitEvents([&] { return canvas->PanelBackCompareSubMax->isHidden(); }, 10000));
         }},
        {"freeze hint", [&] { canvas->ShowFreezeHint(); }, [&] { canvas->TimerShowHintTimer(); }},
        {"countdown", [&] { canvas->StartCountdown(9); }, [&] { canvas->BitBtnPhotoDelayExitClick(); }},
        {"scan mode", [&] { canvas->ImgScanMouseDown(); }, [&] { canvas->StopScan(); }},
        {"spotlight", [&] { canvas->ImgSpotLightMouseDown(); },
         [&] { canvas->ImgSpotLightSelMouseDown(); }},
        {"photo strip", [&] { canvas->ImgExpandClick(); }, [&] { canvas->ImgHideClick(); }},
    };
  }

  void Run(const ShotSize& s) {
    ASSERT_NO_FATAL_FAILURE(Start(s));
    struct Picture {
      const char* name;
      float zoom;  // 0: as fitted, leaving margins
      bool frozen;
    };
    // The 1920 x 1080 camera as fitted leaves margins all round; zoomed to
    // the screen's width it covers the whole window.
    const Picture pictures[] = {{"margins", 0, false},
                                {"no margins", static_cast<float>(s.factor), false},
                                {"margins, frozen", 0, true}};
    for (const Picture& picture : pictures) {
      FitScreen(s);
      if (picture.zoom > 0) {
        form->SetZoom(picture.zoom);
        form->ApplyZoom();
      }
      const TRect view = form->CurrentView.Rect;
      const bool margins =
          view.Left > 0 || view.Top > 0 || view.Right < s.width || view.Bottom < s.height;
      ASSERT_EQ(margins, picture.zoom == 0) << picture.name;
      if (picture.frozen) {
        canvas->ImgFrozenMouseDown();
        canvas->TimerShowHintTimer();  // its hint gone
      }
      ASSERT_EQ(Live(), !picture.frozen) << picture.name;
      Settle();
      for (const Overlay& o : Overlays()) {
        SCOPED_TRACE(std::string(picture.name) + ", " + o.name + ", " + std::to_string(s.width));
        const QImage before = OnScreen();
        ASSERT_EQ(before.size(), QSize(s.width, s.height));
        o.open();
        Settle();
        const QImage open = OnScreen();
        EXPECT_FALSE(Differences(open, before).isEmpty()) << "nothing was shown";
        o.close();
        Settle();
        EXPECT_EQ(Describe(Differences(OnScreen(), before)), "none");
        // A new paint of the window shows the same.
        const QImage fresh = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(Describe(Differences(fresh, before)), "none");
      }
      if (picture.frozen) {
        canvas->ImgFrozenSelMouseDown();
        canvas->TimerShowHintTimer();
      }
    }
  }

  std::optional<InProgramFolder> folder;
  std::unique_ptr<QWidget> hintItem;
};

TEST_F(PaletteClosing, LeavesTheScreenAsItWasOnTheDesignScreen) { Run(kShotSizes[0]); }
TEST_F(PaletteClosing, LeavesTheScreenAsItWasOnADoubleSizeScreen) { Run(kShotSizes[1]); }

}  // namespace
