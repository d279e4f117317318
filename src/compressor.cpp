// The block compressor and its decoder.
//
// Byte layout of a stream: a sequence of groups, each
//   flag word   2 bytes, least significant byte first; bits taken from bit 0
//   data bytes  0 to 25 bytes of the tokens whose flags the group holds
// Tokens, flag bits in the order taken, then their data bytes:
//   1          B0             literal B0
//   0 0 h l    B0             short match: length 2 + 2h + l, distance 256 - B0
//   0 1        B0 B1          long match: v = (B1 >> 3) << 8 | B0,
//                             distance 8192 - v, length (B1 & 7) + 2 (3 to 9)
//   0 1        B0 B1 B2       the same with B1 & 7 = 0 and length B2 (10-255)
//   0 1        01 00 00       end marker (length byte 0)
// A token's data bytes go to the group that is open after its last flag bit,
// so a token whose last bit fills a flag word has its bytes after the next
// flag word. The last group keeps its bits in the low end, higher bits 0.
//
// The choice of matches is part of the format: the longest match within the
// window, and among equally long ones the farthest. The reference finds it by
// scanning the window; the fast search finds the same match per block with a
// suffix array (see FastMatcher).
#include "compressor.h"

#include <algorithm>
#include <bit>  // bit_width, bit_ceil

namespace qv {

namespace {

constexpr size_t kGroupBytes = 25;
constexpr size_t kShortMaxDistance = 255;
constexpr size_t kShortMaxLength = 5;
constexpr size_t kLongMaxLength = 9;  // longest match without a length byte

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

// Where finished groups go. write returns false when fewer bytes were stored.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const uint8_t* bytes, size_t count) = 0;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}
  bool write(const uint8_t* bytes, size_t count) override {
    return std::fwrite(bytes, 1, count, file_) == count;
  }

 private:
  FILE* file_;
};

class BufferSink : public ByteSink {
 public:
  explicit BufferSink(std::vector<uint8_t>& out) : out_(out) {}
  bool write(const uint8_t* bytes, size_t count) override {
    out_.insert(out_.end(), bytes, bytes + count);
    return true;
  }

 private:
  std::vector<uint8_t>& out_;
};

// Gathers flag bits and data bytes into groups and writes each group in one
// piece. After a failed write nothing more is written.
class GroupWriter {
 public:
  explicit GroupWriter(ByteSink& sink) : sink_(sink) {}

  bool failed() const { return failed_; }
  int32_t written() const { return failed_ ? -1 : written_; }

  void literal(uint8_t byte) {
    putBit(1);
    putByte(byte);
  }

  void match(const Match& m) {
    if (m.distance <= kShortMaxDistance && m.length <= kShortMaxLength) {
      const unsigned code = static_cast<unsigned>(m.length - 2);
      putBit(0);
      putBit(0);
      putBit((code >> 1) & 1);
      putBit(code & 1);
      putByte(static_cast<uint8_t>(256 - m.distance));
      return;
    }
    const unsigned v = static_cast<unsigned>(kCompressWindow - m.distance);
    putBit(0);
    putBit(1);
    putByte(static_cast<uint8_t>(v & 0xFF));
    if (m.length <= kLongMaxLength) {
      putByte(static_cast<uint8_t>(((v >> 8) << 3) | (m.length - 2)));
    } else {
      putByte(static_cast<uint8_t>((v >> 8) << 3));
      putByte(static_cast<uint8_t>(m.length));
    }
  }

  void endMarker() {
    putBit(0);
    putBit(1);
    putByte(0x01);
    putByte(0x00);
    putByte(0x00);
  }

  // Writes the open group with its bits moved down to bit 0.
  void close() {
    flags_ = static_cast<uint16_t>(flags_ >> (16 - bitCount_));
    writeGroup();
  }

 private:
  void putBit(unsigned bit) {
    flags_ = static_cast<uint16_t>((flags_ >> 1) | (bit << 15));
    if (++bitCount_ == 16) writeGroup();
  }

  void putByte(uint8_t byte) { group_[2 + dataCount_++] = byte; }

  void writeGroup() {
    const size_t size = 2 + dataCount_;
    group_[0] = static_cast<uint8_t>(flags_ & 0xFF);
    group_[1] = static_cast<uint8_t>(flags_ >> 8);
    if (!failed_) {
      if (sink_.write(group_, size))
        written_ += static_cast<int32_t>(size);
      else
        failed_ = true;
    }
    flags_ = 0;
    bitCount_ = 0;
    dataCount_ = 0;
  }

  ByteSink& sink_;
  uint16_t flags_ = 0;
  unsigned bitCount_ = 0;
  size_t dataCount_ = 0;
  uint8_t group_[2 + kGroupBytes] = {};
  int32_t written_ = 0;
  bool failed_ = false;
};

// The exhaustive scan: every window position from the farthest to the
// nearest, first byte first, stopping at the first full-length match.
class ReferenceMatcher {
 public:
  void prepare(const uint8_t* block, size_t size) {
    block_ = block;
    size_ = size;
  }

  Match find(size_t e) const {
    const size_t maxLength = std::min(size_ - e, kCompressMaxMatch);
    const size_t window = std::min(e, kCompressWindow);
    const uint8_t* cur = block_ + e;
    Match best;
    for (size_t j = e - window; j < e; ++j) {
      if (block_[j] != *cur) continue;
      size_t count = 1;
      while (count < maxLength && block_[j + count] == cur[count]) ++count;
      if (count > best.length) {
        best.length = count;
        best.distance = e - j;
        if (count == maxLength) break;
      }
    }
    return best;
  }

 private:
  const uint8_t* block_ = nullptr;
  size_t size_ = 0;
};

// Suffix array of s[0, n) with values in [0, alphabet), by induced sorting
// (SA-IS) with a virtual end symbol below every value. Linear time, so runs
// of one byte cost no more than text.
void buildSuffixArray(const int32_t* s, int32_t n, int32_t alphabet, int32_t* sa) {
  if (n == 0) return;
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  std::vector<uint8_t> isS(static_cast<size_t>(n));
  isS[n - 1] = 0;  // the end symbol is smaller
  for (int32_t i = n - 2; i >= 0; --i)
    isS[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && isS[i + 1]);
  auto isLms = [&](int32_t i) { return i > 0 && isS[i] && !isS[i - 1]; };

  std::vector<int32_t> bucket(static_cast<size_t>(alphabet) + 1, 0);
  for (int32_t i = 0; i < n; ++i) ++bucket[s[i] + 1];
  for (int32_t c = 0; c < alphabet; ++c) bucket[c + 1] += bucket[c];
  std::vector<int32_t> next(static_cast<size_t>(alphabet));

  // Places the LMS suffixes (in the given order) at their bucket ends and
  // induces the L-type and then the S-type suffixes from them.
  auto induce = [&](const std::vector<int32_t>& lms) {
    std::fill(sa, sa + n, -1);
    for (int32_t c = 0; c < alphabet; ++c) next[c] = bucket[c + 1];
    for (size_t k = lms.size(); k-- > 0;) sa[--next[s[lms[k]]]] = lms[k];
    for (int32_t c = 0; c < alphabet; ++c) next[c] = bucket[c];
    sa[next[s[n - 1]]++] = n - 1;  // induced by the end symbol
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = sa[i] - 1;
      if (j >= 0 && !isS[j]) sa[next[s[j]]++] = j;
    }
    for (int32_t c = 0; c < alphabet; ++c) next[c] = bucket[c + 1];
    for (int32_t i = n - 1; i >= 0; --i) {
      const int32_t j = sa[i] - 1;
      if (j >= 0 && isS[j]) sa[--next[s[j]]] = j;
    }
  };

  std::vector<int32_t> lms;
  for (int32_t i = 1; i < n; ++i)
    if (isLms(i)) lms.push_back(i);
  induce(lms);
  if (lms.empty()) return;

  std::vector<int32_t> sorted;
  sorted.reserve(lms.size());
  for (int32_t i = 0; i < n; ++i)
    if (isLms(sa[i])) sorted.push_back(sa[i]);

  // Equal LMS substrings get equal names; the one that runs into the end
  // symbol is unique.
  auto sameSubstring = [&](int32_t a, int32_t b) {
    for (int32_t d = 0;; ++d) {
      if (a + d == n || b + d == n) return false;
      if (s[a + d] != s[b + d] || isS[a + d] != isS[b + d]) return false;
      if (d > 0 && isLms(a + d)) return true;
    }
  };
  std::vector<int32_t> name(static_cast<size_t>(n), -1);
  int32_t names = 0;
  for (size_t k = 0; k < sorted.size(); ++k) {
    if (k == 0 || !sameSubstring(sorted[k - 1], sorted[k])) ++names;
    name[sorted[k]] = names - 1;
  }
  const int32_t m = static_cast<int32_t>(lms.size());
  if (names < m) {
    std::vector<int32_t> reduced(lms.size()), reducedSa(lms.size());
    for (int32_t k = 0; k < m; ++k) reduced[k] = name[lms[k]];
    buildSuffixArray(reduced.data(), m, names, reducedSa.data());
    for (int32_t k = 0; k < m; ++k) sorted[k] = lms[reducedSa[k]];
  }
  induce(sorted);
}

// The same choice as the exhaustive scan, per block from a suffix array.
//
// The earlier positions whose text agrees with position e in at least k bytes
// form one interval of the suffix order around e's rank, and the agreement of
// two suffixes is the least LCP entry between their ranks (LCP entries are
// capped at the maximum match length, so the cap needs no more care). So:
//   L = the larger agreement with the nearest window position before and
//       after e's rank (for e <= 8192 every earlier position is in the
//       window: the nearest smaller suffix-array values, PSV and NSV);
//   D = e minus the smallest window position in the widest interval around
//       e's rank whose LCP entries are all at least L.
// Range minima come from sparse tables. Past position 8192 of a long block a
// min segment tree over ranks holds just the positions of the sliding window.
class FastMatcher {
 public:
  void prepare(const uint8_t* block, size_t size) {
    n_ = size;
    levels_ = static_cast<size_t>(std::bit_width(size));
    text_.resize(size);
    sa_.resize(size);
    rank_.resize(size);
    psv_.resize(size);
    nsv_.resize(size);
    lcpTable_.resize(levels_ * size);
    saTable_.resize(levels_ * size);

    for (size_t i = 0; i < size; ++i) text_[i] = block[i];
    buildSuffixArray(text_.data(), static_cast<int32_t>(size), 256, sa_.data());
    for (size_t r = 0; r < size; ++r) rank_[sa_[r]] = static_cast<int32_t>(r);

    // Kasai's LCP: the agreement of each suffix with the one before it.
    uint8_t* lcp = lcpTable_.data();
    size_t h = 0;
    for (size_t i = 0; i < size; ++i) {
      const size_t r = static_cast<size_t>(rank_[i]);
      if (r == 0) {
        lcp[0] = 0;
        h = 0;
        continue;
      }
      const size_t j = static_cast<size_t>(sa_[r - 1]);
      while (i + h < size && j + h < size && block[i + h] == block[j + h]) ++h;
      lcp[r] = static_cast<uint8_t>(std::min(h, kCompressMaxMatch));
      if (h > 0) --h;
    }

    uint16_t* minSa = saTable_.data();
    for (size_t r = 0; r < size; ++r) minSa[r] = static_cast<uint16_t>(sa_[r]);
    for (size_t k = 1; k < levels_; ++k) {
      const size_t half = size_t{1} << (k - 1);
      const size_t count = size + 1 - (size_t{1} << k);
      const uint8_t* lcpFrom = lcpTable_.data() + (k - 1) * size;
      uint8_t* lcpTo = lcpTable_.data() + k * size;
      const uint16_t* saFrom = saTable_.data() + (k - 1) * size;
      uint16_t* saTo = saTable_.data() + k * size;
      for (size_t i = 0; i < count; ++i) {
        lcpTo[i] = std::min(lcpFrom[i], lcpFrom[i + half]);
        saTo[i] = std::min(saFrom[i], saFrom[i + half]);
      }
    }

    std::vector<int32_t>& stack = text_;  // the text is no longer needed
    size_t depth = 0;
    for (size_t r = 0; r < size; ++r) {
      while (depth > 0 && sa_[stack[depth - 1]] > sa_[r]) nsv_[stack[--depth]] = static_cast<int32_t>(r);
      psv_[r] = depth > 0 ? stack[depth - 1] : -1;
      stack[depth++] = static_cast<int32_t>(r);
    }
    while (depth > 0) nsv_[stack[--depth]] = -1;

    windowReady_ = false;
  }

  Match find(size_t e) {
    const size_t r = static_cast<size_t>(rank_[e]);
    const bool sliding = e > kCompressWindow;
    int32_t before = psv_[r], after = nsv_[r];
    if (sliding) {
      slideWindow(e);
      before = window_.lastBefore(r);
      after = window_.firstAfter(r);
    }
    size_t length = 0;
    if (before >= 0) length = minLcp(static_cast<size_t>(before) + 1, r);
    if (after >= 0) length = std::max(length, minLcp(r + 1, static_cast<size_t>(after)));
    if (length < 2) return Match{length, 0};

    const auto atLeast = static_cast<uint8_t>(length);
    size_t low = r, high = r;
    for (size_t k = levels_; k-- > 0;) {
      const size_t step = size_t{1} << k;
      if (low >= step && lcpTable_[k * n_ + low - step + 1] >= atLeast) low -= step;
      if (high + step < n_ && lcpTable_[k * n_ + high + 1] >= atLeast) high += step;
    }
    const size_t farthest = sliding ? window_.minimum(low, high) : minPosition(low, high);
    return Match{length, e - farthest};
  }

 private:
  // Positions by rank, for the window of a position past 8192: a leaf holds
  // its position while that lies in the window, else kNone.
  class WindowTree {
   public:
    static constexpr uint16_t kNone = 0xFFFF;

    void reset(size_t size) {
      leaves_ = std::bit_ceil(std::max<size_t>(size, 1));
      node_.assign(2 * leaves_, kNone);
    }

    void set(size_t rank, uint16_t value) {
      size_t i = rank + leaves_;
      node_[i] = value;
      for (i >>= 1; i > 0; i >>= 1) node_[i] = std::min(node_[2 * i], node_[2 * i + 1]);
    }

    int32_t lastBefore(size_t rank) const {
      for (size_t i = rank + leaves_; i > 1; i >>= 1) {
        if ((i & 1) && node_[i - 1] != kNone) {
          for (--i; i < leaves_;) i = node_[2 * i + 1] != kNone ? 2 * i + 1 : 2 * i;
          return static_cast<int32_t>(i - leaves_);
        }
      }
      return -1;
    }

    int32_t firstAfter(size_t rank) const {
      for (size_t i = rank + leaves_; i > 1; i >>= 1) {
        if (!(i & 1) && node_[i + 1] != kNone) {
          for (++i; i < leaves_;) i = node_[2 * i] != kNone ? 2 * i : 2 * i + 1;
          return static_cast<int32_t>(i - leaves_);
        }
      }
      return -1;
    }

    size_t minimum(size_t low, size_t high) const {
      uint16_t best = kNone;
      for (size_t l = low + leaves_, r = high + leaves_ + 1; l < r; l >>= 1, r >>= 1) {
        if (l & 1) best = std::min(best, node_[l++]);
        if (r & 1) best = std::min(best, node_[--r]);
      }
      return best;
    }

   private:
    size_t leaves_ = 0;
    std::vector<uint16_t> node_;
  };

  void slideWindow(size_t e) {
    if (!windowReady_) {
      window_.reset(n_);
      windowFirst_ = windowEnd_ = 0;
      windowReady_ = true;
    }
    for (; windowEnd_ < e; ++windowEnd_)
      window_.set(static_cast<size_t>(rank_[windowEnd_]), static_cast<uint16_t>(windowEnd_));
    for (; windowFirst_ < e - kCompressWindow; ++windowFirst_)
      window_.set(static_cast<size_t>(rank_[windowFirst_]), WindowTree::kNone);
  }

  size_t minLcp(size_t low, size_t high) const {
    const size_t k = static_cast<size_t>(std::bit_width(high - low + 1)) - 1;
    const uint8_t* row = lcpTable_.data() + k * n_;
    return std::min(row[low], row[high + 1 - (size_t{1} << k)]);
  }

  size_t minPosition(size_t low, size_t high) const {
    const size_t k = static_cast<size_t>(std::bit_width(high - low + 1)) - 1;
    const uint16_t* row = saTable_.data() + k * n_;
    return std::min(row[low], row[high + 1 - (size_t{1} << k)]);
  }

  size_t n_ = 0;
  size_t levels_ = 0;
  std::vector<int32_t> text_;
  std::vector<int32_t> sa_;
  std::vector<int32_t> rank_;
  std::vector<int32_t> psv_;  // nearest rank before with a smaller position, or -1
  std::vector<int32_t> nsv_;  // nearest rank after with a smaller position, or -1
  std::vector<uint8_t> lcpTable_;   // level k: least LCP entry of 2^k from i
  std::vector<uint16_t> saTable_;   // level k: least position of 2^k ranks from i
  WindowTree window_;
  bool windowReady_ = false;
  size_t windowFirst_ = 0;
  size_t windowEnd_ = 0;
};

bool isCodedAsMatch(const Match& m) {
  if (m.length < 2) return false;
  if (m.distance <= kShortMaxDistance) return true;
  return m.length >= 3;
}

template <class Matcher>
void codeBlock(const uint8_t* block, size_t size, Matcher& matcher, GroupWriter& writer) {
  matcher.prepare(block, size);
  writer.literal(block[0]);
  size_t e = 1;
  while (e < size && !writer.failed()) {
    const Match m = matcher.find(e);
    if (isCodedAsMatch(m)) {
      writer.match(m);
      e += m.length;
    } else {
      writer.literal(block[e]);
      ++e;
    }
  }
}

template <class Matcher>
std::vector<uint8_t> compressMemory(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  BufferSink sink(out);
  GroupWriter writer(sink);
  Matcher matcher;
  for (size_t at = 0; at < size; at += kCompressBlock)
    codeBlock(data + at, std::min(kCompressBlock, size - at), matcher, writer);
  writer.endMarker();
  writer.close();
  return out;
}

}  // namespace

int32_t compressStream(FILE* in, FILE* out) {
  FileSink sink(out);
  GroupWriter writer(sink);
  FastMatcher matcher;
  std::vector<uint8_t> block(kCompressBlock);
  while (!writer.failed()) {
    const size_t got = std::fread(block.data(), 1, kCompressBlock, in);
    if (got == 0) break;
    codeBlock(block.data(), got, matcher, writer);
    if (std::ferror(in)) break;  // a read error ends the input
  }
  if (writer.failed()) return -1;
  writer.endMarker();
  writer.close();
  // Buffered bytes that never reach the file are a failed write too.
  if (writer.failed() || std::fflush(out) != 0) return -1;
  return writer.written();
}

int compressFile(const char* source, const char* target) {
  FILE* in = std::fopen(source, "rb");
  if (in == nullptr) return 1;
  FILE* out = std::fopen(target, "wb");
  if (out == nullptr) {
    std::fclose(in);
    return 1;
  }
  const int32_t result = compressStream(in, out);
  std::fclose(in);
  const bool closed = std::fclose(out) == 0;
  return (result < 0 || !closed) ? 1 : 0;
}

std::vector<uint8_t> compressBuffer(const uint8_t* data, size_t size) {
  return compressMemory<FastMatcher>(data, size);
}

std::vector<uint8_t> compressBufferReference(const uint8_t* data, size_t size) {
  return compressMemory<ReferenceMatcher>(data, size);
}

namespace {

// Takes flag bits and data bytes from a stream, never past its end.
class StreamReader {
 public:
  StreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t position() const { return pos_; }

  bool start() { return takeFlagWord(); }

  // The next flag bit; after the 16th bit of a flag word the next flag word
  // is taken at once, before the data bytes of the token in hand.
  bool bit(unsigned& out) {
    out = flags_ & 1;
    flags_ >>= 1;
    if (++bitsTaken_ == 16) return takeFlagWord();
    return true;
  }

  bool byte(uint8_t& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }

 private:
  bool takeFlagWord() {
    if (size_ - pos_ < 2) return false;
    flags_ = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    bitsTaken_ = 0;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint16_t flags_ = 0;
  unsigned bitsTaken_ = 0;
};

bool fail(std::string* error, const char* message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

bool decodeStream(const uint8_t* data, size_t size, std::vector<uint8_t>& output,
                  size_t* consumed, std::string* error, size_t maxOutput) {
  output.clear();
  const char* kTruncated = "the stream ends before its end marker";
  StreamReader reader(data, size);
  if (!reader.start()) return fail(error, kTruncated);
  for (;;) {
    unsigned flag = 0;
    if (!reader.bit(flag)) return fail(error, kTruncated);
    if (flag == 1) {
      uint8_t b0 = 0;
      if (!reader.byte(b0)) return fail(error, kTruncated);
      if (output.size() >= maxOutput) return fail(error, "the output exceeds its limit");
      output.push_back(b0);
      continue;
    }
    if (!reader.bit(flag)) return fail(error, kTruncated);
    size_t length = 0;
    size_t distance = 0;
    if (flag == 1) {
      uint8_t b0 = 0, b1 = 0;
      if (!reader.byte(b0) || !reader.byte(b1)) return fail(error, kTruncated);
      if ((b1 & 7) != 0) {
        length = (b1 & 7) + 2u;
      } else {
        uint8_t b2 = 0;
        if (!reader.byte(b2)) return fail(error, kTruncated);
        if (b2 == 0) break;
        length = b2;
      }
      const unsigned offset = 0xE000u | ((b1 & 0xF8u) << 5) | b0;
      distance = 0x10000u - offset;
    } else {
      unsigned h = 0, l = 0;
      if (!reader.bit(h) || !reader.bit(l)) return fail(error, kTruncated);
      uint8_t b0 = 0;
      if (!reader.byte(b0)) return fail(error, kTruncated);
      length = 2 + 2 * h + l;
      distance = 0x10000u - (0xFF00u | b0);
    }
    if (distance > output.size())
      return fail(error, "a match reaches before the start of the output");
    if (length > maxOutput - output.size()) return fail(error, "the output exceeds its limit");
    // One byte at a time: source and target may overlap.
    for (size_t i = 0; i < length; ++i) {
      const uint8_t copy = output[output.size() - distance];
      output.push_back(copy);
    }
  }
  if (consumed != nullptr) *consumed = reader.position();
  return true;
}

}  // namespace qv
