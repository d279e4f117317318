// The tokens of the smallest stream of a block: a shortest path over its
// positions.
//
// In this format every token costs a fixed number of bits, flag bits
// included: a literal 9, a short match 12 (lengths 2 to 5, distances 1 to
// 255), a long match 18 (lengths 3 to 9, any distance) and a long match with
// a length byte 26 (lengths 10 to 255). A group's flag word is exactly its
// 16 flag bits, so the stream's size follows from the tokens alone, up to
// the flag word of the last group, which is whole however few bits it holds
// (at most one byte of difference per stream). Which distance gives a length
// matters only as far as it allows the short form, so for every position and
// every length the nearest distance that gives it is the one to take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/match_search.h"  // Match

namespace qv {

class OptimalParser {
 public:
  OptimalParser();

  // The tokens of the block in order: a Match of length 1 is a literal of
  // the byte at its position, any other a match the format can code (the
  // short form where the distance and the length allow it). The first token
  // is a literal. REQUIRES: size <= 65535.
  void parse(const uint8_t* block, size_t size, std::vector<Match>& tokens);

 private:
  static constexpr unsigned kHashBits = 15;

  // Positions in the tables are counted across blocks from base_, so a
  // block needs no clearing of the tables: anything below base_ is from an
  // earlier block. 0 is no position.
  uint32_t base_ = 1;
  std::vector<uint32_t> head3_;  // newest position of each three-byte hash
  std::vector<uint32_t> last2_;  // newest position of each two-byte value
  std::vector<uint32_t> prev3_;  // the position before, in the same hash
  std::vector<uint32_t> cost_;   // bits of the cheapest path to a position
  std::vector<uint16_t> length_;
  std::vector<uint16_t> distance_;
};

}  // namespace qv
