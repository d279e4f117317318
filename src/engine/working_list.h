// The word list in memory, as the front of a build hands it from step to
// step: read once, its lines indexed once, then checked and cut by the
// length pass, ordered by the sort and stored by the loader without being
// read or written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/file_map.h"
#include "base/large_blocks.h"

namespace qv {

// One line of the list, without its line end. One writable byte follows
// it, which the loader makes the line's terminating zero.
struct ListLine {
  char* text;
  size_t length;
};

// The index of a list's lines, and an order of them: as large blocks.
using LineIndex = std::vector<ListLine, LargeBlockAllocator<ListLine>>;
using LineOrder = std::vector<uint32_t, LargeBlockAllocator<uint32_t>>;

enum class ListRead { Done, ReadError, OverLimit };

// A word list at least this large is mapped rather than read, where a step
// can (WorkingList::map): below it a copy costs next to nothing.
inline constexpr size_t kMappedListBytes = size_t{1} << 20;

// Frees a block of LargeBlockAllocator<char>.
struct FreeBlock {
  size_t bytes = 0;
  void operator()(char* p) const { LargeBlockAllocator<char>().deallocate(p, bytes); }
};

class WorkingList {
 public:
  // Whether each step also writes the working file it would write if the
  // list went from step to step on disk, byte for byte: in debug mode, and
  // for a step run on its own over a file.
  bool writeFiles = false;

  // Reads the stream (at most limit bytes when limit >= 0) as the list's
  // bytes, in place of any held before; the lines are not indexed yet. The
  // stream is one just opened: its descriptor is read, through the file
  // seam.
  [[nodiscard]] ListRead read(FILE* in, int64_t limit = -1);
  // Appends bytes to the list's bytes (a step that reads the list anyway
  // hands them on this way); sizeHint is the whole list's size, if known.
  void append(const char* bytes, size_t n, size_t sizeHint = 0);
  // Appends n bytes the caller then writes at the place returned, before
  // anything else touches the list: a step that makes the list in memory
  // writes it in place rather than into a block of its own to be copied.
  char* appendSpace(size_t n);
  // Drops the bytes from n on (n <= size()); the lines are not indexed yet.
  void truncate(size_t n) {
    if (borrowed_ != nullptr) reserve(size_ + 1);
    size_ = n;
    if (image_) image_[size_] = '\0';
  }
  // Takes the first size bytes of fd, a regular file, as the list's bytes
  // by mapping them (base/file_map.h), in place of any held before; false
  // when they cannot be mapped, and nothing is held then.
  [[nodiscard]] bool map(int fd, size_t size);
  // Takes size bytes that someone else holds as the list's bytes, in place
  // of any held before: a list made in memory is read where it stands
  // rather than copied. The bytes stay alive and unchanged until release()
  // and are never written (a step that would grow the list copies them
  // first); the byte after them is readable and a zero.
  void borrow(const char* bytes, size_t size);
  // True while the bytes are borrowed.
  bool borrowed() const { return borrowed_ != nullptr; }
  // True when the bytes are a mapped file's that was cut short or written
  // while it was read: what was read of them may not be the list.
  bool changedWhileRead() const { return fileMapChanged(map_); }
  // The appended bytes are the whole list.
  void markRead() { read_ = true; }
  // True once the bytes are the whole list: no step reads the file again.
  bool isRead() const { return read_; }

  char* data() {
    if (map_.bytes != nullptr) return map_.bytes;
    // The steps read through data(); none writes into the list's bytes.
    return borrowed_ != nullptr ? const_cast<char*>(borrowed_) : image_.get();
  }
  size_t size() const { return size_; }

  // The lines of the bytes, ended by LF, CR LF or a lone CR (the length
  // pass's and the sort's rule).
  void indexLines();
  // The lines of the bytes, each ended by a CR, an LF right after a CR
  // skipped (the loader's rule for a file it is given).
  void indexCrLines();

  // True once the lines are indexed: the steps then work on them.
  bool held() const { return held_; }
  void setHeld() { held_ = true; }

  // The lines in the order they were read (or made).
  LineIndex& lines() { return lines_; }
  // The order the steps go through them: order[k] is the index of the k-th
  // line; no order, their own. Set by the sort: the lines themselves never
  // move.
  void setOrder(LineOrder order);
  // Moves the lines into their order and drops it.
  void applyOrder();
  size_t lineCount() const { return lines_.size(); }
  // The k-th line in order.
  ListLine& line(size_t k) { return *slot(k); }
  const ListLine& line(size_t k) const { return *slot(k); }
  // Where the k-th line's place is kept, without reading it (for a prefetch).
  ListLine* slot(size_t k) { return lines_.data() + (order_.empty() ? k : order_[k]); }
  const ListLine* slot(size_t k) const { return lines_.data() + (order_.empty() ? k : order_[k]); }
  // A line made by a step, kept until the list is released.
  ListLine keep(std::string text);
  // The size of the working file the lines would make, with CR LF after each.
  int64_t fileSize() const;
  // Writes every line, in order, with CR LF after it; false on a write error.
  [[nodiscard]] bool writeLines(FILE* out) const;

  // Frees everything; the list is no longer held.
  void release();
  // Frees the index of the lines and their order, keeping their bytes.
  void releaseIndex();
  // Exchanges everything with other.
  void swap(WorkingList& other) noexcept;

 private:
  void reserve(size_t capacity);

  std::unique_ptr<char[], FreeBlock> image_;
  FileMap map_;                     // when the bytes are mapped, in place of image_
  const char* borrowed_ = nullptr;  // when they are borrowed, in place of image_
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool read_ = false;
  bool held_ = false;
  LineIndex lines_;
  LineOrder order_;
  std::deque<std::string> made_;  // a deque never moves a string once made
};

}  // namespace qv
