/*
 * Mounts a size-limited tmpfs over a temporary folder and uses up its space or its inodes with
 * numbered filler files. The fill methods share one counter, from which Free() rebuilds the names
 * to delete.
 */
#include "support/SmallTmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

SmallTmpfs::SmallTmpfs(int sizeKb, int inodes) {
  const std::string options =
      "size=" + std::to_string(sizeKb) + "k,nr_inodes=" + std::to_string(inodes) + ",mode=0700";
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // The folder itself is removed by TempDir once nothing is mounted on it.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallTmpfs::FillBlocks() {
  const std::string name = file("filler-" + std::to_string(fillers_++));
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // With no inode left the filler cannot be created, and no blocks are taken.
  if (fd < 0) return;
  const std::vector<char> block(4096, 'f');
  // Byte by byte at the end, so no partial page stays free.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

void SmallTmpfs::FillInodes() {
  for (;;) {
    const std::string name = file("filler-" + std::to_string(fillers_++));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::close(fd);
  }
}

void SmallTmpfs::Free() {
  // FillInodes() also counts the name whose creation failed; unlinking that one does nothing.
  for (int i = 0; i < fillers_; ++i) ::unlink(file("filler-" + std::to_string(i)).c_str());
  fillers_ = 0;
}
