#pragma once
// Reading a small file whole (a settings file, a registry hive) without ever
// blocking on what only looks like one: a FIFO, a device or a file that is far
// too large. Any thread.
#include <cstddef>
#include <string>

namespace platform {

enum class SmallFileRead {
  Read,     // *text holds the whole file
  Missing,  // no file of that name (nor its folder)
  Refused,  // present but not read: no regular file (a FIFO, a device, a
            // folder), larger than the limit, no permission or a read error
};

// Reads the regular file at path, of at most maxBytes, into *text (cleared
// first). The file is opened without blocking and looked at before anything
// is read, so a FIFO without a writer or a terminal returns Refused at once.
SmallFileRead ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string* text);

}  // namespace platform
