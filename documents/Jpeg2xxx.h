#pragma once
// Turns pictures into the stored picture formats: JPEG through libjpeg-turbo,
// BMP and PNG decoded from the JPEG by libjpeg-turbo in this process, PDF
// through our own small writer that wraps the JPEG bytes unchanged. Every
// function runs on the caller's thread and returns once the file is written
// (or has failed). Paths are UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

// The picture formats photos and drawings are stored in (System.ini values).
enum TPictureFormat { fmtJpg = 0, fmtBmp = 1, fmtPng = 2, fmtPdf = 3 };

// --- JPEG encoding ----------------------------------------------------------

// Pictures are saved with the encoder's default parameters; this is libjpeg's
// default quality.
inline constexpr int kJpegQuality = 75;

// An image encoder: writes the image to the path; false on failure.
using ImageEncoder = bool (*)(const QImage& image, const std::string& path);

// Looks up the encoder for a MIME type among the available encoders and
// stores it in *clsid. Returns its index, or -1 when there is none.
int GetEncoderClsid(const std::string& mimeType, ImageEncoder* clsid);

// Saves the image as a baseline JFIF JPEG (3 components, kJpegQuality).
// False when no JPEG encoder exists or the file cannot be written completely
// (a partial file is removed).
bool SaveImageAsJpeg(const QImage& image, const std::string& path);

// --- Conversion to BMP and PNG ---------------------------------------------------

// Quality given to Qt's PNG writer, which turns quality q into deflate level
// (100 - q) * 9 / 91: 89 is level 1. Photos of paper hardly shrink at higher
// levels, and each level up costs more time than it saves in bytes.
inline constexpr int kPngWriterQuality = 89;

// Converts the JPEG to BMP (PNG) at the target path with its extension
// replaced by ".bmp" (".png"); an existing file there is replaced whole. The BMP
// is 24 bits a pixel, bottom-up, rows padded to four bytes, without colour
// table or resolution; the PNG is 8-bit RGB. True once the file is written;
// false when the JPEG cannot be read or decoded, the picture is too large for
// the format, memory is short, the file cannot be written, or conversions were
// abandoned (the target then is as it was).
bool JpegToBmp(const std::string& source, const std::string& target);
bool JpegToPng(const std::string& source, const std::string& target);

// Makes every BMP or PNG conversion, running or to come, stop at its next row
// or block of output and return false: its partial file is removed and the
// JPEG is kept beside the target instead (the target's name with ".jpg", or
// the next free "_1", "_2", ... when that exists), so a close never waits for
// a conversion and loses no picture. The main window calls it while it ends
// its threads. Any thread.
void AbandonConversions();
// Lets conversions run again.
void ResumeConversions();
bool ConversionsAbandoned();

// Writes a one-page PDF (15 x 11 inches, landscape) of the JPEG at the target
// path with its extension replaced by ".pdf" (an existing file there is
// replaced). Prints trace lines to stdout. False when the JPEG cannot be read
// or sized, or the file cannot be written completely (the target then is as
// it was).
bool JpegToPdf(const std::string& source, const std::string& target);

// --- Photos and drawings --------------------------------------------------------

// Writes a photo's or drawing's picture as a JPEG (kJpegQuality), then in the
// format: a ".jpg", ".bmp" or ".png", or a ".pdf" alone or with its ".jpg"
// beside it when jpegBesidePdf. The files take the first free name of stem,
// stem_1, stem_2, ... (together), never replacing one, and each appears
// whole or not at all. Returns the stem taken; "" when nothing was written
// (no picture, an unknown format, the folder missing or not writable, the
// disk full, or conversions abandoned: then the JPEG is kept under the
// stem's free name as AbandonConversions says). Any thread.
std::string WritePictureFiles(const QImage& picture, const std::string& stem,
                              TPictureFormat format, bool jpegBesidePdf);

// --- The PDF writer -------------------------------------------------------------

inline constexpr int kMaxPdfPages = 256;
// Object 0, five objects per page, the page tree and the catalog.
inline constexpr int kMaxPdfObjects = 1 + 5 * kMaxPdfPages + 2;

struct PdfPage {
  std::vector<std::uint8_t> jpeg;  // the page's own copy of the JPEG bytes
  int width = 0;                   // image size in pixels
  int height = 0;
  int pageObject = 0;     // object number of the page, for the page tree
  std::string imageText;  // image object up to its stream data
  std::string pageText;   // end of the image stream and the page's other objects
};

struct PdfDocument {
  std::vector<PdfPage> pages;  // in insertion order
  std::string header;
  std::string tail;  // catalog, page tree, cross-reference section, trailer
  // Entry i: the 20-character cross-reference line of object i.
  std::vector<std::array<char, 21>> xref;
  int pageWidth = 0;  // points, whole numbers
  int pageHeight = 0;
  int nextObject = 2;  // object 1 is the page tree
  int byteOffset = 0;  // length of everything written so far
  int imageCount = 0;  // names the images /I0, /I1, ...
  int total = 0;       // file size once finished (0: no page)
  bool finished = false;
};

// A new document whose pages measure width x height inches (points
// truncated). Null when memory is short.
std::unique_ptr<PdfDocument> PdfWriterCreate(double widthInches, double heightInches);

// Reads size bytes of the JPEG file and adds it as a colour page; prints
// what it did, or why the file was skipped, to stdout.
void PdfWriterAddJpegFile(const std::string& path, long size, PdfDocument* document);

// Appends one page showing the JPEG stretched over the whole page. 0 when
// added; 1 when not (page limit, bad arguments, file too large for the
// cross-reference offsets, memory short).
int PdfWriterAddJpeg(PdfDocument* document, int width, int height, int length,
                     const std::uint8_t* data, bool colour);

// Writes object index's cross-reference line (index -1: the next object
// number); kind 'f' is the free entry, 'n' an object at offset.
void PdfWriterSetXref(PdfDocument* document, int index, int offset, char kind);

// Writes the tail. Returns the total file size in bytes, or 0 when the
// document has no page.
int PdfWriterFinish(PdfDocument* document);

// Copies the whole file into *buffer (when not null) and stores its length,
// then frees the document. 0 when copied, 1 otherwise.
int PdfWriterGetDocument(std::unique_ptr<PdfDocument> document, std::vector<std::uint8_t>* buffer,
                         int* length);

// Width and height of a baseline JFIF JPEG, read from its start-of-frame
// segment. False when the data is not JFIF, has no baseline frame before its
// end, or a segment length or field lies outside the data.
bool JpegReadSize(const std::uint8_t* data, std::size_t length, int* width, int* height);
