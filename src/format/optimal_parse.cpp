#include "format/optimal_parse.h"

#include <algorithm>
#include <bit>  // countr_zero, endian
#include <cstring>
#include <limits>

#include "format/byte_agreement.h"
#include "format/compressor.h"  // kCompressWindow, kCompressMaxMatch

namespace qv {

namespace {

constexpr uint32_t kLiteralBits = 9;
constexpr uint32_t kShortBits = 12;
constexpr uint32_t kLongBits = 18;
constexpr uint32_t kLengthByteBits = 26;
constexpr size_t kShortMaxDistance = 255;

uint32_t matchBits(size_t length, size_t distance) {
  if (length <= 5 && distance <= kShortMaxDistance) return kShortBits;
  if (length <= 9) return kLongBits;
  return kLengthByteBits;
}

}  // namespace

OptimalParser::OptimalParser(Search search) {
  if (search == Search::Exhaustive) {
    tries_ = candidates_ = longCandidates_ = kCompressWindow;
    nice_ = kCompressMaxMatch + 1;
  }
  for (auto& h : head_) h.resize(size_t{1} << kHashBits);
}

void OptimalParser::parse(const uint8_t* block, size_t size, std::vector<Match>& tokens) {
  tokens.clear();
  if (size == 0) return;
  // Small tables, cleared for every block, stay in the processor's cache.
  for (auto& h : head_) std::fill(h.begin(), h.end(), kNone);
  for (auto& p : prev_) p.resize(size);
  cost_.assign(size + 1, std::numeric_limits<uint32_t>::max());
  length_.resize(size + 1);
  distance_.resize(size + 1);

  // The hash of the 2, 3, 4 or 8 bytes from j, for lists 0 to 3.
  auto hash2 = [block](size_t j) -> size_t {
    const uint32_t v = static_cast<uint32_t>(block[j]) << 8 | block[j + 1];
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto hash3 = [block](size_t j) -> size_t {
    const uint32_t v = static_cast<uint32_t>(block[j]) << 16 |
                       static_cast<uint32_t>(block[j + 1]) << 8 | block[j + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto hash4 = [block](size_t j) -> size_t {
    uint32_t v;
    std::memcpy(&v, block + j, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto hash8 = [block](size_t j) -> size_t {
    uint64_t v;
    std::memcpy(&v, block + j, 8);
    return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
  };
  // Raw pointers: stores through the vectors would make the compiler reload
  // their members at every step.
  uint16_t* heads[kLists];
  uint16_t* prevs[kLists];
  for (size_t k = 0; k < kLists; ++k) heads[k] = head_[k].data(), prevs[k] = prev_[k].data();
  uint32_t* cost = cost_.data();
  uint16_t* lengths = length_.data();
  uint16_t* distances = distance_.data();
  auto push = [&](size_t k, size_t bucket, size_t j) {
    uint16_t& head = heads[k][bucket];
    prevs[k][j] = head;
    head = static_cast<uint16_t>(j);
  };
  auto insert = [&](size_t j) {
    if (j + 8 <= size) {
      push(0, hash2(j), j);
      push(1, hash3(j), j);
      push(2, hash4(j), j);
      push(3, hash8(j), j);
      return;
    }
    if (j + 2 <= size) push(0, hash2(j), j);
    if (j + 3 <= size) push(1, hash3(j), j);
    if (j + 4 <= size) push(2, hash4(j), j);
  };

  // The first byte of a block is a literal.
  cost_[1] = kLiteralBits;
  insert(0);
  size_t coveredEnd = 0;  // end of the last nice match, and its distance
  size_t coveredDistance = 0;
  for (size_t e = 1; e < size; ++e) {
    const uint32_t here = cost[e];
    if (here + kLiteralBits < cost[e + 1]) {
      cost[e + 1] = here + kLiteralBits;
      lengths[e + 1] = 1;
      distances[e + 1] = 0;
    }
    const size_t maxLength = std::min(size - e, kCompressMaxMatch);
    // Lengths from `from` to `to` all have their nearest distance d.
    auto relax = [&](size_t from, size_t to, size_t d) {
      for (size_t length = from; length <= to; ++length) {
        const uint32_t c = here + matchBits(length, d);
        if (c < cost[e + length]) {
          cost[e + length] = c;
          lengths[e + length] = static_cast<uint16_t>(length);
          distances[e + length] = static_cast<uint16_t>(d);
        }
      }
    };
    if (e < coveredEnd) {
      const size_t rest = coveredEnd - e;
      if (rest >= 3 || (rest == 2 && coveredDistance <= kShortMaxDistance))
        relax(rest, rest, coveredDistance);
      insert(e);
      continue;
    }
    const uint8_t* cur = block + e;
    const size_t low = e > kCompressWindow ? e - kCompressWindow : 0;
    // The nearest position, at most limit back, whose first n bytes are
    // those at e; kNone when there is none among the first tries.
    auto nearest = [&](size_t k, size_t bucket, bool third, size_t limit) -> size_t {
      size_t j = heads[k][bucket];
      for (size_t seen = 0; j != kNone && seen < tries_; ++seen, j = prevs[k][j]) {
        if (j < low || e - j > limit) return kNone;
        if (block[j] == cur[0] && block[j + 1] == cur[1] && (!third || block[j + 2] == cur[2]))
          return j;
      }
      return kNone;
    };
    size_t best = 1;
    size_t bestDistance = 0;
    if (maxLength >= 2) {
      // Length 2 only in the short form.
      const size_t j = nearest(0, hash2(e), false, kShortMaxDistance);
      if (j != kNone) {
        relax(2, 2, e - j);
        best = 2;
      }
    }
    if (maxLength >= 3) {
      const size_t j = nearest(1, hash3(e), true, kCompressWindow);
      if (j != kNone) {
        bestDistance = e - j;
        const size_t count = byteAgreement(block + j, cur, maxLength);
        relax(3, count, bestDistance);
        best = count;
      }
    }
    // Longer matches farther back: each candidate of a list that agrees one
    // byte further than the best so far lengthens it.
    auto walk = [&](size_t k, size_t bucket, size_t limit) {
      size_t j = heads[k][bucket];
      for (size_t seen = 0; j != kNone && seen < limit; ++seen) {
        if (j < low) return;
        const size_t candidate = j;
        j = prevs[k][j];
        if (block[candidate + best] != cur[best]) continue;
        const size_t count = byteAgreement(block + candidate, cur, maxLength);
        if (count <= best) continue;
        relax(std::max<size_t>(best + 1, 3), count, e - candidate);
        best = count;
        bestDistance = e - candidate;
        if (best >= nice_ || best == maxLength) return;
      }
    };
    if (best >= 3 && maxLength >= 4 && best < maxLength && best < nice_)
      walk(2, hash4(e), candidates_);
    if (best >= 4 && maxLength >= 8 && best < maxLength && best < nice_)
      walk(3, hash8(e), longCandidates_);
    if (best >= nice_) {
      coveredEnd = e + best;
      coveredDistance = bestDistance;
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
