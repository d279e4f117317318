// Runs a function over the indexes 0 to n - 1 on up to `threads` threads
// (the build's kept ones, engine/jobs.h), each index once, in blocks taken
// in turn; the calls for different indexes must not touch the same data.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "engine/jobs.h"

namespace qv {

template <typename Function>
void parallelFor(size_t n, unsigned threads, Function f) {
  constexpr size_t kBlock = 256;
  std::atomic<size_t> next{0};
  auto work = [&](size_t) {
    for (size_t start; (start = next.fetch_add(kBlock)) < n;)
      for (size_t i = start; i < std::min(n, start + kBlock); ++i) f(i);
  };
  const size_t useful = (n + kBlock - 1) / kBlock;
  runParts(std::min<size_t>(std::max(threads, 1u), useful), work);
}

}  // namespace qv
