/*
 * Cuts a rectangle out of a bitmap as a packed BMP and, on a worker thread, decodes a single code
 * from such a picture. The picture travels through Image: SetImage fills it and ScanImage swaps it
 * out, so each one is scanned once. ScanImage skips the header, has GreyFromBgr make a grey plane
 * and passes that to zbar. The text is in ResultText before the window is told. Picture and text
 * have separate locks, and neither is held during the scan or the send.
 */
#include "documents/Scanthread.h"

#include <chrono>
#include <climits>
#include <memory>
#include <new>
#include <thread>

#include <zbar.h>

#include "documents/Lebytes.h"

namespace {


struct ScannerDeleter {
  void operator()(zbar::zbar_image_scanner_t* scanner) const {
    zbar::zbar_image_scanner_destroy(scanner);
  }
};
struct ImageDeleter {
  void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

}  // namespace

std::vector<std::uint8_t> MakeBmpFromBitmapRect(const QImage& bitmap, const QRect& rect,
                                                int* pixelBytes) {
  // Zeroed first, so each early return reports size 0 together with the empty vector.
  if (pixelBytes) *pixelBytes = 0;
  if (rect.isEmpty() || !bitmap.rect().contains(rect)) return {};
  const std::size_t width = static_cast<std::size_t>(rect.width());
  const std::size_t height = static_cast<std::size_t>(rect.height());
  const std::size_t rowBytes = width * 3;
  const std::size_t pixels = rowBytes * height;
  // Keeps the whole file within INT_MAX, so the later casts to int and uint32_t cannot cut the
  // size.
  if (pixels > static_cast<std::size_t>(INT_MAX - kBmpHeaderSize)) return {};

  std::vector<std::uint8_t> bmp;
  QImage box;
  try {
    box = bitmap.copy(rect).convertToFormat(QImage::Format_BGR888);
    // QImage reports a failed allocation as a null image rather than by throwing, so this test is
    // needed besides the catch.
    if (box.isNull()) return {};
    bmp.assign(kBmpHeaderSize + pixels, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::uint8_t* h = bmp.data();
  h[0] = 'B';
  h[1] = 'M';
  PutLe32(h + 2, static_cast<std::uint32_t>(kBmpHeaderSize + pixels));
  // Pixels start after 14 bytes of file header and 40 bytes of info header.
  PutLe32(h + 10, kBmpHeaderSize);
  PutLe32(h + 14, 40);
  PutLe32(h + 18, static_cast<std::uint32_t>(width));
  PutLe32(h + 22, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
  PutLe16(h + 26, 1);
  PutLe16(h + 28, 24);
  PutLe32(h + 34, static_cast<std::uint32_t>(pixels));
  // The box's top line ends up last.
  for (std::size_t i = 0; i < height; ++i) {
    const std::uint8_t* line = box.constScanLine(static_cast<int>(i));
    std::copy(line, line + rowBytes, h + kBmpHeaderSize + (height - 1 - i) * rowBytes);
  }
  if (pixelBytes) *pixelBytes = static_cast<int>(pixels);
  return bmp;
}

// The result has one byte per pixel and no row padding. Pure red, for example, gives 299 * 255 /
// 1000 = 76.
std::vector<std::uint8_t> GreyFromBgr(const std::uint8_t* pixels, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> grey(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned b = pixels[3 * i];
    const unsigned g = pixels[3 * i + 1];
    const unsigned r = pixels[3 * i + 2];
    // Integer weights in thousandths truncate exactly where the decimal
    // formula does (white stays 255).
    grey[i] = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
  }
  return grey;
}

ScanThread::ScanThread(HWND mainWindow, Sleeper sleeper)
    : mainWindow_(mainWindow), sleeper_(std::move(sleeper)) {}

// Stop must run in this body: the members that Execute works with are destroyed right after it.
ScanThread::~ScanThread() { Stop(); }

bool ScanThread::SetImage(const std::uint8_t* bmp, int length, const QRect& box) {
  std::lock_guard lock(imageLock_);
  // The old picture goes before the arguments are checked, so after a failed call there is nothing
  // left to scan.
  Image.clear();
  Image.shrink_to_fit();
  if (!bmp || length <= 0) return false;
  try {
    Image.assign(bmp, bmp + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set under the same lock as the bytes, so ScanImage cannot pair a picture with another
  // picture's box.
  ScanRect = box;
  return true;
}

QString ScanThread::GetResultText() const {
  std::lock_guard lock(resultLock_);
  return ResultText;
}

// One pass per resume: after Suspend returns, the loop tests Terminated before it scans again.
void ScanThread::Execute() {
  while (!Terminated()) {
    ScanImage();
    Pause(kScanPauseMs);
    Suspend();
  }
}

void ScanThread::Pause(int ms) {
  if (sleeper_) {
    sleeper_(ms);
    return;
  }
  // Short steps, so a thread asked to end does not hold up its owner.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Terminated()) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

void ScanThread::ScanImage() {
  // Take the picture: it is scanned once and gone afterwards.
  std::vector<std::uint8_t> image;
  QRect rect;
  {
    // The swap keeps the lock short and leaves Image empty; a resume without a new picture then
    // returns at the next check.
    std::lock_guard lock(imageLock_);
    image.swap(Image);
    rect = ScanRect;
  }
  if (image.empty()) return;
  // Also keeps the size check below from dividing by a zero width. That check divides instead of
  // multiplying, so it cannot overflow: a 100 x 50 box needs 54 + 15000 bytes, and one byte less
  // gives 49 rows, which is under 50.
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const std::size_t width = static_cast<std::size_t>(rect.width());
  const std::size_t height = static_cast<std::size_t>(rect.height());
  // The box gives the picture's size; its pixels must all be in the buffer.
  if (image.size() < kBmpHeaderSize || (image.size() - kBmpHeaderSize) / 3 / width < height) return;

  std::vector<std::uint8_t> grey;
  try {
    grey = GreyFromBgr(image.data() + kBmpHeaderSize, rect.width(), rect.height());
  } catch (const std::bad_alloc&) {
    return;
  }

  std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(
      zbar::zbar_image_scanner_create());
  if (!scanner) return;
  // ZBAR_NONE applies the setting to all code types.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  // Declared after the grey plane, so it is destroyed (and lets go of the
  // plane) first. Rows are bottom-up, so the code is seen upside down; zbar
  // reads mirrored codes as well.
  std::unique_ptr<zbar::zbar_image_t, ImageDeleter> zimage(zbar::zbar_image_create());
  if (!zimage) return;
  zbar::zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(zimage.get(), static_cast<unsigned>(width),
                            static_cast<unsigned>(height));
  // No cleanup handler is passed, because the vector keeps ownership of the plane.
  zbar::zbar_image_set_data(zimage.get(), grey.data(), grey.size(), nullptr);

  // Several codes in the box are not reported: which one was meant is unknown.
  if (zbar::zbar_scan_image(scanner.get(), zimage.get()) != 1) return;
  // Just one symbol can be in the set here; a count of 0, several codes and zbar's negative error
  // result have all returned.
  const zbar::zbar_symbol_set_t* symbols = zbar::zbar_image_get_symbols(zimage.get());
  for (const zbar::zbar_symbol_t* symbol = zbar::zbar_symbol_set_first_symbol(symbols); symbol;
       symbol = zbar::zbar_symbol_next(symbol)) {
    const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
    if (length == 0) continue;
    QString text =
        QString::fromUtf8(zbar::zbar_symbol_get_data(symbol), static_cast<qsizetype>(length));
    {
      std::lock_guard lock(resultLock_);
      ResultText = std::move(text);
    }
    // Sent after the lock's scope has closed: SendMessage waits for the window, and a handler that
    // calls GetResultText needs the same mutex.
    SendMessage(mainWindow_, WM_QR_DECODED, 0, 0);
    break;
  }
}
