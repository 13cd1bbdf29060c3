#pragma once
// TNewFile: a file the program makes for the user (a photo, a drawing, a
// conversion, an export), written under a hidden name in the folder it goes
// to and given its name only once it is whole and on the disk, so that a
// crash or a power cut leaves the whole file under its name or nothing. The
// hidden file is locked while a writer holds it; what a writer that died left
// behind is removed by RemoveLeftoverNewFiles. Paths are UTF-8.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/types/UniqueFd.h"

namespace platform {

// Names of the hidden files start with this.
inline constexpr char NewFilePrefix[] = ".orbivue-new-";

class TNewFile {
 public:
  // Creates an empty hidden file in the folder of `target` (the file it is to
  // become, or its stem) with mode 0666 less the umask (the mode a kept file
  // has). IsOpen() is false when it cannot be made.
  explicit TNewFile(const std::string& target);
  // Removes the hidden file unless it was given a name.
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  bool IsOpen() const { return fd_.Get() >= 0; }
  // The hidden file, for writers that open files by name: they write it from
  // its start and must not replace it (keep it, truncate it, append to it).
  const std::string& Path() const { return path_; }

  // Appends the bytes. False when the file is not open or a write fails.
  bool Write(const void* bytes, std::size_t size);

  // Flushes the file to the disk and gives it `path` as its name in one step
  // when no file has that name; false (errno EEXIST) when one has, or when the
  // flush or the naming fails. Never replaces a file. Once named, a file is
  // written no more. One name per file.
  bool LinkAs(const std::string& path);
  // Flushes the file and gives it `path` as its name in one step, replacing
  // a file of that name (one the user chose to overwrite). False on failure,
  // the old file then left as it was.
  bool ReplaceAs(const std::string& path);

 private:
  friend std::string LinkUnderFreeName(const std::string&,
                                       std::initializer_list<std::pair<TNewFile*, const char*>>);
  // Takes back the name given, leaving the file under its hidden name.
  bool Unname();

  std::string path_;   // the hidden name while the file has it
  std::string name_;   // the name given, "" before
  std::string moved_;  // the hidden name the file was moved away from, if it was
  UniqueFd fd_;        // holds the lock until the object goes
};

// Gives the finished files one common free name: stem + extension for each,
// trying stem, then stem + "_1", "_2", ... until every name is free (a file
// is never replaced). Returns the stem taken, or "" when none could be given
// (the files keep their hidden names, removed by their destructors).
std::string LinkUnderFreeName(const std::string& stem,
                              std::initializer_list<std::pair<TNewFile*, const char*>> files);

// Removes the hidden files that writers which ended before naming them left
// in `folder` (a crash, a kill, a power cut); files a living writer holds are
// kept. Any thread.
void RemoveLeftoverNewFiles(const std::string& folder);

// Tests: called before each block a TNewFile writes with its byte offset; a
// false answer fails that write (as a full disk would). Null: none.
void SetNewFileWriteHook(std::function<bool(std::size_t offset)> hook);

}  // namespace platform
