// The match searches of the block compressor.
//
// The stream format fixes the match at every position e of a block: with
// m = min(block size - e, 255) and the window the min(e, 8192) positions
// before e, the longest agreement (up to m bytes, and it may run on past e)
// between the text at a window position and the text at e, and among equally
// long ones the farthest position. The exhaustive scan of the window is the
// definition; the other searches give the same match and differ in speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

struct Match {
  size_t length = 0;    // 0 or 1: no match worth a token
  size_t distance = 0;  // set when length >= 2
};

enum class SearchKind {
  Fast,         // hash chains, or the suffix array where the chains grow costly
  HashChains,   // three-byte strings in position order
  SuffixArray,  // a suffix array with LCP and range minima per block
  Exhaustive,   // the scan of every window position
};

class MatchSearch {
 public:
  virtual ~MatchSearch() = default;
  // Takes a block of at most 65535 bytes; it must stay valid while find is
  // called for it.
  virtual void prepare(const uint8_t* block, size_t size) = 0;
  // The match at position e, 1 <= e < size. REQUIRES: e greater than at the
  // previous call since prepare.
  virtual Match find(size_t e) = 0;
};

std::unique_ptr<MatchSearch> makeMatchSearch(SearchKind kind);

}  // namespace qv
