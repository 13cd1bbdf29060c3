#pragma once
// A profile-style INI file with the semantics the system's settings rely on:
// every read and write goes to the file at once (no cache); section and key
// names compare case-insensitively; blanks around names and values are
// trimmed; a write replaces an existing value in place, adds a missing key at
// the end of its section and a missing section at the end of the file, and
// the first write creates the file. GUI thread (no lock guards the file).
#include <stdexcept>
#include <string>

namespace platform {

// Raised by a write that cannot be made; what() is "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  // fileName may be written with backslashes; it is kept in the file
  // system's form, which FileName() and the error message show.
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // The value of key in section, or def when the file, section or key is
  // missing, or when the file is present but not read: no regular file (a
  // FIFO is never waited on), larger than a megabyte, or unreadable.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;

  // Writes one value through to the file: the whole new file is written
  // beside it and renamed over it. Raises EIniFileException when the file or
  // its folder cannot be written, when the file is present but not read (as
  // ReadString), when the whole new file cannot be (no free
  // block or inode, no new file allowed in the folder), when the file is
  // marked read-only (no write permission bit at all, which also stops root),
  // or when a name or the value holds a line break or NUL: such text would
  // add lines or sections of its own to the file. After an error the file is
  // as it was, byte for byte.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // Writes a decimal integer (a leading minus for negative values).
  void WriteInteger(const std::string& section, const std::string& key, int value);

 private:
  [[noreturn]] void FailWrite() const;

  std::string fileName_;
};

}  // namespace platform
