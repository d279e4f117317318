// An allocator for the few blocks of a build that are as large as the word
// list (its bytes, the index of its lines, the text stores). Large blocks
// come straight from the system, each its own mapping of exactly its size,
// returned whole when freed. They stay on ordinary pages: huge pages saved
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
    void* p =
        ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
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

  void deallocate(T* p, size_t n) {
    if (!isLarge(n)) return std::allocator<T>().deallocate(p, n);
    ::munmap(p, n * sizeof(T));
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
