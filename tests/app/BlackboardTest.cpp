// Blackboard writing: region selection over the video panel, the region file,
// the hand-over to a stand-in blackboard-writing program and the return.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "MainFormFixture.h"
#include "app/Blackboard.h"
#include "app/Createdforms.h"
#include "app/Mainlinks.h"
#include "support/Screenshots.h"
#include "support/DialogScript.h"
#include "ui/Confirm.h"
#include "ui/Msgdialog.h"
#include "ui/Scale.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads four bytes in little-endian order, starting from the highest one: 36 00 00 00 in hex gives
// 54. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended. There is no
// bounds check, so the caller must first make sure that the string reaches at + 3.
std::uint32_t U32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
// Little-endian like U32, and just as unchecked: bytes 18 00 in hex give 24.
std::uint16_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

// The palette as far as blackboard writing sees it.
struct FakePalette : TNoPalette {
  using TNoPalette::TNoPalette;
  void ClearOverlay() override { ++clears; }
  void StopScan() override { ++scanStops; }
  void StopSpotlight() override { ++spotlightStops; }
  void BringToFront() override { ++broughtToFront; }
  // Counters rather than flags, so that a test can demand exactly one stop, or compare the clears
  // before and after a drag.
  int clears = 0, scanStops = 0, spotlightStops = 0, broughtToFront = 0;
};

struct FakePhotos : TNoPhotos {
  void ShowFocusButton(bool show) override { focusShown = show; }
  // Starts as true, so finding it false after a hand-over proves that the button was really told
  // to hide.
  bool focusShown = true;
};

// Records the frames it is asked to draw instead of painting them. One label serves as both the
// size panel and its text, so tests read position, visibility and wording from the same widget.
struct FakeCanvas : TRegionCanvas {
  explicit FakeCanvas(QWidget* parent) : label(new QLabel(parent)) {
    label->resize(80, 24);
    label->hide();
  }
  void Rectangle(int x1, int y1, int x2, int y2, QColor pen) override {
    // This QRect constructor counts both corners as inside, so a frame from a point to itself
    // becomes a 1 by 1 rectangle. Expected values must be built from two points as well, or they
    // come out one pixel off.
    rects.push_back({QRect(QPoint(x1, y1), QPoint(x2, y2)), pen});
  }
  // Erasing is drawing the old frame again in this colour, so a recorded pen equal to it marks an
  // erase and green marks a visible frame.
  QColor TransparentColor() const override { return QColor(1, 1, 1); }
  QWidget* SizePanel() override { return label; }
  void SetSizeText(const QString& text) override { label->setText(text); }
  struct Drawn {
    QRect rect;
    QColor pen;
  };
  std::vector<Drawn> rects;
  // Belongs to the parent widget under Qt's ownership rule, so this struct must not delete it.
  QLabel* label;
};

class BlackboardTest : public MainFormTest {
 protected:
  // The thread factory that yields null is set before Create() so that it is already in place when
  // the form is built. The links and the canvas follow, since they need the finished form.
  void SetUp() override {
    MainFormTest::SetUp();
    TMainForm::SetThreadFactory([](TMainThreadRole) { return nullptr; });
    Create();
    // The region file goes to the data folder; pointing that at the test's own folder is what lets
    // the tests find bmtemp.bmp there.
    form->DataDir = exe.path();
    auto palette = std::make_unique<FakePalette>(*form);
    // The plain pointer is taken before ownership moves into the links, and stays usable as long
    // as the links keep this palette. The photos and canvas fakes below are handled the same way.
    pal = palette.get();
    form->Links().SetPalette(std::move(palette));
    auto photos = std::make_unique<FakePhotos>();
    pho = photos.get();
    form->Links().SetPhotos(std::move(photos));
    form->Links().SetForms(std::make_unique<TCreatedForms>());
    confirm = std::make_unique<TFormConfirm>();
    FormConfirm = confirm.get();
    auto fake = std::make_unique<FakeCanvas>(form.get());
    canvas = fake.get();
    board = std::make_unique<TBlackboard>(*form);
    board->SetCanvas(std::move(fake));
    Blackboard = board.get();
    // A known picture in the panel: every pixel its own colour.
    form->PanelMain->Compose(800, 600, [](QImage& image) {
      // Moving one pixel sideways changes red, and one pixel down changes green, so a shifted or
      // flipped copy is noticed. Pixel (300, 10) gets red 44, green 10 and blue 82. The pattern
      // repeats every 256 pixels in both directions.
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF));
    });
    // Full screen as in use: coming back maximised changes no size.
    form->showMaximized();
    // Any form that comes up is counted, but a button is pressed only on the confirm dialog. Tests
    // choose the answer through answerOk before they release the drag.
    script.formAction = [this](QDialog& shown) {
      ++confirmations;
      if (&shown != FormConfirm) return;
      if (answerOk) confirm->Button1->click();
      else confirm->Button2->click();
    };
  }
  // The board goes before the form it was built on; it takes the fake canvas with it, while the
  // canvas's label is left to the form.
  void TearDown() override {
    Blackboard = nullptr;
    board.reset();
    FormConfirm = nullptr;
    confirm.reset();
    MainFormTest::TearDown();
  }
  void InstallStandIn(const std::string& mode) {
    fs::copy_file(std::string(ORBIVUE_BIN_DIR) + "/slatework_standin", exe.file("Slatework.exe"),
                  fs::copy_options::overwrite_existing);
    std::ofstream(exe.file("slatework.mode")) << mode;
  }
  // Plays one whole gesture with two moves, the first to the midpoint: from (100, 100) to (420,
  // 340) it passes (260, 220). With left false the moves report another button, but press and
  // release are still delivered.
  void Drag(int x0, int y0, int x1, int y1, bool left = true) {
    board->EnterRegionMode();
    board->BeginRegion(x0, y0);
    board->DragRegion((x0 + x1) / 2, (y0 + y1) / 2, left);
    board->DragRegion(x1, y1, left);
    board->EndRegion(x1, y1);
  }
  // Reads the log anew on each call and returns an empty list while the file does not exist, so it
  // can be polled before the program has started.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream in(exe.file("slatework.log"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  FakePalette* pal = nullptr;
  FakePhotos* pho = nullptr;
  std::unique_ptr<TFormConfirm> confirm;
  FakeCanvas* canvas = nullptr;  // owned by board
  std::unique_ptr<TBlackboard> board;
  DialogScript script;
  int confirmations = 0;
  bool answerOk = true;
};

TEST_F(BlackboardTest, RegionFileHoldsThePanelPixelsBottomUpWithPaddedRows) {
  InstallStandIn("stay");
  // The label's top follows the press point and not the region's top, hence 340 for the upward
  // drag. Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and become 12, while
  // 320 pixels take 960 and need no padding.
  struct Case {
    const char* name;
    QPoint press, release;
    QRect region;
    const char* label;
    int labelTop;
    std::uint32_t rowBytes;
  } cases[] = {
      {"drag down-right", {100, 100}, {420, 340}, {100, 100, 320, 240}, "320x240", 100, 960},
      {"drag up-left", {420, 340}, {100, 100}, {100, 100, 320, 240}, "320x240", 340, 960},
      {"three pixels wide", {50, 60}, {53, 70}, {50, 60, 3, 10}, "3x10", 60, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString shownLabel;
    int shownTop = -1;
    board->EnterRegionMode();
    board->BeginRegion(c.press.x(), c.press.y());
    board->DragRegion(c.release.x(), c.release.y(), true);
    // The label is read while the drag is still going on, because the release takes it off the
    // screen.
    shownLabel = canvas->label->text();
    shownTop = canvas->label->y();
    // The halved distance keeps its sign, so both directions give the same centre: 100 + 160 and
    // 420 - 160 are both 260.
    EXPECT_EQ(canvas->label->x(),
              c.press.x() + (c.release.x() - c.press.x()) / 2 - canvas->label->width() / 2);
    board->EndRegion(c.release.x(), c.release.y());
    EXPECT_EQ(shownLabel, QString(c.label));
    EXPECT_EQ(shownTop, c.labelTop);

    const std::string bmp = ReadFile(exe.file("bmtemp.bmp"));
    const std::uint32_t w = c.region.width(), h = c.region.height();
    // A 54-byte header and the rows: 54 + 960 * 240 = 230454 for the large region. It must be an
    // assertion, since the reads below index into the string without checking.
    ASSERT_EQ(bmp.size(), 54 + c.rowBytes * h);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 6), 0u);
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), w);
    // In a BMP a positive height means that the rows are stored from the bottom up, which the
    // pixel loop depends on.
    EXPECT_EQ(U32(bmp, 22), h);
    EXPECT_EQ(U16(bmp, 26), 1);
    EXPECT_EQ(U16(bmp, 28), 24);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), c.rowBytes * h);
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(U32(bmp, at), 0u);
    const QImage panel = form->PanelMain->GrabBacking();
    // Mismatches are added up and checked once, since a wrong row order would otherwise report
    // tens of thousands of failures for a large region.
    int wrong = 0;
    for (std::uint32_t row = 0; row < h; ++row) {
      const std::size_t line = 54 + static_cast<std::size_t>(row) * c.rowBytes;
      // With top 100 and height 240, file row 0 is panel row 339 and file row 239 is panel row
      // 100.
      const int py = c.region.top() + static_cast<int>(h - 1 - row);  // bottom row first
      for (std::uint32_t x = 0; x < w; ++x) {
        const QRgb p = panel.pixel(c.region.left() + static_cast<int>(x), py);
        // Each pixel is stored as blue, green, red.
        const auto b = static_cast<unsigned char>(bmp[line + 3 * x]);
        const auto g = static_cast<unsigned char>(bmp[line + 3 * x + 1]);
        const auto r = static_cast<unsigned char>(bmp[line + 3 * x + 2]);
        if (b != qBlue(p) || g != qGreen(p) || r != qRed(p)) ++wrong;
      }
      // For the three-pixel case these are bytes 9 to 11 of each row, which must be zero and not
      // leftover memory.
      for (std::uint32_t pad = 3 * w; pad < c.rowBytes; ++pad)
        EXPECT_EQ(bmp[line + pad], 0);
    }
    EXPECT_EQ(wrong, 0);
    // Back for the next case.
    TMessage done{WM_BLACKBOARD_DONE, 0, 0, 0};
    form->Dispatch(done);
  }
}

TEST_F(BlackboardTest, FrameFollowsOnlyTheLeftButtonAndErasesTheLastOne) {
  answerOk = false;
  board->EnterRegionMode();
  board->BeginRegion(10, 20);
  board->DragRegion(30, 40, true);
  board->DragRegion(50, 60, true);
  board->DragRegion(70, 80, false);  // another button: no frame moves
  // The press draws one frame, and each left-button move adds an erase and a new frame: 1 + 2 + 2
  // = 5. A third move that counted would make it 7. The assertion also protects the indexing
  // below.
  ASSERT_EQ(canvas->rects.size(), 5u);
  const QColor green(0, 128, 0), key(1, 1, 1);
  EXPECT_EQ(canvas->rects[0].rect, QRect(QPoint(10, 20), QPoint(10, 20)));
  EXPECT_EQ(canvas->rects[0].pen, green);
  EXPECT_EQ(canvas->rects[1].pen, key);  // the 0 by 0 frame erased
  EXPECT_EQ(canvas->rects[2].rect, QRect(QPoint(10, 20), QPoint(30, 40)));
  EXPECT_EQ(canvas->rects[3].rect, QRect(QPoint(10, 20), QPoint(30, 40)));
  EXPECT_EQ(canvas->rects[3].pen, key);
  EXPECT_EQ(canvas->rects[4].rect, QRect(QPoint(10, 20), QPoint(50, 60)));
  EXPECT_EQ(canvas->rects[4].pen, green);
  EXPECT_EQ(canvas->label->text(), "40x40");
  // The ignored move to (70, 80) must not be remembered either, or the next erase would miss the
  // frame that is really on the screen.
  EXPECT_EQ(board->LastMousePos(), (TPoint{50, 60}));
}

TEST_F(BlackboardTest, RightButtonDragDrawsNothingYetAsksForTheRectangle) {
  answerOk = false;
  Drag(100, 100, 200, 150, /*left=*/false);
  EXPECT_EQ(canvas->rects.size(), 1u);  // the press's 0 by 0 frame only
  EXPECT_EQ(canvas->label->text(), "0x0");
  // The question depends on the press and release points, not on what was drawn: the label still
  // says 0x0, yet (200, 150) differs from (100, 100) in both directions.
  EXPECT_EQ(confirmations, 1);
}

// A release that shares its x or y with the press encloses no area, so it must not ask at all. The
// script is set to accept in those two cases, so the missing file cannot be put down to a cancel.
TEST_F(BlackboardTest, ReleaseOnThePressLineOrACancelKeepsRegionMode) {
  struct Case {
    const char* name;
    QPoint release;
    bool ok;
    int asked;
  } cases[] = {
      {"same x", {100, 300}, true, 0},
      {"same y", {300, 100}, true, 0},
      {"cancelled", {300, 300}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    confirmations = 0;
    answerOk = c.ok;
    // The clears add up over the cases, so each case compares with its own starting count.
    const int clears = pal->clears;
    Drag(100, 100, c.release.x(), c.release.y());
    EXPECT_EQ(confirmations, c.asked);
    EXPECT_TRUE(form->BlackboardRegionMode);
    EXPECT_EQ(form->PanelMain->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(canvas->label->isHidden());
    EXPECT_GT(pal->clears, clears);
    EXPECT_FALSE(fs::exists(exe.file("bmtemp.bmp")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FreezeDepth, 0);
  }
}

TEST_F(BlackboardTest, HandOverAndReturnThroughTheStandIn) {
  InstallStandIn("go");
  Drag(100, 100, 420, 340);
  // Handed over: modes ended, frozen, windows hidden, the program started
  // from the program folder in the data folder with " ".
  EXPECT_FALSE(form->BlackboardRegionMode);
  EXPECT_EQ(form->PanelMain->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(pal->scanStops, 1);
  EXPECT_EQ(pal->spotlightStops, 1);
  EXPECT_EQ(form->FreezeDepth, 1);
  EXPECT_FALSE(pho->focusShown);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(board->SlateworkKept());
  // The program runs as a separate process, so its first log line has to be waited for.
  ASSERT_TRUE(WaitServing([&] { return LogLines().size() == 1; }, 20000));
  // A second hand-over while the first runs starts nothing.
  EXPECT_TRUE(board->StartSlatework());
  EXPECT_EQ(LogLines().size(), 1u);
  int pid = 0;
  std::istringstream(LogLines()[0]) >> pid;
  // The log line begins with the process id, then shows the argument in brackets and the size of
  // the region file: 54 + 320 * 240 * 3 = 230454.
  EXPECT_EQ(LogLines()[0].substr(LogLines()[0].find('[')), "[ ] 230454");

  // The stand-in reports from its own process and is ended by the presenter.
  std::ofstream(exe.file("go")) << "";
  ASSERT_TRUE(WaitServing([&] { return form->isVisible(); }, 20000));
  EXPECT_TRUE(form->isMaximized());
  EXPECT_FALSE(board->SlateworkKept());
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_FALSE(form->IsUserFrozen());
  EXPECT_GE(pal->broughtToFront, 1);
  // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended but
  // was not waited for still counts as existing, so this also demands that it was reaped.
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_FALSE(form->BlackboardRegionMode);
}

// The user's freeze is kept apart from FreezeDepth: the hand-over adds a level and the return
// takes it off, leaving depth 0 with the user's freeze still on.
TEST_F(BlackboardTest, UserFreezeSurvivesTheHandOver) {
  InstallStandIn("send");
  form->Freeze();
  Drag(100, 100, 420, 340);
  ASSERT_TRUE(WaitServing([&] { return form->isVisible() && !board->SlateworkKept(); }, 20000));
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_TRUE(form->IsUserFrozen());
}

TEST_F(BlackboardTest, ProgramThatEndsWithoutReportingBringsThePresenterBack) {
  InstallStandIn("exit");
  Drag(100, 100, 420, 340);
  EXPECT_FALSE(form->isVisible());
  // The watch looks once per tick; here the test ticks it.
  ASSERT_TRUE(WaitServing(
      [&] {
        // The condition itself does the ticking, so each poll gives the watch another look at the
        // process.
        board->WatchSlatework();
        return form->isVisible();
      },
      20000));
  EXPECT_FALSE(board->SlateworkKept());
  EXPECT_EQ(form->FreezeDepth, 0);
  // A program that simply ends is a normal way back, so no message box appears.
  EXPECT_TRUE(script.Of(platform::DialogRequest::kMessageBox).empty());
}

TEST_F(BlackboardTest, MissingProgramBringsThePresenterBackAndSaysSo) {
  Drag(100, 100, 420, 340);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_FALSE(board->SlateworkKept());
  EXPECT_EQ(script.Of(platform::DialogRequest::kMessageBox).size(), 1u);
  // The region file is written before the program is started, so it exists even though the start
  // failed.
  EXPECT_TRUE(fs::exists(exe.file("bmtemp.bmp")));
}

TEST_F(BlackboardTest, UnwritableRegionFileIsReportedAndNothingIsHidden) {
  InstallStandIn("stay");
  // The folder is never created, so the region file cannot be opened. The failure must come before
  // anything is hidden or frozen, and region mode stays on.
  form->DataDir = exe.file("no-such-folder");
  Drag(100, 100, 420, 340);
  EXPECT_EQ(script.Of(platform::DialogRequest::kMessageBox).size(), 1u);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->BlackboardRegionMode);
  EXPECT_EQ(form->FreezeDepth, 0);
  EXPECT_FALSE(board->SlateworkKept());
  EXPECT_FALSE(fs::exists(exe.file("slatework.log")));
}

TEST_F(BlackboardTest, DoneWithoutAHandOverReleasesOneFreezeLevelIfAny) {
  form->PushFreeze();
  form->PushFreeze();
  // Depth goes from 2 to 1 to 0, and a third message leaves it at 0 instead of making it negative.
  for (int expected : {1, 0, 0}) {
    TMessage done{WM_BLACKBOARD_DONE, 0, 0, 0};
    form->Dispatch(done);
    EXPECT_EQ(form->FreezeDepth, expected);
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(BlackboardTest, ConfirmDialog) {
  EXPECT_EQ(confirm->windowTitle(), QString::fromUtf8("进入板书"));
  EXPECT_EQ(confirm->Label1->text(), QString::fromUtf8("确定要进入板书？"));
  EXPECT_EQ(confirm->Button1->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(confirm->Button2->text(), QString::fromUtf8("取消"));
  EXPECT_FALSE(confirm->Button1->isDefault());
  EXPECT_FALSE(confirm->Button2->isDefault());
  confirm->show();
  // Closing the dialog must count as a cancel although Button2 was never clicked.
  confirm->reject();  // the close box
  EXPECT_EQ(confirm->result(), mrCancel);
}

}  // namespace

namespace {

TEST_F(BlackboardTest, ConfirmDialogScreenshots) {
  const InProgramFolder folder;
  const std::string shots = InProgramFolder::Shots();
  for (const ShotSize& c : kShotSizes) {
    UseShotSize(c);
    // Built anew for each size, after the scale has been set; the fixture's own dialog dates from
    // before. At factor 2 the expected size is 552 by 300.
    TFormConfirm dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(276 * c.factor, 150 * c.factor));
    dialog.grab().save(
        QString::fromStdString(shots + "/confirm_" + std::to_string(c.width) + ".png"));
  }
  // Puts the scale back, or later tests in the same process would inherit the last screenshot
  // size.
  unsetenv("ORBIVUE_SCREEN");
  InitScaleFactors();
}

}  // namespace
