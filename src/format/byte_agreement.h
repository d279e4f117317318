#pragma once
// How many leading bytes of two runs agree: the one comparison both match
// searches of the compressor make for every candidate.

#include <bit>  // countr_zero, endian
#include <cstddef>
#include <cstdint>
#include <cstring>  // memcpy

namespace qv {

// Number of positions n < limit with a[0..n) == b[0..n); eight bytes at a
// time where they can be read.
inline size_t byteAgreement(const uint8_t* a, const uint8_t* b, size_t limit) {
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

}  // namespace qv
