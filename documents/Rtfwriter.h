#pragma once
// RTFWriter: writes recognised lines as a small RTF document for the
// Simplified Chinese code page 936, straight into the file (header, one
// paragraph per line, end). Used by the RTF export; one thread at a time.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <QString>

class RTFWriter {
 public:
  // path: UTF-8 file path; nothing is opened yet.
  explicit RTFWriter(std::string path);
  // Closes a file still open (without the end text).
  ~RTFWriter();
  RTFWriter(const RTFWriter&) = delete;
  RTFWriter& operator=(const RTFWriter&) = delete;

  // Creates or empties the file and writes the header. False when the file
  // cannot be created or the header cannot be written.
  bool Open();

  // Writes the paragraph mark (colour 0 when colour0, else colour 1) and the
  // line, converted to code page 936 and escaped. False when the file is not
  // open or a write failed.
  bool WriteLine(const QString& text, bool colour0);

  // Writes the end text and closes the file. False when it was not open, or
  // any write since Open, the flush or the close failed.
  bool Close();

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  void WriteRtfEscaped(const QString& text);
  void WriteHexByte(std::uint8_t byte);
  void Write(const char* bytes, std::size_t length);
  void Write(const char* text);

  std::unique_ptr<std::FILE, FileCloser> rtfFile;
  std::string rtfFileName;
  bool writeFailed_ = false;  // a write since Open came up short
};
