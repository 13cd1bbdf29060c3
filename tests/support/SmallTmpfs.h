#pragma once
// A small tmpfs of its own for one test, so the test can fill it up, of
// blocks or of inodes, without touching any other file system. Mounting needs
// the right to mount (root); Mounted() is false where it is not allowed.
// Unmounted (lazily) afterwards.
#include <string>

#include "support/TempDir.h"

class SmallTmpfs {
 public:
  SmallTmpfs(int sizeKb, int inodes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Takes every free block with one filler file.
  void FillBlocks();
  // Takes every free inode with empty files.
  void FillInodes();
  // Gives back what the fillers took.
  void Free();

 private:
  TempDir dir_;
  bool mounted_ = false;
  int fillers_ = 0;
};
