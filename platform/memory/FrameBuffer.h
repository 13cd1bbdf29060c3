#pragma once
// Storage for whole camera frames. A frame buffer is written and read from
// end to end for every frame; backed by huge pages it costs the processor far
// fewer page-table walks (on a virtual machine, where each walk is nested,
// decoding into such a buffer is about a fifth faster at 8 MP).
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace platform {

// Storage of at least LargeFrameBytes is aligned to huge pages and the
// kernel asked to back it with them before anything touches it; smaller
// storage is ordinary. Where the kernel has no huge pages the storage works
// as it is.
void* AllocateFrameStorage(std::size_t bytes);
void FreeFrameStorage(void* storage, std::size_t bytes);
constexpr std::size_t LargeFrameBytes = std::size_t{1} << 20;

template <class T>
struct FrameAllocator {
  using value_type = T;
  FrameAllocator() = default;
  template <class U>
  FrameAllocator(const FrameAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateFrameStorage(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) { FreeFrameStorage(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const FrameAllocator<U>&) const { return true; }
};

// The bytes of a frame.
using FrameBytes = std::vector<std::uint8_t, FrameAllocator<std::uint8_t>>;

// A picture on frame storage, for one that is written whole for every frame
// (the screen's picture of the live view). Not cleared; null when the
// storage cannot be had.
QImage MakeFrameImage(int width, int height, QImage::Format format);

// Makes `buffer` exactly `bytes` long, zeroing what is new; storage that has
// to grow is made anew without copying what the buffer held.
void SizeFrameBuffer(FrameBytes& buffer, std::size_t bytes);

}  // namespace platform
