#include "platform/memory/FrameBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr std::size_t HugePage = std::size_t{2} << 20;
}  // namespace

void* AllocateFrameStorage(std::size_t bytes) {
  if (bytes < LargeFrameBytes) return ::operator new(bytes);
  const std::size_t size = (bytes + HugePage - 1) / HugePage * HugePage;
  if (size < bytes) throw std::bad_alloc();
  void* storage = std::aligned_alloc(HugePage, size);
  if (!storage) throw std::bad_alloc();
  // Advice only: refused, the storage is used with ordinary pages.
  madvise(storage, size, MADV_HUGEPAGE);
  return storage;
}

void FreeFrameStorage(void* storage, std::size_t bytes) {
  if (bytes < LargeFrameBytes)
    ::operator delete(storage);
  else
    std::free(storage);
}

void SizeFrameBuffer(FrameBytes& buffer, std::size_t bytes) {
  if (bytes > buffer.capacity()) {
    FrameBytes fresh(bytes);
    buffer.swap(fresh);
    return;
  }
  buffer.resize(bytes);
}

}  // namespace platform
