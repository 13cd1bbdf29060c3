/*
 * Serves frame storage from two sources split at LargeFrameBytes: operator new below,
 * huge-page-aligned aligned_alloc from there on. Nothing records which was used, so freeing
 * decides again from the byte count, which must match the allocation's.
 */
#include "platform/memory/FrameBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr std::size_t HugePage = std::size_t{2} << 20;
}  // namespace

void* AllocateFrameStorage(std::size_t bytes) {
  if (bytes < LargeFrameBytes) return ::operator new(bytes);
  // Rounds up to whole huge pages: 3,000,000 bytes become 4,194,304. A sum that wraps gives a size
  // below bytes, caught next.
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

namespace {
struct ImageStorage {
  void* storage;
  std::size_t bytes;
};
void FreeImageStorage(void* info) {
  auto* image = static_cast<ImageStorage*>(info);
  FreeFrameStorage(image->storage, image->bytes);
  delete image;
}
}  // namespace

QImage MakeFrameImage(int width, int height, QImage::Format format) {
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  if (width <= 0 || height <= 0 || depth <= 0) return QImage();
  // Lines padded to 32 bits, as QImage makes its own.
  const qsizetype line = (static_cast<qsizetype>(width) * depth + 31) / 32 * 4;
  const std::size_t bytes = static_cast<std::size_t>(line) * static_cast<std::size_t>(height);
  void* storage = nullptr;
  try {
    storage = AllocateFrameStorage(bytes);
  } catch (const std::bad_alloc&) {
    return QImage();  // as QImage's own allocation answers
  }
  // QImage runs FreeImageStorage once its last shared copy goes, which also deletes the small
  // record holding the byte count.
  return QImage(static_cast<uchar*>(storage), width, height, line, format, FreeImageStorage,
                new ImageStorage{storage, bytes});
}

void SizeFrameBuffer(FrameBytes& buffer, std::size_t bytes) {
  // Both buffers exist until the return, and a failed allocation throws with the old one intact.
  if (bytes > buffer.capacity()) {
    FrameBytes fresh(bytes);
    buffer.swap(fresh);
    return;
  }
  buffer.resize(bytes);
}

}  // namespace platform
