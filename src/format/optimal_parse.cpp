#include "format/optimal_parse.h"

#include <algorithm>
#include <bit>  // countr_zero, endian
#include <cstring>
#include <limits>

#include "format/compressor.h"  // kCompressWindow, kCompressMaxMatch

namespace qv {

namespace {

constexpr uint32_t kLiteralBits = 9;
constexpr uint32_t kShortBits = 12;
constexpr uint32_t kLongBits = 18;
constexpr uint32_t kLengthByteBits = 26;
constexpr size_t kShortMaxDistance = 255;

// Candidates looked at per position, nearest first. Text rarely has more
// that still lengthen the match; runs and repeats reach 255 with the first.
constexpr size_t kMaxCandidates = 256;

uint32_t matchBits(size_t length, size_t distance) {
  if (length <= 5 && distance <= kShortMaxDistance) return kShortBits;
  if (length <= 9) return kLongBits;
  return kLengthByteBits;
}

size_t agreement(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
      while (a[n] == b[n]) ++n;
      return n;
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

OptimalParser::OptimalParser()
    : head3_(size_t{1} << kHashBits, 0), last2_(size_t{1} << 16, 0) {}

void OptimalParser::parse(const uint8_t* block, size_t size, std::vector<Match>& tokens) {
  tokens.clear();
  if (size == 0) return;
  // Room for this block's positions above base_; on overflow start afresh.
  if (base_ > std::numeric_limits<uint32_t>::max() - 2 * 65536) {
    std::fill(head3_.begin(), head3_.end(), 0);
    std::fill(last2_.begin(), last2_.end(), 0);
    base_ = 1;
  }
  const uint32_t base = base_;
  base_ += static_cast<uint32_t>(size);
  prev3_.resize(size);
  cost_.assign(size + 1, std::numeric_limits<uint32_t>::max());
  length_.resize(size + 1);
  distance_.resize(size + 1);

  auto hash3 = [block](size_t j) {
    const uint32_t v = static_cast<uint32_t>(block[j]) << 16 |
                       static_cast<uint32_t>(block[j + 1]) << 8 | block[j + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto pair = [block](size_t j) { return static_cast<size_t>(block[j]) << 8 | block[j + 1]; };
  auto insert = [&](size_t j) {
    const uint32_t at = base + static_cast<uint32_t>(j);
    if (j + 1 < size) last2_[pair(j)] = at;
    if (j + 2 < size) {
      uint32_t& head = head3_[hash3(j)];
      prev3_[j] = head;
      head = at;
    }
  };

  // The first byte of a block is a literal.
  cost_[1] = kLiteralBits;
  insert(0);
  for (size_t e = 1; e < size; ++e) {
    const uint32_t here = cost_[e];
    if (here + kLiteralBits < cost_[e + 1]) {
      cost_[e + 1] = here + kLiteralBits;
      length_[e + 1] = 1;
      distance_[e + 1] = 0;
    }
    const size_t maxLength = std::min(size - e, kCompressMaxMatch);
    // Lengths from `from` to `to` all have their nearest distance d.
    auto relax = [&](size_t from, size_t to, size_t d) {
      for (size_t length = from; length <= to; ++length) {
        const uint32_t c = here + matchBits(length, d);
        if (c < cost_[e + length]) {
          cost_[e + length] = c;
          length_[e + length] = static_cast<uint16_t>(length);
          distance_[e + length] = static_cast<uint16_t>(d);
        }
      }
    };
    if (maxLength >= 2) {
      // Length 2 only in the short form: the nearest pair decides.
      const uint32_t j = last2_[pair(e)];
      if (j >= base && e - (j - base) <= kShortMaxDistance) relax(2, 2, e - (j - base));
    }
    if (maxLength >= 3) {
      const uint8_t* cur = block + e;
      size_t best = 2;
      const size_t low = e > kCompressWindow ? e - kCompressWindow : 0;
      uint32_t at = head3_[hash3(e)];
      for (size_t seen = 0; at >= base && seen < kMaxCandidates; ++seen) {
        const size_t j = at - base;
        if (j < low) break;
        at = prev3_[j];
        // Only a candidate that agrees one byte further can lengthen it.
        if (block[j + best] != cur[best]) continue;
        const size_t count = agreement(block + j, cur, maxLength);
        if (count <= best) continue;
        relax(best + 1, count, e - j);
        best = count;
        if (best == maxLength) break;
      }
    }
    insert(e);
  }

  for (size_t at = size; at > 1;) {
    const size_t length = length_[at];
    tokens.push_back(Match{length, distance_[at]});
    at -= length;
  }
  tokens.push_back(Match{1, 0});
  std::reverse(tokens.begin(), tokens.end());
}

}  // namespace qv
