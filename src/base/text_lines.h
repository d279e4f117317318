// Lines of the text files the engine reads back: LF, CR LF and a lone CR each
// end a line, so that the length pass, the sort and the loader (which ends a
// line at every CR) all see the same lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

// A UTF-8 byte-order mark, which editors put at the start of a word list.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
inline constexpr size_t kUtf8BomLength = sizeof kUtf8Bom - 1;

inline bool startsWithUtf8Bom(const void* text, size_t n) {
  return n >= kUtf8BomLength && std::memcmp(text, kUtf8Bom, kUtf8BomLength) == 0;
}

struct LineSpan {
  size_t length;  // bytes before the line end
  size_t next;    // offset just past the line end (or of the end of the text)
  bool ended;     // false when the text ended before any line end
  bool crLast;    // ended by a CR that is the text's last byte: an LF may follow
};

// The first line of text[0, n).
inline LineSpan scanLine(const char* text, size_t n) {
  const void* lf = std::memchr(text, '\n', n);
  const size_t lfAt = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - text) : n;
  const void* cr = std::memchr(text, '\r', lfAt);
  if (cr != nullptr) {
    const size_t i = static_cast<size_t>(static_cast<const char*>(cr) - text);
    if (i + 1 == n) return {i, n, true, true};
    return {i, i + 1 == lfAt ? i + 2 : i + 1, true, false};
  }
  if (lf != nullptr) return {lfAt, lfAt + 1, true, false};
  return {n, n, false, false};
}

// Reads a file line by line in large blocks.
class LineReader {
 public:
  explicit LineReader(FILE* file) : file_(file), buffer_(kBlockSize) {}

  // The next line, without its line end, in line. False at the end of the
  // input (or after a read error, see failed). A last line without a line
  // end is returned like any other.
  bool next(std::string& line);

  bool failed() const { return failed_; }

  // Reads no more than limit bytes of the file: once it holds more, next
  // returns false and overLimit true.
  void setLimit(long long limit) { limit_ = limit; }
  bool overLimit() const { return overLimit_; }

 private:
  static constexpr size_t kBlockSize = 1 << 20;

  bool refill();

  FILE* file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool skipLf_ = false;  // the last line ended with the block's last byte, a CR
  bool failed_ = false;
  long long limit_ = -1;
  long long total_ = 0;
  bool overLimit_ = false;
};

inline bool LineReader::refill() {
  pos_ = 0;
  end_ = overLimit_ ? 0 : std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (end_ == 0 && std::ferror(file_)) failed_ = true;
  total_ += static_cast<long long>(end_);
  if (limit_ >= 0 && total_ > limit_) {
    overLimit_ = true;
    end_ = 0;
  }
  return end_ > 0;
}

inline bool LineReader::next(std::string& line) {
  line.clear();
  bool started = false;
  for (;;) {
    if (pos_ == end_ && !refill()) return started;
    if (skipLf_) {
      skipLf_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    started = true;
    const LineSpan span = scanLine(buffer_.data() + pos_, end_ - pos_);
    line.append(buffer_.data() + pos_, span.length);
    pos_ += span.next;
    if (span.ended) {
      skipLf_ = span.crLast;
      return true;
    }
  }
}

}  // namespace qv
