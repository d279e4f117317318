// The match searches of the block compressor.
//
// Every search gives, for each position of a block, the match the stream
// format fixes (see match_search.h). The exhaustive scan is the definition;
// the others find the same match faster and are checked against it.
#include "format/match_search.h"

#include <algorithm>
#include <bit>      // bit_width, bit_ceil, countr_zero, endian
#include <cstring>  // memcpy
#include <vector>

#include "format/byte_agreement.h"
#include "format/compressor.h"  // kCompressWindow, kCompressMaxMatch

namespace qv {

namespace {

// The exhaustive scan: every window position from the farthest to the
// nearest, first byte first, stopping at the first full-length match.
class ExhaustiveSearch final : public MatchSearch {
 public:
  void prepare(const uint8_t* block, size_t size) override {
    block_ = block;
    size_ = size;
  }

  Match find(size_t e) override {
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
  for (int32_t i = n - 2; i >= 0; --i) isS[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && isS[i + 1]);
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
class SuffixArraySearch final : public MatchSearch {
 public:
  void prepare(const uint8_t* block, size_t size) override {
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
      while (depth > 0 && sa_[stack[depth - 1]] > sa_[r])
        nsv_[stack[--depth]] = static_cast<int32_t>(r);
      psv_[r] = depth > 0 ? stack[depth - 1] : -1;
      stack[depth++] = static_cast<int32_t>(r);
    }
    while (depth > 0) nsv_[stack[--depth]] = -1;

    windowReady_ = false;
  }

  Match find(size_t e) override {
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
  std::vector<int32_t> psv_;       // nearest rank before with a smaller position, or -1
  std::vector<int32_t> nsv_;       // nearest rank after with a smaller position, or -1
  std::vector<uint8_t> lcpTable_;  // level k: least LCP entry of 2^k from i
  std::vector<uint16_t> saTable_;  // level k: least position of 2^k ranks from i
  WindowTree window_;
  bool windowReady_ = false;
  size_t windowFirst_ = 0;
  size_t windowEnd_ = 0;
};

// The exhaustive scan over the only candidates that can decide its result.
//
// The scan keeps the first candidate (from the farthest) of the greatest
// count. When that count is 3 or more, every candidate of that count starts
// with the same three bytes as position e, so a list of the positions of each
// three-byte string, in increasing order, holds all of them in the scan's
// order; a candidate that does not agree at the offset of the best count so
// far cannot replace it and is passed over. Otherwise the result is the
// farthest window position that starts with the same two bytes, if any. In a
// block no longer than the window and one byte (every chunk), the window
// holds the whole block before e, so that is the first occurrence of the two
// bytes in the block, kept in a table of all 65536 two-byte values; in a
// longer block it is the first one in the list of its two-byte strings.
// Positions that leave the window are dropped from the front of the lists.
class HashChainSearch final : public MatchSearch {
 public:
  void prepare(const uint8_t* block, size_t size) override {
    block_ = block;
    size_ = size;
    examined_ = 0;
    head3_.assign(k3Buckets, kNone);
    next3_.resize(size);
    firstPairs_ = size <= kCompressWindow + 1;
    if (firstPairs_) {
      // Entries left by an earlier block are never cleared: one that is not
      // overwritten here names a pair absent from this block, and find's byte
      // test rejects it.
      if (firstPair_.empty()) firstPair_.assign(size_t{1} << 16, kNone);
    } else {
      head2_.assign(k2Buckets, kNone);
      next2_.resize(size);
    }
    if (size < 2) return;
    // From the end, so that every list runs in increasing order and the
    // table ends with each pair's first position. v holds the three bytes
    // from j, one byte shifted in per step; the last pair has no triple.
    // Raw pointers, as stores through the vectors would make the compiler
    // reload their members on every step.
    uint16_t* head3 = head3_.data();
    uint16_t* next3 = next3_.data();
    uint32_t v =
        static_cast<uint32_t>(block[size - 2]) << 16 | static_cast<uint32_t>(block[size - 1]) << 8;
    if (firstPairs_) {
      uint16_t* firstPair = firstPair_.data();
      firstPair[v >> 8] = static_cast<uint16_t>(size - 2);
      for (size_t j = size - 2; j-- > 0;) {
        v = v >> 8 | static_cast<uint32_t>(block[j]) << 16;
        push(head3, next3, hash3(v), j);
        firstPair[v >> 8] = static_cast<uint16_t>(j);
      }
    } else {
      uint16_t* head2 = head2_.data();
      uint16_t* next2 = next2_.data();
      push(head2, next2, hash2(v >> 8), size - 2);
      for (size_t j = size - 2; j-- > 0;) {
        v = v >> 8 | static_cast<uint32_t>(block[j]) << 16;
        push(head3, next3, hash3(v), j);
        push(head2, next2, hash2(v >> 8), j);
      }
    }
  }

  // Candidates looked at since prepare.
  size_t examined() const { return examined_; }

  Match find(size_t e) override {
    const size_t maxLength = std::min(size_ - e, kCompressMaxMatch);
    const size_t low = e > kCompressWindow ? e - kCompressWindow : 0;
    const uint8_t* cur = block_ + e;
    if (maxLength >= 3) {
      const uint16_t* next3 = next3_.data();
      size_t best = 0, distance = 0, examined = 0;
      size_t j = first(head3_, next3_, triple(e), low);
      // Up to the first candidate with the same three bytes: a bucket also
      // holds other strings, and one eight-byte comparison rejects them.
      for (; j < e; j = next3[j]) {
        ++examined;
        const size_t count = byteAgreement(block_ + j, cur, maxLength);
        if (count >= 3) {
          best = count;
          distance = e - j;
          j = count == maxLength ? e : next3[j];
          break;
        }
      }
      for (; j < e; j = next3[j]) {
        ++examined;
        // Only a candidate that agrees up to the offset of the best count can
        // replace it; the two bytes that end there reject most of the others.
        const uint8_t* cand = block_ + j;
        uint16_t a, b;
        std::memcpy(&a, cand + best - 1, 2);
        std::memcpy(&b, cur + best - 1, 2);
        if (a != b) continue;
        const size_t count = byteAgreement(cand, cur, maxLength);
        if (count > best) {
          best = count;
          distance = e - j;
          if (count == maxLength) break;
        }
      }
      examined_ += examined;
      if (best >= 3) return Match{best, distance};
    }
    if (maxLength >= 2) {
      if (firstPairs_) {
        const size_t j = firstPair_[pairValue(e)];
        ++examined_;
        if (j < e && block_[j] == cur[0] && block_[j + 1] == cur[1]) return Match{2, e - j};
        return Match{};
      }
      for (size_t j = first(head2_, next2_, pair(e), low); j < e; j = next2_[j], ++examined_)
        if (block_[j] == cur[0] && block_[j + 1] == cur[1]) return Match{2, e - j};
    }
    return Match{};
  }

 private:
  static constexpr uint16_t kNone = 0xFFFF;  // blocks are shorter
  static constexpr unsigned k3Bits = 14;
  static constexpr unsigned k2Bits = 12;
  static constexpr size_t k3Buckets = size_t{1} << k3Bits;
  static constexpr size_t k2Buckets = size_t{1} << k2Bits;

  size_t pairValue(size_t j) const { return static_cast<size_t>(block_[j]) << 8 | block_[j + 1]; }
  // Several strings may share a bucket; the scans check the bytes.
  static size_t hash2(uint32_t v) { return (v * 2654435761u) >> (32 - k2Bits); }
  static size_t hash3(uint32_t v) { return (v * 2654435761u) >> (32 - k3Bits); }
  size_t pair(size_t j) const { return hash2(static_cast<uint32_t>(pairValue(j))); }
  size_t triple(size_t j) const {
    return hash3(static_cast<uint32_t>(block_[j]) << 16 |
                 static_cast<uint32_t>(block_[j + 1]) << 8 | block_[j + 2]);
  }

  static void push(uint16_t* head, uint16_t* next, size_t bucket, size_t j) {
    next[j] = head[bucket];
    head[bucket] = static_cast<uint16_t>(j);
  }

  // The bucket's first position at or after low (kNone reads as past e).
  static size_t first(std::vector<uint16_t>& head, const std::vector<uint16_t>& next, size_t bucket,
                      size_t low) {
    uint16_t& h = head[bucket];
    while (h != kNone && h < low) h = next[h];
    return h;
  }

  const uint8_t* block_ = nullptr;
  size_t size_ = 0;
  size_t examined_ = 0;
  std::vector<uint16_t> head3_, next3_;
  std::vector<uint16_t> head2_, next2_;
  bool firstPairs_ = false;
  std::vector<uint16_t> firstPair_;  // first position of each two-byte value
};

// Hash chains are the quickest on text and on runs, but their cost grows
// with the number of candidates, which inputs of very few distinct byte
// values make large, while the suffix array costs about the same for every
// input. A block whose chains grow costly goes on with the suffix array; both
// give the same match at every position, so the switch changes no byte.
class FastSearch final : public MatchSearch {
 public:
  void prepare(const uint8_t* block, size_t size) override {
    block_ = block;
    size_ = size;
    onSuffixArray_ = false;
    chains_.prepare(block, size);
  }

  Match find(size_t e) override {
    if (!onSuffixArray_ && chains_.examined() > kChainRate * e + kChainSlack) {
      onSuffixArray_ = true;
      suffixes_.prepare(block_, size_);
    }
    return onSuffixArray_ ? suffixes_.find(e) : chains_.find(e);
  }

 private:
  // Text looks at fewer than 3 candidates per byte, two-letter noise at 40.
  static constexpr size_t kChainRate = 16;
  static constexpr size_t kChainSlack = 8192;

  const uint8_t* block_ = nullptr;
  size_t size_ = 0;
  bool onSuffixArray_ = false;
  HashChainSearch chains_;
  SuffixArraySearch suffixes_;
};

}  // namespace

std::unique_ptr<MatchSearch> makeMatchSearch(SearchKind kind) {
  switch (kind) {
    case SearchKind::Fast: return std::make_unique<FastSearch>();
    case SearchKind::HashChains: return std::make_unique<HashChainSearch>();
    case SearchKind::SuffixArray: return std::make_unique<SuffixArraySearch>();
    case SearchKind::Exhaustive: break;
  }
  return std::make_unique<ExhaustiveSearch>();
}

}  // namespace qv
