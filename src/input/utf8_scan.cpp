#include "input/utf8_scan.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "base/text_encoding.h"

namespace qv {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr uint64_t kOnes = 0x0101010101010101u;

uint64_t load8(const unsigned char* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

// The high bit of each byte of x that is zero.
uint64_t zeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The first of the 8 bytes in w with its high bit set (one is).
size_t firstHighByte(uint64_t w) {
  w &= kHighBits;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<size_t>(std::countr_zero(w)) / 8;
  else
    return static_cast<size_t>(std::countl_zero(w)) / 8;
}

// The first byte at or after from (before stop) with its high bit set; stop
// when there is none. Most of a list is ASCII: 32 bytes are tested at once,
// after a first 8 for the short runs between the characters of a list
// mostly beyond ASCII.
size_t nextNonAscii(const unsigned char* text, size_t from, size_t stop) {
  size_t i = from;
  if (i + 8 <= stop) {
    const uint64_t w = load8(text + i);
    if ((w & kHighBits) != 0) return i + firstHighByte(w);
    i += 8;
  }
  for (; i + 32 <= stop; i += 32) {
    const uint64_t w =
        load8(text + i) | load8(text + i + 8) | load8(text + i + 16) | load8(text + i + 24);
    if ((w & kHighBits) != 0) break;
  }
  for (; i + 8 <= stop; i += 8) {
    const uint64_t w = load8(text + i);
    if ((w & kHighBits) != 0) return i + firstHighByte(w);
  }
  while (i < stop && text[i] < 0x80) ++i;
  return i;
}

// Where a chunk's scan ends when more follows: a lead byte in the last 3
// with fewer continuation bytes after it than it asks for waits for the
// next chunk.
size_t heldBackEnd(const unsigned char* text, size_t size) {
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    const unsigned char b = text[size - back];
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const size_t expected = b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : 2);
      return back < expected ? size - back : size;
    }
  }
  return size;
}

}  // namespace

void Utf8Scan::countLines(const unsigned char* bytes, size_t n, size_t readable) {
  if (n == 0) return;
  // CR ends a line, and so does an LF that does not follow a CR.
  uint32_t ends = 0;
  if (std::endian::native == std::endian::little && n < 64 && readable >= ((n + 7) & ~size_t{7})) {
    // The short runs between the characters of a list mostly beyond ASCII,
    // 8 bytes at a time: the high bit of each CR byte, and of each LF byte
    // that does not follow a CR, summed per byte lane.
    uint64_t crBefore = lastCr_ ? 0x80 : 0;
    uint64_t lanes = 0;
    for (size_t k = 0; k < n; k += 8) {
      uint64_t w = load8(bytes + k);
      if (n - k < 8) w &= (uint64_t{1} << (8 * (n - k))) - 1;  // zeros end no line
      const uint64_t cr = zeroBytes(w ^ (kOnes * '\r'));
      const uint64_t lf = zeroBytes(w ^ (kOnes * '\n'));
      lanes += (cr | (lf & ~((cr << 8) | crBefore))) >> 7;
      crBefore = cr >> 56;
    }
    ends = static_cast<uint32_t>((lanes * kOnes) >> 56);
  } else if (n < 64) {
    // The short runs between the characters of a list mostly beyond ASCII.
    bool cr = lastCr_;
    for (size_t k = 0; k < n; ++k) {
      ends += (bytes[k] == '\r') | ((bytes[k] == '\n') & !cr);
      cr = bytes[k] == '\r';
    }
  } else {
    // A branch-free loop the compiler vectorizes; 16-bit counts fill the
    // lanes best, and a block never holds more line ends than they count.
    ends = bytes[0] == '\r' || (bytes[0] == '\n' && !lastCr_);
    for (size_t k = 1; k < n;) {
      const size_t end = n - k > 0xFFFF ? k + 0xFFFF : n;
      uint16_t block = 0;
      for (; k < end; ++k)
        block += static_cast<uint16_t>((bytes[k] == '\r') |
                                       ((bytes[k] == '\n') & (bytes[k - 1] != '\r')));
      ends += block;
    }
  }
  line_ += ends;
  lastCr_ = bytes[n - 1] == '\r';
}

// Scans text[from, ...) until at or past stop; sequences may read up to
// size. Returns where it ended.
size_t Utf8Scan::scan(const unsigned char* text, size_t from, size_t stop, size_t size) {
  const std::string_view view(reinterpret_cast<const char*>(text), size);
  size_t i = from;
  while (i < stop) {
    // Line ends are counted only over a whole ASCII run, when its end is known.
    const size_t j = nextNonAscii(text, i, stop);
    countLines(text + i, j - i, size - i);
    i = j;
    if (i >= stop) break;
    lastCr_ = false;
    const size_t length = utf8SequenceLength(view, i);
    if (length == 0) {
      note(invalidLines_);
      ++i;
    } else {
      note(beyondAsciiLines_);
      i += length;
    }
  }
  return i;
}

void Utf8Scan::scanHoldingBack(const unsigned char* text, size_t from, size_t size, bool last) {
  size_t end = last ? size : heldBackEnd(text, size);
  if (end < from) end = from;
  scan(text, from, end, end);
  carried_ = size - end;
  std::memcpy(carry_, text + end, carried_);
}

void Utf8Scan::feed(const char* bytes, size_t n, bool last) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes);
  if (carried_ == 0) {
    scanHoldingBack(text, 0, n, last);
    return;
  }
  // The carried bytes with at most 3 of the chunk's: every sequence that
  // starts in the carry ends in them.
  unsigned char seam[6];
  const size_t taken = n < 3 ? n : 3;
  const size_t carried = carried_;
  std::memcpy(seam, carry_, carried);
  std::memcpy(seam + carried, text, taken);
  if (taken == n) {
    // A chunk this short may not finish the sequence either.
    scanHoldingBack(seam, 0, carried + taken, last);
    return;
  }
  const size_t past = scan(seam, 0, carried, carried + taken) - carried;
  scanHoldingBack(text, past, n, last);
}

}  // namespace qv
