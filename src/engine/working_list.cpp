#include "engine/working_list.h"

#include <sys/stat.h>  // fstat

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file_env.h"
#include "base/text_lines.h"

namespace qv {

void WorkingList::reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  // Not cleared first: a buffer the size of the list would pay for that.
  std::unique_ptr<char[], FreeBlock> grown(LargeBlockAllocator<char>().allocate(capacity),
                                           FreeBlock{capacity});
  if (size_ > 0) std::memcpy(grown.get(), data(), size_);
  unmapFile(map_);
  borrowed_ = nullptr;
  image_ = std::move(grown);
  capacity_ = capacity;
}

void WorkingList::append(const char* bytes, size_t n, size_t sizeHint) {
  // One byte beyond the bytes stays free for the last line's terminator.
  if (size_ + n + 1 > capacity_)
    reserve(std::max({size_ + n + 1, sizeHint + 1, 2 * capacity_, size_t{1} << 16}));
  std::memcpy(image_.get() + size_, bytes, n);
  size_ += n;
  image_[size_] = '\0';
}

char* WorkingList::appendSpace(size_t n) {
  if (size_ + n + 1 > capacity_) reserve(std::max({size_ + n + 1, size_t{1} << 16}));
  char* at = image_.get() + size_;
  size_ += n;
  image_[size_] = '\0';
  return at;
}

ListRead WorkingList::read(FILE* in, int64_t limit) {
  // The stream is the whole list: whatever was held before goes.
  release();
  struct stat st {};
  size_t expected = 1 << 16;
  const int fd = ::fileno(in);
  bool readError = false;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    expected = std::max(expected, static_cast<size_t>(st.st_size));
  if (limit >= 0) expected = std::min(expected, static_cast<size_t>(limit) + 1);
  // One byte of room beyond the size lets the last read see the end.
  reserve(size_ + expected + 1);
  for (;;) {
    // Grown no further than the limit and one byte to see it passed.
    if (size_ + 1 >= capacity_)
      reserve(limit >= 0 ? std::min(2 * capacity_, static_cast<size_t>(limit) + 2) : 2 * capacity_);
    // Straight into the image through the file seam, as fread would read
    // a request this large: the stream, just opened, holds nothing yet.
    const ssize_t got = fileEnv().read(fd, image_.get() + size_, capacity_ - 1 - size_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readError = true;
    if (got <= 0) break;
    size_ += static_cast<size_t>(got);
    if (limit >= 0 && size_ > static_cast<size_t>(limit)) return ListRead::OverLimit;
  }
  image_[size_] = '\0';
  if (readError) return ListRead::ReadError;
  read_ = true;
  return ListRead::Done;
}

void WorkingList::borrow(const char* bytes, size_t size) {
  release();
  borrowed_ = bytes;
  size_ = size;
  // Full: an append copies the bytes into a block of the list's own.
  capacity_ = size;
}

bool WorkingList::map(int fd, size_t size) {
  release();
  if (!mapFile(fd, size, map_)) return false;
  size_ = size;
  capacity_ = size + 1;
  return true;
}

void WorkingList::indexLines() {
  lines_.clear();
  order_.clear();
  char* const text = data();
  for (size_t pos = 0; pos < size_;) {
    const LineSpan span = scanLine(text + pos, size_ - pos);
    lines_.push_back({text + pos, span.length});
    pos += span.next;
  }
  held_ = true;
}

void WorkingList::indexCrLines() {
  lines_.clear();
  order_.clear();
  char* const text = data();
  for (size_t pos = 0; pos < size_;) {
    const void* cr = std::memchr(text + pos, '\r', size_ - pos);
    const size_t n = cr != nullptr
                         ? static_cast<size_t>(static_cast<const char*>(cr) - (text + pos))
                         : size_ - pos;
    lines_.push_back({text + pos, n});
    pos += n;
    if (cr != nullptr) {
      ++pos;
      if (pos < size_ && text[pos] == '\n') ++pos;
    }
  }
  held_ = true;
}

ListLine WorkingList::keep(std::string text) {
  std::string& kept = made_.emplace_back(std::move(text));
  return {kept.data(), kept.size()};
}

int64_t WorkingList::fileSize() const {
  int64_t size = 0;
  for (const ListLine& line : lines_) size += static_cast<int64_t>(line.length) + 2;
  return size;
}

void WorkingList::setOrder(LineOrder order) {
  applyOrder();
  order_ = std::move(order);
}

void WorkingList::applyOrder() {
  if (order_.empty()) return;
  LineIndex ordered;
  ordered.reserve(lines_.size());
  for (uint32_t k : order_) ordered.push_back(lines_[k]);
  lines_.swap(ordered);
  LineOrder().swap(order_);
}

bool WorkingList::writeLines(FILE* out) const {
  std::string block;
  constexpr size_t kBlock = 1 << 20;
  block.reserve(kBlock + 64);
  for (size_t k = 0; k < lines_.size(); ++k) {
    const ListLine& line = this->line(k);
    block.append(line.text, line.length);
    block.append("\r\n", 2);
    if (block.size() >= kBlock) {
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return false;
      block.clear();
    }
  }
  return std::fwrite(block.data(), 1, block.size(), out) == block.size();
}

void WorkingList::releaseIndex() {
  LineIndex().swap(lines_);
  LineOrder().swap(order_);
}

void WorkingList::swap(WorkingList& other) noexcept {
  image_.swap(other.image_);
  std::swap(map_, other.map_);
  std::swap(borrowed_, other.borrowed_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(read_, other.read_);
  std::swap(held_, other.held_);
  lines_.swap(other.lines_);
  order_.swap(other.order_);
  made_.swap(other.made_);
}

void WorkingList::release() {
  image_.reset();
  unmapFile(map_);
  borrowed_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  read_ = false;
  held_ = false;
  LineIndex().swap(lines_);
  LineOrder().swap(order_);
  std::deque<std::string>().swap(made_);
}

}  // namespace qv
