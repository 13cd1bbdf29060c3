#include "documents/Rtfwriter.h"

#include <cstring>

#include "platform/codepage/Codepage.h"

namespace {

// The document declares code page 936 and font 0 as SimSun (its name in GBK
// hex escapes); colour 1 is blue.
constexpr const char* kRtfHeader[] = {
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052",
    "{\\fonttbl ;\\f0\\fnil\\fprq6\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}",
    "{\\colortbl ;\\red0\\green0\\blue255;}",
    "{\\*\\generator Msftedit 5.41.21.2510;}",
    "\\viewkind4\\uc1\\pard\\cf1\\lang2052\\f0\\fs20 ",
};
constexpr const char* kParColour0 = "\\cf0\\par ";
constexpr const char* kParColour1 = "\\cf1\\par ";
constexpr const char* kRtfEnd = "\\cf0\\par }";

}  // namespace

RTFWriter::RTFWriter(std::string path) : rtfFileName(std::move(path)) {}

RTFWriter::~RTFWriter() = default;

bool RTFWriter::Open() {
  rtfFile.reset(std::fopen(rtfFileName.c_str(), "wb+"));
  if (!rtfFile) return false;
  writeFailed_ = false;
  for (const char* text : kRtfHeader) Write(text);
  if (writeFailed_) {
    rtfFile.reset();
    return false;
  }
  return true;
}

bool RTFWriter::WriteLine(const QString& text, bool colour0) {
  if (!rtfFile) return false;
  Write(colour0 ? kParColour0 : kParColour1);
  WriteRtfEscaped(text);
  return !writeFailed_;
}

bool RTFWriter::Close() {
  if (!rtfFile) return false;
  Write(kRtfEnd);
  bool ok = !writeFailed_ && std::fflush(rtfFile.get()) == 0;
  // fclose also reports a failed final write of the buffer.
  ok = std::fclose(rtfFile.release()) == 0 && ok;
  return ok;
}

void RTFWriter::WriteRtfEscaped(const QString& text) {
  // Escaping works on the bytes of the converted text, so both bytes of a
  // double-byte character are escaped on their own.
  const std::string bytes = platform::Utf8ToAnsi(text.toStdString());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == 0x09) {
      Write("\\tab ");
    } else if (byte <= 0x20 || byte >= 0x7F) {
      WriteHexByte(byte);
    } else if (byte == '\\' || byte == '{' || byte == '}') {
      const char escaped[2] = {'\\', c};
      Write(escaped, 2);
    } else {
      Write(&c, 1);
    }
  }
}

void RTFWriter::WriteHexByte(std::uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escaped[4] = {'\\', '\'', kHex[byte >> 4], kHex[byte & 0x0F]};
  Write(escaped, 4);
}

void RTFWriter::Write(const char* bytes, std::size_t length) {
  if (std::fwrite(bytes, 1, length, rtfFile.get()) != length) writeFailed_ = true;
}

void RTFWriter::Write(const char* text) { Write(text, std::strlen(text)); }
