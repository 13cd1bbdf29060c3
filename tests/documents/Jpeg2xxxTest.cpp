/*
 * Exercises the photo exports end to end: saving a picture as JPEG, reading a JPEG's size from its
 * raw bytes, wrapping JPEGs in a PDF, and converting them to BMP and PNG. The tests build their
 * pictures in a TempDir, call the converter, then compare the result byte by byte, through QImage,
 * or with external tools where these are installed. Converters derive the output name from the
 * target's, so a test passes "photo.jpg" and looks for "photo.pdf" or "photo.bmp". Captured
 * standard output, the PATH variable and the abandon flag are shared by the whole process, so a
 * test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <thread>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "documents/Jpeg2xxx.h"
#include "platform/shell/Shell.h"
#include "support/StalledDisk.h"
#include "support/TempDir.h"
#include "support/TestJpeg.h"

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, so
// callers check sizes or compare with known content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Truncates a file that exists. The temporary stream is closed at the end of the statement, so the
// bytes can be read back at once.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture with a red left half and a blue right half, saved as our JPEG.
std::string MakeJpeg(const TempDir& dir, const std::string& name, int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(QColor(220, 20, 20));
  // The painter is a temporary, so painting has ended before the image is saved. With an odd width
  // the blue part takes the extra column: width 5 gives 2 red and 3 blue.
  QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, QColor(20, 20, 220));
  const std::string path = dir.file(name);
  // A failed save is recorded but does not stop the test, so the returned path may then name no
  // file.
  EXPECT_TRUE(SaveImageAsJpeg(image, path));
  return path;
}

// Ends the capture begun by CaptureStdout and returns its text, so calls must come in pairs.
std::string CaptureStdoutEnd() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(JpegEncode, BaselineJfifWithThreeComponents) {
  ImageEncoder encoder = nullptr;
  // A known type gives a result of zero or more and fills in the encoder; an unknown one gives -1.
  EXPECT_GE(GetEncoderClsid("image/jpeg", &encoder), 0);
  EXPECT_NE(encoder, nullptr);
  EXPECT_EQ(GetEncoderClsid("image/x-none", &encoder), -1);

  TempDir dir;
  const std::string jpeg = ReadAll(MakeJpeg(dir, "a.jpg", 40, 30));
  // Guards the substr calls below, which throw when the start lies past the end.
  ASSERT_GT(jpeg.size(), 20u);
  EXPECT_EQ(jpeg.substr(0, 4), "\xFF\xD8\xFF\xE0");
  // Bytes 4 and 5 are the segment length, so the identifier starts at 6. The explicit count of 5
  // keeps the closing zero, which a plain literal would lose.
  EXPECT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
  // Baseline start of frame: precision 8, 30 x 40, three components.
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Skipping two marker bytes and two length bytes leads to the precision. Then come the height
  // 0x001E = 30, the width 0x0028 = 40 and the component count 3.
  EXPECT_EQ(jpeg.substr(sof + 4, 6), std::string("\x08\x00\x1E\x00\x28\x03", 6));
  // FF C2 would start a progressive frame, which JpegReadSize does not accept.
  EXPECT_EQ(jpeg.find("\xFF\xC2"), std::string::npos);
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()),
                                static_cast<int>(jpeg.size()), "JPG"));
  EXPECT_EQ(back.size(), QSize(40, 30));

  // Both a null image and a target in a folder that does not exist must come back as false.
  EXPECT_FALSE(SaveImageAsJpeg(QImage(), dir.file("null.jpg")));
  EXPECT_FALSE(SaveImageAsJpeg(QImage(4, 4, QImage::Format_RGB888), dir.file("none/x.jpg")));
}

// A picture saved over an existing file replaces it exactly, whether the old
// content was longer or shorter; a file that cannot be opened is left alone.
TEST(JpegEncode, SavingOverAFileLeavesExactlyTheNewPicture) {
  TempDir dir;
  const std::string fresh = MakeJpeg(dir, "fresh.jpg", 40, 30);
  const std::string expected = ReadAll(fresh);
  // Repeats by hand the picture MakeJpeg draws at 40 x 30, so the same encoder must give the same
  // bytes as fresh.jpg.
  QImage image(40, 30, QImage::Format_RGB888);
  image.fill(QColor(220, 20, 20));
  QPainter(&image).fillRect(20, 0, 20, 30, QColor(20, 20, 220));
  // One old content is three times as long as the new file and would leave a tail if not
  // truncated; the other is five bytes and must grow.
  for (const std::string& old : {std::string(expected.size() * 3, 'x'), std::string("short")}) {
    const std::string path = dir.file("over.jpg");
    WriteFile(path, old);
    ASSERT_TRUE(SaveImageAsJpeg(image, path));
    EXPECT_EQ(ReadAll(path), expected);
  }
  // Root may write to a file whatever its permission bits say, so the locked case proves something
  // only for other users.
  if (::geteuid() != 0) {
    const std::string locked = dir.file("locked.jpg");
    WriteFile(locked, "keep");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    EXPECT_FALSE(SaveImageAsJpeg(image, locked));
    // The failed open must come before any truncation, or the old content would be gone.
    EXPECT_EQ(ReadAll(locked), "keep");
  }
}

// --- JpegReadSize ------------------------------------------------------------

TEST(JpegReadSize, ReadsTheBaselineFrame) {
  TempDir dir;
  const std::vector<std::uint8_t> jpeg = Bytes(ReadAll(MakeJpeg(dir, "a.jpg", 1920, 1080)));
  int width = 0;
  int height = 0;
  ASSERT_TRUE(JpegReadSize(jpeg.data(), jpeg.size(), &width, &height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);

  // Every cut before the frame's size fields fails without reading past the cut.
  const std::size_t sof = std::string(jpeg.begin(), jpeg.end()).find("\xFF\xC0");
  // The width ends at sof + 8, so a part of sof + 8 bytes still lacks its low byte and sof + 9 is
  // the first length that could succeed.
  for (std::size_t cut = 0; cut < sof + 9; ++cut) {
    // Each part is copied into a vector of its own, so a read past the cut leaves the allocation
    // and does not land on the rest of the picture.
    std::vector<std::uint8_t> part(jpeg.begin(), jpeg.begin() + cut);
    EXPECT_FALSE(JpegReadSize(part.data(), part.size(), &width, &height)) << "cut at " << cut;
  }
}

TEST(JpegReadSize, RejectsBadSegments) {
  // SOI, APP0 "JFIF" of length 16, then what each case puts after it.
  const std::string jfif =
      std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  // Height 0x01E0 = 480 and width 0x0280 = 640. The declared length is 17 but only ten bytes are
  // there, so the reader must accept a frame once the size fields are present.
  const std::string sof = std::string("\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03", 10);
  struct Case {
    const char* name;
    std::string data;
    bool ok;
  };
  // A segment length counts its own two bytes: the comment's 4 covers them and "hi", and the next
  // marker follows directly. Lengths 0 and 1 cannot cover even the length field, so they are
  // refused rather than stepped over. The segments past the end claim 65520 and 32767 bytes. The
  // cut frame stops after the first of the two width bytes.
  const Case cases[] = {
      {"frame after APP0", jfif + sof, true},
      {"frame after a comment", jfif + std::string("\xFF\xFE\x00\x04hi", 6) + sof, true},
      {"not JFIF (Exif)", "\xFF\xD8\xFF\xE1" + jfif.substr(4) + sof, false},
      {"no zero after JFIF", jfif.substr(0, 10) + "X" + jfif.substr(11) + sof, false},
      {"progressive frame only", jfif + std::string("\xFF\xC2\x00\x11\x08\x01\xE0\x02\x80\x03", 10),
       false},
      {"segment length 0", jfif + std::string("\xFF\xFE\x00\x00", 4) + sof, false},
      {"segment length 1", jfif + std::string("\xFF\xFE\x00\x01", 4) + sof, false},
      {"segment past the end", jfif + std::string("\xFF\xFE\xFF\xF0", 4) + sof, false},
      {"APP0 past the end", std::string("\xFF\xD8\xFF\xE0\x7F\xFFJFIF\x00", 11), false},
      {"marker without FF", jfif + std::string("\x00\xC0\x00\x11\x08\x01\xE0\x02\x80\x03", 10),
       false},
      {"frame cut in its width", jfif + sof.substr(0, 8), false},
      {"zero width", jfif + std::string("\xFF\xC0\x00\x11\x08\x01\xE0\x00\x00\x03", 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> data = Bytes(c.data);
    int width = 0;
    int height = 0;
    EXPECT_EQ(JpegReadSize(data.data(), data.size(), &width, &height), c.ok);
    // What a refused input leaves in width and height is not checked, so callers should go by the
    // return value.
    if (c.ok) {
      EXPECT_EQ(width, 640);
      EXPECT_EQ(height, 480);
    }
  }
}

// --- the PDF writer ----------------------------------------------------------------

struct XrefCheck {
  // Taken from the section's header and counts entry 0 too; stays 0 when the section cannot be
  // found, which the callers' ASSERT_EQ then reports.
  int objects = 0;
  // Indexed by object number. Entry 0 is the head of the free list and points at no object.
  std::vector<long> offsets;
};

// Reads the cross-reference section that startxref names.
XrefCheck ReadXref(const std::string& pdf) {
  XrefCheck check;
  // The last startxref is the valid one, hence the search from the end. The keyword and its line
  // end take 11 bytes, and the number follows.
  const std::size_t start = pdf.rfind("startxref\r\n");
  if (start == std::string::npos) return check;
  const long xref = std::stol(pdf.substr(start + 11));
  if (pdf.compare(static_cast<std::size_t>(xref), 6, "xref\r\n") != 0) return check;
  std::size_t at = static_cast<std::size_t>(xref) + 6;
  // Accepts only a section that starts at object 0, which is what lets the offsets be indexed by
  // object number.
  if (pdf.compare(at, 2, "0 ") != 0) return check;
  check.objects = std::stoi(pdf.substr(at + 2));
  at = pdf.find("\r\n", at) + 2;
  // An entry has a fixed 20 bytes: ten offset digits, a space, five generation digits, a space, a
  // letter and the line end. Writing a shorter line end would shift each later entry.
  for (int i = 0; i < check.objects; ++i, at += 20)
    check.offsets.push_back(std::stol(pdf.substr(at, 10)));
  return check;
}

// Object i's text begins at its offset (the image object's after the line end
// that precedes it).
void ExpectOffsetsPointAtObjects(const std::string& pdf, const XrefCheck& xref) {
  // Starts at 1 because entry 0 is free.
  for (int i = 1; i < xref.objects; ++i) {
    std::size_t at = static_cast<std::size_t>(xref.offsets[static_cast<std::size_t>(i)]);
    if (pdf.compare(at, 2, "\r\n") == 0) at += 2;
    const std::string head = std::to_string(i) + " 0 obj\r\n";
    EXPECT_EQ(pdf.compare(at, head.size(), head), 0) << "object " << i;
  }
}

// GTEST_SKIP marks the whole test as skipped but returns only from this helper. Callers should
// therefore call it last, after the checks that need no external tool.
void ExpectReadersAccept(const std::string& pdfPath, const TempDir& dir, QColor left,
                         QColor right) {
  const std::string qpdf = platform::FindInPath("qpdf");
  const std::string pdftoppm = platform::FindInPath("pdftoppm");
  if (qpdf.empty() || pdftoppm.empty()) GTEST_SKIP() << "qpdf or pdftoppm missing";
  platform::RunResult check = platform::RunProgram(qpdf, {"--check", pdfPath}, 60000);
  EXPECT_TRUE(check.started);
  EXPECT_EQ(check.exitCode, 0) << "qpdf --check found errors or warnings";

  // With -singlefile the renderer appends ".png" to this prefix without a page number.
  const std::string prefix = dir.file("render");
  platform::RunResult render =
      platform::RunProgram(pdftoppm, {"-r", "10", "-png", "-singlefile", pdfPath, prefix}, 60000);
  EXPECT_EQ(render.exitCode, 0);
  QImage page(QString::fromStdString(prefix + ".png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.size(), QSize(150, 110));  // 15 x 11 inches at 10 dpi
  // The halves differ by 200 in red and in blue, so a tolerance below 40 absorbs JPEG and
  // rendering losses without confusing them: for a red of 220, 181 passes and 180 fails.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
  };
  // The picture covers the whole page: its halves reach the page's edges.
  EXPECT_TRUE(near(page.pixelColor(3, 55), left)) << page.pixelColor(3, 55).name().toStdString();
  // Columns 3 and 146 both lie three pixels in from an edge of the 150-pixel page, at half its
  // height. A white margin or a centred picture would show here.
  EXPECT_TRUE(near(page.pixelColor(146, 55), right))
      << page.pixelColor(146, 55).name().toStdString();
}

TEST(JpegToPdf, OnePagePhotoLayout) {
  TempDir dir;
  const std::string source = MakeJpeg(dir, "source.jpg", 1920, 1080);
  const std::string jpeg = ReadAll(source);

  testing::internal::CaptureStdout();
  ASSERT_TRUE(JpegToPdf(source, dir.file("photo.jpg")));
  EXPECT_EQ(CaptureStdoutEnd(),
            "Adding " + source + " (1920x1080) into PDF\n=> Generating PDF File...Done\n");
  const std::string pdfPath = dir.file("photo.pdf");
  const std::string pdf = ReadAll(pdfPath);

  EXPECT_EQ(pdf.substr(0, 11), "%PDF-1.3\r\n%");
  EXPECT_EQ(pdf[11], '\xFF');
  // The search starts at 10 to pass the line end of the version line, at 8 and 9. headerEnd is
  // then the first byte after the binary comment line, and headerEnd - 3 the last byte of that
  // comment.
  const std::size_t headerEnd = pdf.find("\r\n", 10) + 2;
  EXPECT_EQ(pdf[headerEnd - 3], '\xFF');

  // The image object, with the JPEG bytes unchanged.
  const std::string imageHead =
      "\r\n2 0 obj\r\n<</Type/XObject/Subtype/Image/Filter/DCTDecode/BitsPerComponent 8"
      "/ColorSpace/DeviceRGB/Width 1920/Height 1080/Length " +
      std::to_string(jpeg.size()) + ">>\r\nstream\r\n";
  ASSERT_EQ(pdf.compare(headerEnd, imageHead.size(), imageHead), 0);
  EXPECT_EQ(pdf.compare(headerEnd + imageHead.size(), jpeg.size(), jpeg), 0);

  // The page is 15 x 11 inches at 72 points each, so 1080 x 792, and the 1920 x 1080 picture is
  // stretched to it without keeping its proportions. Object 1, the page tree, is written last
  // though the page refers to it earlier, which is allowed because objects are found through the
  // xref offsets.
  const std::string rest =
      "\r\nendstream\r\nendobj\r\n"
      "3 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 1080 792]/Contents 4 0 R/Resources 6 0 "
      "R>>\r\nendobj\r\n"
      "4 0 obj\r\n<</Length 5 0 R>>stream\r\n"
      "q\r\n1 0 0 1 0.00 0.00 cm\r\n1080.00 0 0 792.00 0 0 cm\r\n/I0 Do\r\nQ\r\n"
      "endstream\r\nendobj\r\n"
      "5 0 obj\r\n63\r\nendobj\r\n"
      "6 0 obj\r\n<</ProcSet[/PDF/ImageC]/XObject<</I0 2 0 R>>>>\r\nendobj\r\n"
      "7 0 obj\r\n<</Type/Catalog/Pages 1 0 R>>\r\nendobj\r\n"
      "1 0 obj\r\n<</Type /Pages /Kids [3 0 R] /Count 1>>\r\nendobj\r\n"
      "xref\r\n0 8\r\n0000000000 65535 f\r\n";
  const std::size_t restAt = headerEnd + imageHead.size() + jpeg.size();
  EXPECT_EQ(pdf.compare(restAt, rest.size(), rest), 0) << pdf.substr(restAt, rest.size());
  // Ties the literal in object 5 to the content stream: its lines take 3 + 22 + 27 + 8 + 3 = 63
  // bytes with their line ends. A change to the drawing commands must change that number too.
  EXPECT_EQ(std::string("q\r\n1 0 0 1 0.00 0.00 cm\r\n1080.00 0 0 792.00 0 0 cm\r\n/I0 Do\r\nQ\r\n")
                .size(),
            63u);

  const XrefCheck xref = ReadXref(pdf);
  // Objects 1 to 7 plus the free entry 0.
  ASSERT_EQ(xref.objects, 8);
  // The image object's offset points at the line end before "2 0 obj", which
  // ExpectOffsetsPointAtObjects allows for.
  EXPECT_EQ(xref.offsets[2], static_cast<long>(headerEnd));
  ExpectOffsetsPointAtObjects(pdf, xref);
  const std::size_t xrefAt = pdf.find("xref\r\n0 8");
  const std::string tail = "trailer\r\n<</Root 7 0 R /Size 8>>\r\nstartxref\r\n" +
                           std::to_string(xrefAt) + "\r\n%%EOF\r\n";
  EXPECT_EQ(pdf.substr(xrefAt + 11 + 8 * 20), tail);

  // Comes last because it may skip.
  ExpectReadersAccept(pdfPath, dir, QColor(220, 20, 20), QColor(20, 20, 220));
}

TEST(JpegToPdf, FailuresWriteNoFile) {
  TempDir dir;
  const std::string good = MakeJpeg(dir, "good.jpg", 64, 48);
  QImage png(8, 8, QImage::Format_RGB888);
  png.fill(Qt::white);
  // The explicit format overrides the extension, giving a valid picture that is no JPEG despite
  // its name.
  ASSERT_TRUE(png.save(QString::fromStdString(dir.file("png.jpg")), "PNG"));
  struct Case {
    const char* name;
    std::string source;
    std::string target;
    std::string printed;
  };
  // A source whose size cannot be read is skipped with a warning. In the last case reading works,
  // so "Adding" is printed and only the writing fails.
  const Case cases[] = {
      {"missing source", dir.file("missing.jpg"), dir.file("a.jpg"),
       "Warning: Can't obtain image dimension from " + dir.file("missing.jpg") + ". Skipped.\n"},
      {"not a JPEG", dir.file("png.jpg"), dir.file("b.jpg"),
       "Warning: Can't obtain image dimension from " + dir.file("png.jpg") + ". Skipped.\n"},
      {"target folder missing", good, dir.file("none/c.jpg"),
       "Adding " + good + " (64x48) into PDF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(JpegToPdf(c.source, c.target));
    // The generating line, with its "Done", is printed in these failures too, so the return value
    // is the sign of success, not the text.
    EXPECT_EQ(CaptureStdoutEnd(), c.printed + "=> Generating PDF File...Done\n");
    std::string pdf = c.target;
    // Each target here ends in a four-character ".jpg", so "a.jpg" becomes "a.pdf", the file that
    // must not exist.
    pdf.replace(pdf.size() - 4, 4, ".pdf");
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
}

TEST(PdfWriter, ShortReadIsReportedAndEmptyDocumentHasNoContent) {
  TempDir dir;
  const std::string source = MakeJpeg(dir, "s.jpg", 32, 16);
  const long size = static_cast<long>(std::filesystem::file_size(source));
  auto document = PdfWriterCreate(15, 11);
  ASSERT_TRUE(document);
  testing::internal::CaptureStdout();
  // Claims ten bytes more than the file holds. The writer warns, carries on with what it read, and
  // still adds the page.
  PdfWriterAddJpegFile(source, size + 10, document.get());
  EXPECT_EQ(CaptureStdoutEnd(), "Warning: File " + source + " should be " +
                                    std::to_string(size + 10) + " Bytes. But only read in " +
                                    std::to_string(size) + " Bytes.\nAdding " + source +
                                    " (32x16) into PDF\n");
  EXPECT_GT(PdfWriterFinish(document.get()), 0);

  auto empty = PdfWriterCreate(15, 11);
  // A document without pages finishes with size 0, and asking for its bytes then returns 1 and
  // leaves the buffer empty.
  EXPECT_EQ(PdfWriterFinish(empty.get()), 0);
  std::vector<std::uint8_t> buffer;
  int length = -1;
  EXPECT_EQ(PdfWriterGetDocument(std::move(empty), &buffer, &length), 1);
  EXPECT_TRUE(buffer.empty());
}

TEST(PdfWriter, HoldsAtMost256PagesAndStaysValid) {
  TempDir dir;
  const std::vector<std::uint8_t> jpeg = Bytes(ReadAll(MakeJpeg(dir, "p.jpg", 16, 8)));
  auto document = PdfWriterCreate(8.5, 11);
  ASSERT_TRUE(document);
  for (int i = 0; i < kMaxPdfPages; ++i) {
    // The last argument chooses the declared colour space: even pages are DeviceRGB, odd ones
    // DeviceGray, although the JPEG bytes are the same.
    ASSERT_EQ(PdfWriterAddJpeg(document.get(), 16, 8, static_cast<int>(jpeg.size()), jpeg.data(),
                               i % 2 == 0),
              0);
  }
  testing::internal::CaptureStdout();
  // The 257th page is refused with 1 and a message. The 256 pages already added must survive,
  // which the checks below confirm.
  EXPECT_EQ(
      PdfWriterAddJpeg(document.get(), 16, 8, static_cast<int>(jpeg.size()), jpeg.data(), true), 1);
  EXPECT_EQ(CaptureStdoutEnd(),
            "Add JPEG into PDF Skipped. Reason: Reached Max Page Number (256) in single PDF.\n");

  // Finishing comes before fetching, and the length it returns must match both the reported length
  // and the buffer's size.
  const int total = PdfWriterFinish(document.get());
  ASSERT_GT(total, 0);
  std::vector<std::uint8_t> buffer;
  int length = 0;
  ASSERT_EQ(PdfWriterGetDocument(std::move(document), &buffer, &length), 0);
  ASSERT_EQ(length, total);
  ASSERT_EQ(buffer.size(), static_cast<std::size_t>(total));
  const std::string pdf(buffer.begin(), buffer.end());

  const XrefCheck xref = ReadXref(pdf);
  // Page tree 1 + 256 pages of 5 objects + catalog 1 = 1282 objects, and entry 0 makes 1283.
  ASSERT_EQ(xref.objects, kMaxPdfObjects);
  ExpectOffsetsPointAtObjects(pdf, xref);
  // 8.5 x 72 = 612 and 11 x 72 = 792.
  EXPECT_NE(pdf.find("/MediaBox[0 0 612 792]"), std::string::npos);
  EXPECT_NE(pdf.find("/Count 256>>"), std::string::npos);
  EXPECT_NE(pdf.find("/ColorSpace/DeviceGray/Width 16/Height 8"), std::string::npos);
  // The image of page i is object 2 + 5 * i, so the last page, i = 255, uses 2 + 1275 = 1277.
  // Being odd, it is a gray page and lists ImageB.
  EXPECT_NE(pdf.find("<</ProcSet[/PDF/ImageB]/XObject<</I255 1277 0 R>>>>"), std::string::npos);
  EXPECT_NE(pdf.find("<</Root 1282 0 R /Size 1283>>"), std::string::npos);

  const std::string qpdf = platform::FindInPath("qpdf");
  if (qpdf.empty()) GTEST_SKIP() << "qpdf missing";
  const std::string path = dir.file("many.pdf");
  WriteFile(path, pdf);
  EXPECT_EQ(platform::RunProgram(qpdf, {"--check", path}, 60000).exitCode, 0);
}

// --- conversion to BMP and PNG ------------------------------------------------------

TEST(JpegConvert, BmpAndPngReadBackWithTheJpegSize) {
  TempDir dir;
  const std::string source = MakeJpeg(dir, "source.jpg", 64, 48);
  // Neither the percent sign nor the extension of the source may matter: its content has to be
  // recognised as JPEG.
  const std::string odd = dir.file("shot%d.tmp");
  std::filesystem::copy_file(source, odd);
  struct Case {
    const char* name;
    // Both converters share this signature, so one table can drive them.
    bool (*convert)(const std::string&, const std::string&);
    std::string source;
    std::string target;
    std::string written;
  };
  // An extension is replaced and a missing one is added: "photo.jpg" gives "photo.bmp", "plain"
  // gives "plain.png". A leading hyphen and "%03d" stay literal parts of the name.
  const Case cases[] = {
      {"bmp", &JpegToBmp, source, dir.file("photo.jpg"), dir.file("photo.bmp")},
      {"png", &JpegToPng, source, dir.file("photo.jpg"), dir.file("photo.png")},
      {"target like an option", &JpegToBmp, source, dir.file("-y.jpg"), dir.file("-y.bmp")},
      {"target like a pattern", &JpegToPng, source, dir.file("p%03d.jpg"), dir.file("p%03d.png")},
      {"target without extension", &JpegToPng, source, dir.file("plain"), dir.file("plain.png")},
      {"source with another extension", &JpegToBmp, odd, dir.file("t.jpg"), dir.file("t.bmp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.convert(c.source, c.target));
    QImage back(QString::fromStdString(c.written));
    // A file that is missing or unreadable loads as a null image of size 0 x 0, so this line also
    // checks that it was written.
    EXPECT_EQ(back.size(), QSize(64, 48));
  }
}

TEST(JpegConvert, ExistingTargetIsReplacedWithoutAPrompt) {
  TempDir dir;
  const std::string source = MakeJpeg(dir, "source.jpg", 64, 48);
  WriteFile(dir.file("same.bmp"), "an earlier file");
  EXPECT_TRUE(JpegToBmp(source, dir.file("same.jpg")));
  EXPECT_EQ(QImage(QString::fromStdString(dir.file("same.bmp"))).size(), QSize(64, 48));
  // A longer earlier file is cut to the new picture.
  WriteFile(dir.file("long.png"), std::string(1 << 20, 'x'));
  EXPECT_TRUE(JpegToPng(source, dir.file("long.jpg")));
  EXPECT_EQ(QImage(QString::fromStdString(dir.file("long.png"))).size(), QSize(64, 48));
}

TEST(JpegConvert, FailuresAreReported) {
  TempDir dir;
  EXPECT_FALSE(JpegToBmp(dir.file("missing.jpg"), dir.file("a.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.bmp")));
  // The source exists but cannot be decoded; the target must not be created before that is known,
  // or must be removed again.
  WriteFile(dir.file("broken.jpg"), "not a picture");
  EXPECT_FALSE(JpegToPng(dir.file("broken.jpg"), dir.file("b.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("b.png")));
  const std::string source = MakeJpeg(dir, "source.jpg", 16, 16);
  EXPECT_FALSE(JpegToBmp(source, dir.file("gone/c.jpg")));
}

// Photos are converted in the program itself: no converter program is needed.
TEST(JpegConvert, NoProgramIsNeeded) {
  TempDir dir;
  const std::string source = MakeJpeg(dir, "source.jpg", 16, 16);
  const char* oldPath = std::getenv("PATH");
  // Copied because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = oldPath ? oldPath : "";
  // PATH now names a folder that holds only this test's pictures, so looking up a program there
  // finds nothing.
  setenv("PATH", dir.path().c_str(), 1);
  // Results are kept and checked after PATH is restored, so the changed PATH covers nothing but
  // the two conversions.
  const bool bmp = JpegToBmp(source, dir.file("c.jpg"));
  const bool png = JpegToPng(source, dir.file("c.jpg"));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(bmp);
  EXPECT_TRUE(png);
  EXPECT_EQ(QImage(QString::fromStdString(dir.file("c.bmp"))).size(), QSize(16, 16));
  EXPECT_EQ(QImage(QString::fromStdString(dir.file("c.png"))).size(), QSize(16, 16));
}

// A camera-like picture: gradients, fine strokes and a sharp colour edge.
std::string MakeCardJpeg(const TempDir& dir, const std::string& name, int width, int height,
                         JpegSampling sampling) {
  const std::vector<std::uint8_t> jpeg =
      EncodeTestJpeg(TestCardRgb(width, height), width, height, sampling, 75);
  const std::string path = dir.file(name);
  WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
  return path;
}

// Brings pictures to three bytes per pixel, whatever format they were stored in, as Apart
// requires. An unreadable file gives a null image, which the callers' size checks catch.
QImage Rgb(const std::string& path) {
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
}

// Share of colour bytes of two pictures of one size that differ by more than
// `by`, and the mean difference.
struct Spread {
  // A fraction from 0 to 1, while mean is in colour steps from 0 to 255.
  double beyond = 0;
  double mean = 0;
};
// Both pictures must be RGB888, of the same size and not empty, since the rows of b are read by
// a's dimensions and the sums are divided by the byte count. Callers assert equal sizes first.
Spread Apart(const QImage& a, const QImage& b, int by) {
  long long sum = 0, beyond = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    // Stops at the last colour byte, because a scan line may end in padding with undefined
    // content.
    for (int x = 0; x < a.width() * 3; ++x) {
      const int e = std::abs(p[x] - q[x]);
      sum += e;
      // Strictly greater: with by = 0 each difference counts, with by = 4 a difference of exactly
      // 4 does not.
      beyond += e > by;
    }
  }
  const double n = static_cast<double>(a.width()) * a.height() * 3;
  return Spread{static_cast<double>(beyond) / n, static_cast<double>(sum) / n};
}

// Odd widths need row padding in a BMP; the sizes are not multiples of the
// JPEG's blocks; both samplings a JPEG of ours or a camera's has.
struct SizeCase {
  const char* name;
  int width;
  int height;
  JpegSampling sampling;
};
// A BMP row is filled up to a multiple of four bytes: 61 pixels take 183 bytes and one of padding,
// 64 take 192 and none, a single pixel takes 3 and one.
const SizeCase kSizes[] = {
    {"padded rows, 4:2:0", 61, 37, JpegSampling::k420},
    {"unpadded rows, 4:2:2", 64, 48, JpegSampling::k422},
    {"three padding bytes, 4:4:4", 125, 9, JpegSampling::k444},
    {"one pixel", 1, 1, JpegSampling::k420},
};

// The files hold exactly what a JPEG reader shows of the JPEG.
TEST(JpegConvert, BmpAndPngHoldTheDecodedJpeg) {
  TempDir dir;
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const std::string source = MakeCardJpeg(dir, "card.jpg", c.width, c.height, c.sampling);
    // The target may carry the source's own name, since only the extension of the output differs;
    // the JPEG is still needed for the comparisons below.
    ASSERT_TRUE(JpegToBmp(source, dir.file("card.jpg")));
    ASSERT_TRUE(JpegToPng(source, dir.file("card.jpg")));
    const QImage jpeg = Rgb(source);
    ASSERT_EQ(jpeg.size(), QSize(c.width, c.height));
    for (const char* written : {"card.bmp", "card.png"}) {
      SCOPED_TRACE(written);
      const QImage back = Rgb(dir.file(written));
      ASSERT_EQ(back.size(), jpeg.size());
      // A tolerance of 0 demands equal bytes, so the converters must decode exactly as QImage
      // does. A different decoder or chroma upsampling would fail here.
      EXPECT_EQ(Apart(back, jpeg, 0).beyond, 0.0);
    }
    // 8-bit RGB without alpha.
    const std::string png = ReadAll(dir.file("card.png"));
    // The PNG signature takes 8 bytes and the chunk length 4, so "IHDR" is at 12. Width and height
    // follow, then the bit depth at 24 and the colour type at 25, where 2 means RGB.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(24, 2), std::string("\x08\x02", 2));
  }
}

// A page under the camera: soft colour shading with sharp darker squares. Their
// edges change brightness only, so two decoders' different chroma
// interpolations do not show there, while a shifted row or a swapped channel
// does.
std::string MakePageJpeg(const TempDir& dir, const std::string& name, int width, int height,
                         JpegSampling sampling) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Marks 8 x 8 squares along diagonals: on the top row x = 0 to 7 is dark, 8 to 23 is not,
      // and 24 is dark again.
      const int dark = ((x / 8 + y / 8) % 3 == 0) ? 90 : 0;
      // The values stay within a byte even when darkened: red runs from 10 to 219, green from 21
      // to 200, and blue is 80 or 170.
      p[0] = static_cast<std::uint8_t>(100 + x * 120 / width - dark);
      p[1] = static_cast<std::uint8_t>(200 - y * 90 / height - dark);
      p[2] = static_cast<std::uint8_t>(170 - dark);
    }
  const std::vector<std::uint8_t> jpeg = EncodeTestJpeg(rgb, width, height, sampling, 90);
  const std::string path = dir.file(name);
  WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
  return path;
}

// The same files as the converter program the photos went through before
// wrote: the same BMP headers and size, the same pixels within the rounding
// differences of two JPEG decoders.
TEST(JpegConvert, FilesMatchWhatTheConverterProgramWrote) {
  const std::string ffmpeg = platform::FindInPath("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg missing";
  TempDir dir;
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const std::string source = MakePageJpeg(dir, "page.jpg", c.width, c.height, c.sampling);
    for (const char* ext : {".bmp", ".png"}) {
      SCOPED_TRACE(ext);
      const std::string theirs = dir.file(std::string("theirs") + ext);
      // The "file:" prefix keeps a path from being read as another protocol, -y replaces the file
      // left by the previous size, and -update with one frame writes a single picture instead of a
      // numbered series.
      const std::vector<std::string> args = {"-nostdin", "-loglevel", "error", "-y",
                                             "-f", "jpeg_pipe", "-i", "file:" + source,
                                             "-frames:v", "1", "-update", "1", "file:" + theirs};
      ASSERT_EQ(platform::RunProgram(ffmpeg, args, 60000).exitCode, 0);
      ASSERT_TRUE(std::string(ext) == ".bmp" ? JpegToBmp(source, dir.file("ours.jpg"))
                                             : JpegToPng(source, dir.file("ours.jpg")));
      const std::string ours = dir.file(std::string("ours") + ext);
      if (std::string(ext) == ".bmp") {
        const std::string a = ReadAll(ours), b = ReadAll(theirs);
        EXPECT_EQ(a.size(), b.size());
        // A BMP starts with a 14-byte file header and a 40-byte info header, 54 bytes in all. PNG
        // files are compared by pixels alone, as their compression may differ.
        EXPECT_EQ(a.substr(0, 54), b.substr(0, 54));
      }
      const QImage a = Rgb(ours), b = Rgb(theirs);
      ASSERT_EQ(a.size(), b.size());
      const Spread spread = Apart(a, b, 4);
      EXPECT_LT(spread.mean, 1.5);
      // For 61 x 37 pixels, 6771 colour bytes, at most 67 may be off by more than 4. For the
      // single pixel none may, since one byte of three is already a third.
      EXPECT_LT(spread.beyond, 0.01);
    }
  }
}

// --- abandoning a conversion ----------------------------------------------------------

TEST(JpegConvert, AnAbandonedConversionLeavesTheJpegAndNoPartialFile) {
  struct Case {
    const char* name;
    bool (*convert)(const std::string&, const std::string&);
    const char* ext;
    bool nameTaken;  // a JPEG of the target's name exists already
    bool beforeStart;
    // The name under which the JPEG must be found afterwards. When "shot.jpg" is taken, the
    // picture goes to "shot_1.jpg" so that the earlier photo survives.
    const char* kept;
  };
  const Case cases[] = {
      {"bmp while writing", &JpegToBmp, ".bmp", false, false, "shot.jpg"},
      {"png while writing, name taken", &JpegToPng, ".png", true, false, "shot_1.jpg"},
      {"bmp abandoned before it starts", &JpegToBmp, ".bmp", false, true, "shot.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, because a "shot.jpg" left by the previous one would change the
    // name chosen here.
    TempDir dir;
    // Files several times larger than a pipe holds, written in several blocks.
    const std::string source = MakeCardJpeg(dir, "temp.jpg", 1600, 1200, JpegSampling::k420);
    if (c.nameTaken) WriteFile(dir.file("shot.jpg"), "an earlier photo");
    const std::string out = dir.file(std::string("shot") + c.ext);
    // Starts as true so that the check for false passes only if the conversion really reported
    // failure.
    bool converted = true;
    if (c.beforeStart) {
      // The request is made before the conversion begins and must still hold when it starts: it
      // lasts until ResumeConversions.
      AbandonConversions();
      converted = c.convert(source, dir.file("shot.jpg"));
    } else {
      // The disk stops taking data after the first bytes, until the
      // conversion is given up.
      StalledDisk disk(&ConversionsAbandoned);
      std::thread worker([&] { converted = c.convert(source, dir.file("shot.jpg")); });
      const bool started = disk.FirstBytes();
      AbandonConversions();
      // An EXPECT rather than an ASSERT: returning before join would destroy a running thread,
      // which terminates the program.
      EXPECT_TRUE(started);
      worker.join();
    }
    // Clears the request for the next case and for later tests, whose conversions would otherwise
    // be given up too.
    ResumeConversions();
    EXPECT_FALSE(converted);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Compared inside EXPECT_TRUE so that a failure does not print whole JPEG files.
    EXPECT_TRUE(ReadAll(dir.file(c.kept)) == ReadAll(source)) << c.kept << " is not the JPEG";
    if (c.nameTaken) {
      EXPECT_EQ(ReadAll(dir.file("shot.jpg")), "an earlier photo");
    }
  }
}

}  // namespace
