/*
 * Turns a drag on the video panel into a bitmap file and hands the screen to a separate program
 * until that one is done. A press stores the anchor in the main window's MouseDownPos, moves
 * redraw the frame between the anchor and the pointer, and the release sorts the corners, asks for
 * confirmation, then saves, hides and starts, in that order. A timer polls the started process;
 * its end and a failed start are turned into the window message the program itself sends, so the
 * main window has one handler for these returns.
 */
#include "app/Blackboard.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/Canvas.h"
#include "app/Main.h"
#include "app/Mainlinks.h"
#include "ipc/Crossprogram.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/paths/Paths.h"
#include "platform/shell/Shell.h"
#include "ui/Confirm.h"
#include "ui/Languages.h"

TBlackboard* Blackboard = nullptr;

namespace {

const char* const kRegionNotSaved = "无法保存板书区域，请检查程序文件夹是否可写。";
const char* const kSlateworkNotStarted = "无法启动板书程序，请检查软件是否完整安装。";

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  // Low byte first whatever the machine's own order: 54 is stored as 36 00 00 00 in hex. The
  // vector must already be long enough.
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Tell(TMainForm& main, const char* text) {
  platform::MessageBox(&main, text, ToStd(LanguageTexts::AppTitle),
                       platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

bool WriteBmp24(const std::string& path, const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const std::uint32_t width = static_cast<std::uint32_t>(rgb.width());
  const std::uint32_t height = static_cast<std::uint32_t>(rgb.height());
  // A width of 5 has 15 bytes of pixels and gives (15 + 3) / 4 * 4 = 16; a width of 4 stays at 12.
  const std::uint32_t rowSize = (width * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = rowSize * height;
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
  // row padding and the header fields not written below, such as no compression.
  std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(imageSize), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, 54 + imageSize);
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, width);
  Put32(file, 22, height);  // positive: the bottom row comes first
  Put16(file, 26, 1);
  Put16(file, 28, 24);
  Put32(file, 34, imageSize);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgb.constScanLine(static_cast<int>(height - 1 - y));
    std::uint8_t* dst = file.data() + 54 + static_cast<std::size_t>(y) * rowSize;
    for (std::uint32_t x = 0; x < width; ++x) {
      // RGB888 holds red, green, blue; a BMP pixel is blue, green, red.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  std::ofstream out(platform::NativePath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Closing flushes what is still buffered, so the state is read only afterwards; a failed open or
  // write shows in it too.
  out.close();
  return static_cast<bool>(out);
}

TBlackboard::TBlackboard(TMainForm& main) : main_(main) {
  watch_ = new QTimer(&main);
  watch_->setInterval(kSlateworkWatchMs);
  // The connection has no receiver object to end it with, so the timer must not outlive this
  // object; the destructor deletes it first.
  QObject::connect(watch_, &QTimer::timeout, [this] { WatchSlatework(); });
}

TBlackboard::~TBlackboard() {
  // Null when the main window has already deleted its child, and then nothing happens.
  delete watch_.data();
  // A blackboard-writing program still running ends with the presenter:
  // nobody would take its report any more.
  slateworkProcess_.reset();
}

void TBlackboard::SetCanvas(std::unique_ptr<TRegionCanvas> canvas) { canvas_ = std::move(canvas); }

namespace {

class TPaletteRegionCanvas : public TRegionCanvas {
 public:
  explicit TPaletteRegionCanvas(TFormCanvas& palette) : palette_(&palette) {}
  void Rectangle(int x1, int y1, int x2, int y2, QColor pen) override {
    if (palette_) palette_->Overlay()->DrawRectangle(x1, y1, x2, y2, pen);
  }
  QColor TransparentColor() const override { return Qt::transparent; }
  QWidget* SizePanel() override { return palette_ ? palette_->PanelBMWidth : nullptr; }
  void SetSizeText(const QString& text) override {
    if (palette_) palette_->LabelBMWidth->setText(text);
  }

 private:
  // Turns null when the palette is destroyed; drawing and label calls then do nothing.
  QPointer<TFormCanvas> palette_;
};

}  // namespace

std::unique_ptr<TRegionCanvas> MakePaletteRegionCanvas(TFormCanvas& palette) {
  return std::make_unique<TPaletteRegionCanvas>(palette);
}

std::string TBlackboard::RegionFilePath() const {
  return main_.DataDir + "/" + kRegionFileName;
}

void TBlackboard::UpdateViewCursor() {
  main_.PanelMain->setCursor(main_.BlackboardRegionMode ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TBlackboard::EnterRegionMode() {
  main_.BlackboardRegionMode = true;
  UpdateViewCursor();
  lastMousePos_ = {-1, -1};
}

void TBlackboard::BeginRegion(int x, int y) {
  main_.MouseDownPos = {x, y};
  lastMousePos_ = {-1, -1};
  if (canvas_ && canvas_->SizePanel()) canvas_->SizePanel()->show();
  DrawRegionFrame(x, y, true);
}

void TBlackboard::DragRegion(int x, int y, bool leftHeld) { DrawRegionFrame(x, y, leftHeld); }

void TBlackboard::DrawRegionFrame(int x, int y, bool draw) {
  if (!draw) return;
  const int ax = main_.MouseDownPos.X, ay = main_.MouseDownPos.Y;
  if (canvas_) {
    // A negative X marks that no frame is on the overlay yet. The old frame is erased before the
    // new one is drawn, or the erasing would cut the edges they share.
    if (lastMousePos_.X >= 0)
      canvas_->Rectangle(ax, ay, lastMousePos_.X, lastMousePos_.Y, canvas_->TransparentColor());
    canvas_->Rectangle(ax, ay, x, y, kRegionFrameColor);
    if (QWidget* panel = canvas_->SizePanel()) panel->move(ax + (x - ax) / 2 - panel->width() / 2, ay);
    canvas_->SetSizeText(QString::number(std::abs(x - ax)) + "x" + QString::number(std::abs(y - ay)));
  }
  lastMousePos_ = {x, y};
}

void TBlackboard::EndRegion(int x, int y) {
  const int ax = main_.MouseDownPos.X, ay = main_.MouseDownPos.Y;
  if (canvas_ && canvas_->SizePanel()) canvas_->SizePanel()->hide();
  main_.Links().Palette().ClearOverlay();
  // A plain click has no area; region mode stays on for another try.
  if (x == ax || y == ay) return;
  const int left = std::min(x, ax), right = std::max(x, ax);
  const int top = std::min(y, ay), bottom = std::max(y, ay);
  if (!FormConfirm || platform::ShowModal(FormConfirm) != 1) return;
  if (!CaptureRegion(left, top, right, bottom)) {
    // Nothing is hidden: the user stays in region mode and is told why.
    Tell(main_, kRegionNotSaved);
    return;
  }
  main_.Links().Palette().LeaveBlackboardMode();
  UpdateViewCursor();
  main_.Links().Palette().StopScan();
  main_.Links().Palette().StopSpotlight();
  main_.Links().Palette().ClearOverlay();
  main_.PushFreeze();
  main_.Links().Photos().ShowFocusButton(false);
  // The palette, a child of the main window, goes with it.
  main_.hide();
  if (!StartSlatework()) {
    // Nothing will report back: the presenter returns at once.
    ComeBack();
    Tell(main_, kSlateworkNotStarted);
  }
}

bool TBlackboard::CaptureRegion(int left, int top, int right, int bottom) {
  const QImage panel = main_.PanelMain->GrabBacking();
  QImage region(right - left, bottom - top, QImage::Format_RGB32);
  region.fill(Qt::black);  // panel pixels the backing image does not cover
  // Empty when the region lies wholly outside the backing image: the loops then run zero times and
  // the file is all black.
  const QRect inside = QRect(left, top, right - left, bottom - top) & panel.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      region.setPixel(x - left, y - top, panel.pixel(x, y));
  return WriteBmp24(RegionFilePath(), region);
}

bool TBlackboard::StartSlatework() {
  if (slateworkProcess_) return true;
  auto process = std::make_unique<platform::TChildProcess>();
  const std::string program = platform::NativePath(main_.GetExeDir() + "/" + kSlateworkProgram);
  // Kept only after a successful start, so a failure leaves no process and no running timer
  // behind.
  if (!process->Start(program, {" "}, platform::NativePath(main_.DataDir))) return false;
  slateworkProcess_ = std::move(process);
  watch_->start();
  return true;
}

void TBlackboard::StopSlatework() {
  watch_->stop();
  if (!slateworkProcess_) return;
  slateworkProcess_->Terminate();
  slateworkProcess_.reset();
}

void TBlackboard::WatchSlatework() {
  if (!slateworkProcess_) {
    watch_->stop();
    return;
  }
  if (slateworkProcess_->Running()) return;
  ComeBack();
}

void TBlackboard::ComeBack() {
  SendMessage(main_.Handle(), WM_BLACKBOARD_DONE, 0, 0);
}
