/*
 * Encodes pictures as JPEG and turns JPEG data into BMP, PNG or a one-page PDF. A conversion
 * builds its result in a TNewFile and gives it its final name last, by ReplaceAs for a given
 * target or LinkUnderFreeName for a stem. BMP and PNG work polls one shared flag, abandoned, at
 * each row and each written block; when it stops, the JPEG is kept instead. The PDF path does not
 * look at the flag. The PDF writer is called in a fixed order, create, add pictures, finish,
 * fetch, and its byteOffset must advance with each piece of text, because the cross-reference
 * table records those positions.
 */
#include "documents/Jpeg2xxx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <QIODevice>
#include <QImageWriter>

#include "documents/Lebytes.h"
#include "platform/jpeg/JpegDecode.h"
#include "platform/jpeg/JpegEncode.h"
#include "platform/newfile/NewFile.h"
#include "platform/paths/Paths.h"

namespace {

// --- small file helpers ---------------------------------------------------

struct FileCloser {
  // unique_ptr calls this only for a non-null handle, so a failed fopen needs no special care.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Writes the bytes over the file (made when missing) without truncating it
// first: the photo's temporary JPEG is deleted right after, and a truncated
// file makes that delete wait for the disk. On any failure the partial file is
// removed; a file that could not be opened is left as it was.
bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t length) {
  bool opened = false;
  if (platform::WriteFileInPlace(path, data, length, true, &opened)) return true;
  if (opened) std::remove(path.c_str());
  return false;
}

// The path with the extension of its last component replaced (or added).
std::string ChangeFileExt(const std::string& path, const char* extension) {
  // A dot before the last slash belongs to a directory: "/a.b/photo" with ".png" becomes
  // "/a.b/photo.png". An empty extension strips the old one, which is how Convert gets a stem.
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + extension;
  return path.substr(0, dot) + extension;
}

// --- JPEG encoding ------------------------------------------------------------

// The picture as a baseline JFIF JPEG; empty when it cannot be encoded.
std::vector<uint8_t> EncodeJpegBytes(const QImage& image) {
  if (image.isNull()) return {};
  // Opaque 32-bit pictures (every camera frame) are read as they are: no
  // converted copy of a large frame.
  if (image.format() == QImage::Format_RGB32)
    return platform::EncodeJpeg(image.constBits(), image.width(), image.height(),
                                static_cast<size_t>(image.bytesPerLine()),
                                platform::JpegPixels::kBgrx, platform::JpegSampling::k420,
                                kJpegQuality);
  // Any other format is converted first, so the encoder sees just two pixel layouts.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  // libjpeg's defaults: a baseline JFIF file with three YCbCr components, 4:2:0.
  return platform::EncodeJpeg(rgb.constBits(), rgb.width(), rgb.height(),
                              static_cast<size_t>(rgb.bytesPerLine()), platform::JpegPixels::kRgb,
                              platform::JpegSampling::k420, kJpegQuality);
}

// The picture is encoded in memory first, so a failed encoding never touches the file at path.
bool JpegEncoder(const QImage& image, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodeJpegBytes(image);
  return !bytes.empty() && WriteWholeFile(path, bytes.data(), bytes.size());
}

// An entry's position in the table is the index GetEncoderClsid returns, so reordering entries
// changes its results.
struct EncoderEntry {
  const char* mimeType;
  ImageEncoder encoder;
};
constexpr EncoderEntry kEncoders[] = {{"image/jpeg", &JpegEncoder}};

// --- BMP and PNG -----------------------------------------------------------------

std::atomic<bool> abandoned{false};

// Abandoned is kept apart from failed because the callers then save the JPEG, while a failure
// leaves nothing behind.
enum class Outcome { kWritten, kFailed, kAbandoned };

// The JPEG files this converts are our own photos and drawings; a larger file
// is not a picture we made.
constexpr std::size_t kMaxSourceBytes = std::size_t{1} << 30;

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  FileHandle f{std::fopen(path.c_str(), "rb")};
  if (!f) return false;
  // The size is asked of the open handle, so it belongs to the file being read. Directories,
  // devices, empty files and files above 1 GiB are refused before memory is taken.
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::size_t>(st.st_size) > kMaxSourceBytes)
    return false;
  try {
    bytes->resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The buffer shrinks to what was really read. A short read still counts as success; only an
  // empty one fails.
  bytes->resize(std::fread(bytes->data(), 1, bytes->size(), f.get()));
  return !bytes->empty();
}

// Writes into the new file in blocks, so that an abandon is seen within one
// block even on a slow disk.
Outcome WriteBlocks(platform::TNewFile* file, const std::uint8_t* data, std::size_t length) {
  constexpr std::size_t kBlock = 256 * 1024;
  if (!file->IsOpen()) return Outcome::kFailed;
  // 600 KiB goes out as two blocks of 262144 bytes and one of 90112. A length of 0 writes nothing
  // and reports success.
  for (std::size_t done = 0; done < length;) {
    // Relaxed order is enough, since the flag guards no other data and is polled again for the
    // next block.
    if (abandoned.load(std::memory_order_relaxed)) return Outcome::kAbandoned;
    const std::size_t n = std::min(kBlock, length - done);
    if (!file->Write(data + done, n)) return Outcome::kFailed;
    done += n;
  }
  return Outcome::kWritten;
}

// Row target of a decode that stops once conversions are abandoned.
std::uint8_t* Unless(bool stop, std::uint8_t* row) { return stop ? nullptr : row; }

// A whole BMP file: file header, 40-byte info header, rows bottom-up.
struct BmpFile {
  // Owned here and valid for size bytes; both are set together in DecodeToBmp once the dimensions
  // are known.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

constexpr std::size_t kBmpHeaderBytes = 14 + 40;


// The decoder works straight into the finished file image: start allocates it and writes the
// headers, then rowAt says where each row goes. No second copy of the pixels is made.
Outcome DecodeToBmp(const std::vector<std::uint8_t>& jpeg, BmpFile* bmp) {
  std::size_t stride = 0;
  int rows = 0;
  auto start = [&](int width, int height) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16,
    // while 4 pixels take 12 and need no padding.
    stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    rows = height;
    const std::size_t total = kBmpHeaderBytes + stride * static_cast<std::size_t>(height);
    // Sizes are 32-bit fields of the headers.
    if (total > UINT32_MAX) return false;
    // Not zeroed: every byte is written, pixels by the decoder, padding below.
    bmp->bytes.reset(new (std::nothrow) std::uint8_t[total]);
    if (!bmp->bytes) return false;
    bmp->size = total;
    std::uint8_t* h = bmp->bytes.get();
    std::fill(h, h + kBmpHeaderBytes, std::uint8_t{0});
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(h + 2, static_cast<std::uint32_t>(total));
    // The pixels start right behind both headers, at byte 54.
    PutLe32(h + 10, kBmpHeaderBytes);
    PutLe32(h + 14, 40);
    PutLe32(h + 18, static_cast<std::uint32_t>(width));
    PutLe32(h + 22, static_cast<std::uint32_t>(height));  // positive: bottom-up
    PutLe16(h + 26, 1);                                   // planes
    PutLe16(h + 28, 24);                                  // bits a pixel, no colour table
    PutLe32(h + 34, static_cast<std::uint32_t>(total - kBmpHeaderBytes));
    // The buffer starts uninitialised and the decoder fills only the pixels, so the padding is
    // cleared here to keep stray memory out of the file.
    const std::size_t used = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = h + kBmpHeaderBytes + stride * static_cast<std::size_t>(y);
      std::fill(row + used, row + stride, std::uint8_t{0});
    }
    return true;
  };
  auto rowAt = [&](int y) {
    // The rows are mirrored because the file is bottom-up: with 100 rows, y 0 goes to row 99 and y
    // 99 to row 0. A null row tells the decoder to stop.
    return Unless(abandoned.load(std::memory_order_relaxed),
                  bmp->bytes.get() + kBmpHeaderBytes +
                      stride * static_cast<std::size_t>(rows - 1 - y));
  };
  if (platform::DecodeJpeg(jpeg.data(), jpeg.size(), platform::JpegPixels::kBgr, start, rowAt))
    return Outcome::kWritten;
  // A stopped decode and a broken JPEG both come back as false; the flag tells them apart.
  return abandoned.load() ? Outcome::kAbandoned : Outcome::kFailed;
}

// Qt's PNG writer straight into the target. Once a write has failed or the
// conversion was abandoned, the rest is taken and dropped: a write that fails
// inside Qt's writer jumps out past its clean-up and leaks its row buffer, so
// the writer is let run to its end instead.
class TargetDevice : public QIODevice {
 public:
  explicit TargetDevice(platform::TNewFile* file) : file_(file) {}
  // Bytes are only ever appended to the file, so Qt must treat the device as a stream and not seek
  // in it.
  bool isSequential() const override { return true; }
  // Once this leaves kWritten it never returns to it. WritePng reads it after the writer has
  // finished.
  Outcome outcome = Outcome::kWritten;

 protected:
  // The device is for writing only, so a read reports an error.
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 length) override {
    if (outcome == Outcome::kWritten)
      outcome = WriteBlocks(file_, reinterpret_cast<const std::uint8_t*>(data),
                            static_cast<std::size_t>(length));
    // The full length is reported even for dropped bytes, which keeps Qt's writer going to its
    // end.
    return length;
  }

 private:
  platform::TNewFile* file_;  // borrowed
};

// The JPEG is decoded completely into an image before any PNG byte is written, so a bad JPEG
// leaves the file empty.
Outcome WritePng(const std::vector<std::uint8_t>& jpeg, platform::TNewFile* file) {
  QImage image;
  auto start = [&](int width, int height) {
    image = QImage(width, height, QImage::Format_RGB888);
    return !image.isNull();
  };
  // bits() once: each scanLine() call would check whether the image is shared.
  std::uint8_t* bits = nullptr;
  std::size_t stride = 0;
  auto rowAt = [&](int y) {
    // The pointer can be fetched only now, at the first row, because start creates the image after
    // the lambdas are set up.
    if (!bits) {
      bits = image.bits();
      stride = static_cast<std::size_t>(image.bytesPerLine());
    }
    return Unless(abandoned.load(std::memory_order_relaxed),
                  bits + stride * static_cast<std::size_t>(y));
  };
  if (!platform::DecodeJpeg(jpeg.data(), jpeg.size(), platform::JpegPixels::kRgb, start, rowAt))
    return abandoned.load() ? Outcome::kAbandoned : Outcome::kFailed;
  TargetDevice device(file);
  if (!file->IsOpen() || !device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return Outcome::kFailed;
  QImageWriter writer(&device, "png");
  writer.setQuality(kPngWriterQuality);
  const bool written = writer.write(image);
  // The device's outcome is asked first: it accepts bytes it drops, so the writer may report
  // success for an incomplete file.
  if (device.outcome != Outcome::kWritten) return device.outcome;
  if (written) return Outcome::kWritten;
  return abandoned.load() ? Outcome::kAbandoned : Outcome::kFailed;
}

// The JPEG as BMP or PNG, into the new file.
Outcome ConvertInto(const std::vector<std::uint8_t>& jpeg, TPictureFormat format,
                    platform::TNewFile* file) {
  // Checked before decoding, which is the costly part. Everything but fmtPng is treated as BMP, so
  // callers must pass one of these two formats.
  if (abandoned.load()) return Outcome::kAbandoned;
  if (format == fmtPng) return WritePng(jpeg, file);
  BmpFile bmp;
  const Outcome outcome = DecodeToBmp(jpeg, &bmp);
  return outcome == Outcome::kWritten ? WriteBlocks(file, bmp.bytes.get(), bmp.size) : outcome;
}

// An abandoned conversion leaves the picture as the JPEG it came from, under
// the stem's first free name.
void KeepJpegBeside(const std::string& stem, const std::vector<std::uint8_t>& jpeg) {
  if (jpeg.empty()) return;
  platform::TNewFile file(stem);
  // The file gets its visible name only after a complete write; a failed write links nothing.
  if (file.Write(jpeg.data(), jpeg.size())) platform::LinkUnderFreeName(stem, {{&file, ".jpg"}});
}

// The result is true only when the converted file is in place. An abandoned conversion returns
// false even if the JPEG was kept.
bool Convert(const std::string& source, const std::string& target, TPictureFormat format) {
  const std::string out = ChangeFileExt(target, format == fmtBmp ? ".bmp" : ".png");
  std::vector<std::uint8_t> jpeg;
  Outcome outcome = Outcome::kFailed;
  if (abandoned.load()) {
    outcome = Outcome::kAbandoned;
  } else if (ReadWholeFile(source, &jpeg)) {
    platform::TNewFile file(out);
    outcome = ConvertInto(jpeg, format, &file);
    // A finished file that cannot take its final name counts as a failure.
    if (outcome == Outcome::kWritten && !file.ReplaceAs(out)) outcome = Outcome::kFailed;
  }
  if (outcome == Outcome::kWritten) return true;
  if (outcome == Outcome::kAbandoned) {
    // The buffer is still empty when the flag was set before the source was read, so it is read
    // now for keeping.
    if (jpeg.empty()) ReadWholeFile(source, &jpeg);
    const std::string stem = ChangeFileExt(target, "");
    // With source "/p/a.jpg" and target "/p/a.bmp" the stem is "/p/a" and the JPEG is already
    // where it would be kept, so no second copy is made.
    if (stem + ".jpg" != source) KeepJpegBeside(stem, jpeg);
  }
  return false;
}

// The one-page PDF of the JPEG file; prints trace lines to stdout. False
// when the JPEG cannot be read or sized.
bool MakePdf(const std::string& source, std::vector<std::uint8_t>* buffer) {
  // The page measures 15 by 11 inches, which PdfWriterCreate turns into 1080 by 792 points.
  std::unique_ptr<PdfDocument> document = PdfWriterCreate(15, 11);
  if (!document) return false;
  struct stat st {};
  // A failed stat gives size 0; the picture is then skipped with a warning and the document ends
  // up with a total of 0.
  long size = ::stat(source.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  PdfWriterAddJpegFile(source, size, document.get());

  std::printf("=> Generating PDF File...");
  int total = PdfWriterFinish(document.get());
  int length = 0;
  int copied = PdfWriterGetDocument(std::move(document), buffer, &length);
  std::printf("Done\n");
  std::fflush(stdout);
  // The total is 0 when no picture was added, so a PDF without a page is reported as a failure.
  return total != 0 && copied == 0;
}

// --- PDF texts -----------------------------------------------------------------

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return {};
  // n leaves out the closing NUL, so 511 characters still fit here and 512 need the second pass.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  // The first vsnprintf has used up the argument list, so it must be started again.
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  // The extra character was room for the closing NUL and is cut off again.
  text.resize(n);
  return text;
}

// "%.2f" that ignores the process locale (Qt sets it from the environment,
// and a decimal comma would break the content stream).
std::string Fixed2(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  // to_chars writes no NUL, so the end comes from result.ptr. A page width of 1080 gives
  // "1080.00".
  return std::string(buffer, result.ptr);
}

// Offsets in the cross-reference section are printed as int; keep room for
// the tail (at most about 28 KB for the largest page count).
constexpr long long kMaxPdfBytes = INT_MAX - 64 * 1024;

}  // namespace

// --- JPEG encoding ----------------------------------------------------------

int GetEncoderClsid(const std::string& mimeType, ImageEncoder* clsid) {
  // Returns the table position, or -1 for an unknown type. clsid may be null, and is left
  // untouched when nothing matches.
  int index = 0;
  for (const EncoderEntry& entry : kEncoders) {
    if (mimeType == entry.mimeType) {
      if (clsid) *clsid = entry.encoder;
      return index;
    }
    ++index;
  }
  return -1;
}

bool SaveImageAsJpeg(const QImage& image, const std::string& path) {
  ImageEncoder encoder = nullptr;
  if (GetEncoderClsid("image/jpeg", &encoder) < 0) return false;
  return encoder(image, path);
}

// --- Conversion -----------------------------------------------------------------

bool JpegToBmp(const std::string& source, const std::string& target) {
  return Convert(source, target, fmtBmp);
}

bool JpegToPng(const std::string& source, const std::string& target) {
  return Convert(source, target, fmtPng);
}

// The flag stays set until ResumeConversions, so conversions started in the meantime are abandoned
// at once too.
void AbandonConversions() { abandoned.store(true); }
void ResumeConversions() { abandoned.store(false); }
bool ConversionsAbandoned() { return abandoned.load(); }

bool JpegToPdf(const std::string& source, const std::string& target) {
  const std::string pdf = ChangeFileExt(target, ".pdf");
  std::vector<std::uint8_t> buffer;
  if (!MakePdf(source, &buffer)) return false;
  platform::TNewFile file(pdf);
  // ReplaceAs runs only after a complete write.
  return file.Write(buffer.data(), buffer.size()) && file.ReplaceAs(pdf);
}

std::string WritePictureFiles(const QImage& picture, const std::string& stem,
                              TPictureFormat format, bool jpegBesidePdf) {
  // An unknown format is refused before any encoding is done or file created; each failure here
  // gives an empty string.
  if (format != fmtJpg && format != fmtBmp && format != fmtPng && format != fmtPdf) return {};
  const std::vector<std::uint8_t> jpeg = EncodeJpegBytes(picture);
  if (jpeg.empty()) return {};
  platform::TNewFile file(stem);
  if (format == fmtBmp || format == fmtPng) {
    const Outcome outcome = ConvertInto(jpeg, format, &file);
    if (outcome == Outcome::kWritten)
      return platform::LinkUnderFreeName(stem, {{&file, format == fmtBmp ? ".bmp" : ".png"}});
    // The JPEG is saved, but the caller still gets an empty string, since the format asked for was
    // not made.
    if (outcome == Outcome::kAbandoned) KeepJpegBeside(stem, jpeg);
    return {};
  }
  // Both remaining formats need the JPEG on disk: as the result itself, or as the source MakePdf
  // reads by path.
  if (!file.Write(jpeg.data(), jpeg.size())) return {};
  if (format == fmtJpg) return platform::LinkUnderFreeName(stem, {{&file, ".jpg"}});
  // The PDF is made from the JPEG's file, as a conversion of one is.
  platform::TNewFile pdf(stem);
  std::vector<std::uint8_t> buffer;
  if (!MakePdf(file.Path(), &buffer) || !pdf.Write(buffer.data(), buffer.size())) return {};
  // With jpegBesidePdf both files go into one call with one stem, so they are named together.
  // Otherwise the JPEG serves only as the source and is given no name.
  return jpegBesidePdf ? platform::LinkUnderFreeName(stem, {{&file, ".jpg"}, {&pdf, ".pdf"}})
                       : platform::LinkUnderFreeName(stem, {{&pdf, ".pdf"}});
}

// --- The PDF writer -------------------------------------------------------------

std::unique_ptr<PdfDocument> PdfWriterCreate(double widthInches, double heightInches) {
  std::unique_ptr<PdfDocument> document(new (std::nothrow) PdfDocument);
  if (!document) return nullptr;
  try {
    // The table gets its full size at once, so PdfWriterSetXref can fill entries in any order.
    document->xref.assign(kMaxPdfObjects, {});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  document->pageWidth = static_cast<int>(widthInches * 72);
  document->pageHeight = static_cast<int>(heightInches * 72);
  // Entry 0 is the head of the free list, which every cross-reference table must begin with.
  PdfWriterSetXref(document.get(), 0, 0, 'f');
  // The high bytes in the comment line mark the file as binary.
  document->header =
      "%PDF-1.3\r\n%\xFF"
      "Orbivue JPEG to PDF\xFF\r\n";
  document->byteOffset = static_cast<int>(document->header.size());
  // Number 1 is reserved for the page tree. It is written last, by PdfWriterFinish, yet each page
  // can already name it as its parent.
  document->nextObject = 2;
  document->imageCount = 0;
  return document;
}

void PdfWriterAddJpegFile(const std::string& path, long size, PdfDocument* document) {
  if (!document) return;
  // A size of 0 or less reads nothing, and a larger one is capped because the writer counts in
  // int.
  const std::size_t wanted = size > 0 ? static_cast<std::size_t>(std::min<long>(size, INT_MAX)) : 0;
  std::vector<std::uint8_t> data;
  try {
    data.resize(wanted);
  } catch (const std::bad_alloc&) {
    std::printf("Warning: Can't obtain image dimension from %s. Skipped.\n", path.c_str());
    return;
  }
  std::size_t got = 0;
  if (FileHandle f{std::fopen(path.c_str(), "rb")})
    got = std::fread(data.data(), 1, wanted, f.get());
  // A short read is only a warning: the bytes that did arrive are used if their header gives a
  // size.
  if (got < wanted)
    std::printf("Warning: File %s should be %d Bytes. But only read in %d Bytes.\n", path.c_str(),
                static_cast<int>(wanted), static_cast<int>(got));
  int width = 0;
  int height = 0;
  if (JpegReadSize(data.data(), got, &width, &height)) {
    std::printf("Adding %s (%dx%d) into PDF\n", path.c_str(), width, height);
    PdfWriterAddJpeg(document, width, height, static_cast<int>(got), data.data(), true);
  } else {
    std::printf("Warning: Can't obtain image dimension from %s. Skipped.\n", path.c_str());
  }
}

// Returns 0 when the picture was added and 1 when not. Everything is built in local values first,
// so a refusal leaves the document unchanged.
int PdfWriterAddJpeg(PdfDocument* document, int width, int height, int length,
                     const std::uint8_t* data, bool colour) {
  if (!document || !data || length <= 0 || width <= 0 || height <= 0) return 1;
  if (document->pages.size() >= static_cast<std::size_t>(kMaxPdfPages)) {
    std::printf("Add JPEG into PDF Skipped. Reason: Reached Max Page Number (%d) in single PDF.\n",
                kMaxPdfPages);
    return 1;
  }
  PdfPage page;
  try {
    page.jpeg.assign(data, data + length);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  page.width = width;
  page.height = height;

  // Each picture takes five numbers: n for the image, n + 1 the page, n + 2 its content, n + 3 the
  // content's length and n + 4 the resources. The first picture uses 2 to 6, the second starts at
  // 7.
  const int n = document->nextObject;
  const int index = document->imageCount;
  page.imageText = Format(
      "\r\n%d 0 obj\r\n<</Type/XObject/Subtype/Image/Filter/DCTDecode/BitsPerComponent 8"
      "/ColorSpace/%s/Width %d/Height %d/Length %d>>\r\nstream\r\n",
      n, colour ? "DeviceRGB" : "DeviceGray", width, height, length);
  const std::string endImage = "\r\nendstream\r\nendobj\r\n";
  const std::string pageObject = Format(
      "%d 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 %d %d]/Contents %d 0 R/Resources %d 0 R>>"
      "\r\nendobj\r\n",
      n + 1, document->pageWidth, document->pageHeight, n + 2, n + 4);
  // The image is stretched over the whole page, without a margin.
  const std::string content = "q\r\n1 0 0 1 " + Fixed2(0) + " " + Fixed2(0) + " cm\r\n" +
                              Fixed2(document->pageWidth) + " 0 0 " + Fixed2(document->pageHeight) +
                              " 0 0 cm\r\n/I" + std::to_string(index) + " Do\r\nQ\r\n";
  // The content's length is given as a reference to object n + 3, not as a number.
  const std::string contentObject =
      Format("%d 0 obj\r\n<</Length %d 0 R>>stream\r\n", n + 2, n + 3) + content +
      "endstream\r\nendobj\r\n";
  // Only the drawing commands are counted, not the "stream" line before them.
  const std::string lengthObject =
      Format("%d 0 obj\r\n%ld\r\nendobj\r\n", n + 3, static_cast<long>(content.size()));
  const std::string resourcesObject =
      Format("%d 0 obj\r\n<</ProcSet[/PDF/%s]/XObject<</I%d %d 0 R>>>>\r\nendobj\r\n", n + 4,
             colour ? "ImageC" : "ImageB", index, n);

  const long long grown = static_cast<long long>(page.imageText.size()) + length + endImage.size() +
                          pageObject.size() + contentObject.size() + lengthObject.size() +
                          resourcesObject.size();
  // The sum is made in long long and checked before the first change, so the int offsets below
  // cannot overflow.
  if (document->byteOffset + grown > kMaxPdfBytes) return 1;

  // The position must be recorded before byteOffset moves past the object.
  PdfWriterSetXref(document, n, document->byteOffset, 'n');
  document->byteOffset += static_cast<int>(page.imageText.size()) + length;
  // pageText collects everything that follows the JPEG bytes, so a page is later written as
  // imageText, jpeg, pageText.
  page.pageText = endImage;
  document->byteOffset += static_cast<int>(endImage.size());
  // The order must match the numbers n + 1 to n + 4 used in the texts, since object simply counts
  // up.
  const std::string* objects[] = {&pageObject, &contentObject, &lengthObject, &resourcesObject};
  int object = n + 1;
  for (const std::string* text : objects) {
    PdfWriterSetXref(document, object++, document->byteOffset, 'n');
    page.pageText += *text;
    document->byteOffset += static_cast<int>(text->size());
  }
  page.pageObject = n + 1;
  document->nextObject = n + 5;
  document->imageCount++;
  document->pages.push_back(std::move(page));
  return 0;
}

void PdfWriterSetXref(PdfDocument* document, int index, int offset, char kind) {
  if (!document) return;
  // An index of -1 stands for the next free object number; indexes outside the table are ignored.
  if (index == -1) index = document->nextObject;
  if (index < 0 || index >= static_cast<int>(document->xref.size())) return;
  // 21 characters hold the 20 bytes of an entry, its two-byte line end included, and the closing
  // NUL.
  std::array<char, 21>& entry = document->xref[static_cast<std::size_t>(index)];
  if (kind == 'f')
    std::snprintf(entry.data(), entry.size(), "%010d 65535 f\r\n", offset);
  else
    std::snprintf(entry.data(), entry.size(), "%010d 00000 %c\r\n", offset, kind);
}

int PdfWriterFinish(PdfDocument* document) {
  if (!document) return 0;
  // A second call returns the same total and does not build another tail.
  if (document->finished) return document->total;
  document->finished = true;
  // The catalog takes the next free number, which is also the highest one; the -1 in the call
  // below resolves to it.
  const int catalog = document->nextObject;

  PdfWriterSetXref(document, -1, document->byteOffset, 'n');
  std::string tail = Format("%d 0 obj\r\n<</Type/Catalog/Pages 1 0 R>>\r\nendobj\r\n", catalog);
  int offset = document->byteOffset + static_cast<int>(tail.size());

  // The page tree can be written only now, when all pages are known.
  PdfWriterSetXref(document, 1, offset, 'n');
  std::string kids;
  // After two pictures the list reads "3 0 R 8 0 R", once the last space is removed.
  for (const PdfPage& page : document->pages) kids += Format("%d 0 R ", page.pageObject);
  if (!kids.empty()) kids.pop_back();
  const std::string tree = Format("1 0 obj\r\n<</Type /Pages /Kids [%s] /Count %d>>\r\nendobj\r\n",
                                  kids.c_str(), static_cast<int>(document->pages.size()));
  tail += tree;
  offset += static_cast<int>(tree.size());

  const int xrefOffset = offset;
  tail += Format("xref\r\n0 %d\r\n", catalog + 1);
  // Every entry from 0 to the catalog has been set by now. With one picture the catalog is 7, so 8
  // entries follow. Only 20 characters of each are copied, leaving out the NUL.
  for (int i = 0; i <= catalog; ++i)
    tail.append(document->xref[static_cast<std::size_t>(i)].data(), 20);
  tail += Format("trailer\r\n<</Root %d 0 R /Size %d>>\r\n", catalog, catalog + 1);
  tail += Format("startxref\r\n%d\r\n%%%%EOF\r\n", xrefOffset);

  document->tail = std::move(tail);
  document->byteOffset += static_cast<int>(document->tail.size());
  // Without a page, header and tail already make up all the bytes counted, so the total becomes 0
  // and the document is treated as empty.
  const std::size_t frame = document->header.size() + document->tail.size();
  const bool hasContent = !document->header.empty() && !document->tail.empty() &&
                          frame < static_cast<std::size_t>(document->byteOffset);
  document->total = hasContent ? document->byteOffset : 0;
  return document->total;
}

int PdfWriterGetDocument(std::unique_ptr<PdfDocument> document, std::vector<std::uint8_t>* buffer,
                         int* length) {
  // Takes the document over and frees it on return, so it can be fetched once. It must be finished
  // and have a page.
  if (!document || !document->finished || document->total == 0) return 1;
  if (length) *length = document->total;
  // The length is set before this test, so a caller without a buffer learns the size but still
  // gets 1.
  if (!buffer) return 1;
  try {
    buffer->clear();
    buffer->reserve(static_cast<std::size_t>(document->total));
    auto append = [buffer](const auto& bytes) {
      buffer->insert(buffer->end(), bytes.begin(), bytes.end());
    };
    // The pieces must follow the order in which byteOffset counted them, or the recorded positions
    // would point elsewhere.
    append(document->header);
    for (const PdfPage& page : document->pages) {
      append(page.imageText);
      append(page.jpeg);
      append(page.pageText);
    }
    append(document->tail);
  } catch (const std::bad_alloc&) {
    buffer->clear();
    return 1;
  }
  // A last check that the bytes written agree with the bytes counted.
  return buffer->size() == static_cast<std::size_t>(document->total) ? 0 : 1;
}

// --- JPEG size --------------------------------------------------------------------

bool JpegReadSize(const std::uint8_t* data, std::size_t length, int* width, int* height) {
  // The checks below read 11 bytes: two markers of 2, the length of 2 and the 5 bytes of "JFIF"
  // with its NUL.
  if (!data || length < 11) return false;
  if (data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF || data[3] != 0xE0) return false;
  if (data[6] != 'J' || data[7] != 'F' || data[8] != 'I' || data[9] != 'F' || data[10] != 0)
    return false;
  // JPEG numbers have the high byte first: 0x01 0x40 is 320.
  auto word = [data](std::size_t at) { return (data[at] << 8) | data[at + 1]; };
  std::size_t lengthField = 4;  // APP0's length
  for (;;) {
    if (lengthField + 2 > length) return false;
    const std::size_t segmentLength = static_cast<std::size_t>(word(lengthField));
    // A length counts its own two bytes; less would walk backwards or stand still.
    if (segmentLength < 2) return false;
    // The length counts from its own first byte, so adding it lands on the next marker: a length
    // of 16 at byte 4 leads to the marker at 20, whose own length is at 22.
    const std::size_t marker = lengthField + segmentLength;
    if (marker + 2 > length) return false;
    if (data[marker] != 0xFF) return false;
    // Only the baseline frame header is taken for the size; other segments are stepped over.
    if (data[marker + 1] == 0xC0) {
      // Length (2), precision (1), height (2), width (2).
      if (marker + 9 > length) return false;
      const int h = word(marker + 5);
      const int w = word(marker + 7);
      // A zero side counts as no size; PdfWriterAddJpeg would refuse it as well.
      if (w == 0 || h == 0) return false;
      if (width) *width = w;
      if (height) *height = h;
      return true;
    }
    lengthField = marker + 2;
  }
}
