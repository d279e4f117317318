// The tokens of a small stream of a block: a shortest path over its
// positions, with the matches a bounded search finds (the smallest stream,
// up to the last flag word, with the exhaustive search).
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
  // Bounded: a few candidates per position, nearest first, and a long match
  // taken as it is (what the best level uses). Exhaustive: every position
  // of the window, for tests; the smallest stream up to the last flag word.
  enum class Search { Bounded, Exhaustive };
  explicit OptimalParser(Search search = Search::Bounded);

  // The tokens of the block in order: a Match of length 1 is a literal of
  // the byte at its position, any other a match the format can code (the
  // short form where the distance and the length allow it). The first token
  // is a literal. REQUIRES: size < 65535.
  void parse(const uint8_t* block, size_t size, std::vector<Match>& tokens);

 private:
  static constexpr unsigned kHashBits = 13;
  static constexpr size_t kLists = 4;  // of two-, three-, four-, eight-byte strings
  static constexpr uint16_t kNone = 0xFFFF;

  // Positions of a list looked at for the nearest copy of two or three
  // bytes: only other strings of the same hash come before it.
  size_t tries_ = 8;
  // Candidates looked at per position for matches of four bytes and more,
  // nearest first, then from the list of the eight bytes, whose candidates
  // all agree that far: the common four-byte strings of text make long
  // lists of which few lead further. Runs and repeats reach the longest
  // match with the first candidate.
  size_t candidates_ = 8;
  size_t longCandidates_ = 16;
  // A match this long is taken as it is: the positions it covers are not
  // searched, only its rest is offered from each. Without this, a long
  // repeat would cost the square of its length.
  size_t nice_ = 64;

  // For each list: the newest position of each hash, and for each position
  // the one before it of the same hash.
  std::vector<uint16_t> head_[kLists];
  std::vector<uint16_t> prev_[kLists];
  std::vector<uint32_t> cost_;  // bits of the cheapest path to a position
  std::vector<uint16_t> length_;
  std::vector<uint16_t> distance_;
};

}  // namespace qv
