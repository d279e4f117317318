// The check of a word list taken as it stands: which lines hold bytes that
// are not UTF-8 and which hold UTF-8 beyond ASCII, read chunk by chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Lines of raw bytes, and what UTF-8 makes of them, across chunks. The
// result is that of one byte-by-byte pass over the whole list (sequences
// as utf8SequenceLength takes them; LF, CR LF and a lone CR each end a
// line), however the list is cut into chunks.
class Utf8Scan {
 public:
  // The next chunk; last: nothing follows it (a sequence it leaves open is
  // cut short).
  void feed(const char* bytes, size_t n, bool last);
  // The lines with bytes outside every UTF-8 sequence, and with UTF-8
  // characters beyond ASCII; each line once, ascending.
  const std::vector<uint32_t>& invalidLines() const { return invalidLines_; }
  const std::vector<uint32_t>& beyondAsciiLines() const { return beyondAsciiLines_; }
  // The number of the line the next byte would be on.
  uint32_t lineNumber() const { return line_; }

 private:
  // The start of a sequence that may go on in the next chunk: a lead and
  // fewer continuation bytes than it asks for, at most 3 bytes.
  unsigned char carry_[3] = {};
  size_t carried_ = 0;
  uint32_t line_ = 1;
  bool lastCr_ = false;
  std::vector<uint32_t> invalidLines_;
  std::vector<uint32_t> beyondAsciiLines_;

  size_t scan(const unsigned char* text, size_t from, size_t stop, size_t size);
  void scanHoldingBack(const unsigned char* text, size_t from, size_t size, bool last);
  // Counts the line ends of n ASCII bytes; readable: how many bytes from
  // there may be read.
  void countLines(const unsigned char* bytes, size_t n, size_t readable);
  void note(std::vector<uint32_t>& lines) const {
    if (lines.empty() || lines.back() != line_) lines.push_back(line_);
  }
};

}  // namespace qv
