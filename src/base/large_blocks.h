// An allocator for the few blocks of a build that are as large as the word
// list (its bytes, the index of its lines, the text stores). Large blocks
// come straight from the system, each its own mapping, kept when freed for
// the build's next large block (base/block_release.h) and returned whole at
// the end of the build. They stay on ordinary pages: huge pages saved
// a few TLB misses in back-to-back builds, but a system that has handed its
// free memory back to its host sets each one up far slower than the same
// memory in small pages, which made a build run once after a pause several
// times slower. Under AddressSanitizer every block comes from the ordinary
// heap, so that the sanitizer still guards their ends.
#pragma once

#include <sys/mman.h>  // mmap

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/allocation_fault.h"
#include "base/block_release.h"

namespace qv {

#if defined(__SANITIZE_ADDRESS__)
#define QV_LARGE_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LARGE_BLOCKS_FROM_HEAP 1
#endif
#endif

template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  // Smaller blocks are not worth a mapping of their own.
  static constexpr size_t kLargeBytes = size_t{4} << 20;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    checkAllocationFault();
    if (!isLarge(n)) return std::allocator<T>().allocate(n);
    void* p = takeBlock(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  // Elements are left uninitialised where they are made without a value:
  // a store sized once is written whole by its filler, and clearing it
  // first would touch every page of it on one thread.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  // A large block is kept for the build's next one, or ended on the
  // releasing thread (base/block_release.h): the step that drops it goes on
  // at once.
  void deallocate(T* p, size_t n) {
    if (!isLarge(n)) return std::allocator<T>().deallocate(p, n);
    giveBackBlock(p, n * sizeof(T));
  }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }

 private:
  static bool isLarge(size_t n) {
#ifdef QV_LARGE_BLOCKS_FROM_HEAP
    (void)n;
    return false;
#else
    return n >= kLargeBytes / sizeof(T);
#endif
  }
};

// Bytes sized once and then written whole (unpacked data): resize leaves
// them unset, so that their pages are first touched by their writers.
using ByteBlock = std::vector<char, LargeBlockAllocator<char>>;

}  // namespace qv
