#include "builder/chunk_pool.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace qv {

CompressionPool::CompressionPool(size_t count, unsigned threads, Work work)
    : count_(count),
      // Enough to keep every thread busy while one that holds the next chunk
      // is held up (on a busy machine for many milliseconds), little enough
      // that the streams waiting to be packed stay below 20 MB.
      lookahead_(2048),
      work_(std::move(work)),
      results_(count),
      ready_(count, 0) {
  const size_t wanted = std::min<size_t>(std::max(threads, 1u) - 1, count);
  if (wanted == 0) return;
  // Kept threads (engine/jobs.h) take no signal: the handlers that remove a
  // run's files expect the build's thread, whose blocking of signals around
  // a file's creation would not hold for another thread.
  threadCount_ = wanted;
  workers_.start(0, wanted, [this](size_t) { workerLoop(); });
}

CompressionPool::~CompressionPool() { stop(); }

void CompressionPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  roomChanged_.notify_all();
  workers_.wait();
}

bool CompressionPool::mayClaim() const { return next_ < count_ && next_ < taken_ + lookahead_; }

void CompressionPool::compressChunk(size_t i, ChunkCompressor*& compressor,
                                    std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::vector<uint8_t> out;
  bool ok = true;
  try {
    work_(i, *compressor, out);
  } catch (...) {
    ok = false;
  }
  lock.lock();
  if (ok) {
    results_[i] = std::move(out);
    ready_[i] = 1;
    // Only the caller waits for a chunk, and only for the next one.
    if (callerWaits_ && i == taken_) readyChanged_.notify_one();
    return;
  }
  if (!failed_) {
    failed_ = true;
    failedChunk_ = i;
  }
  roomChanged_.notify_all();
  readyChanged_.notify_all();
}

void CompressionPool::workerLoop() {
  std::unique_ptr<ChunkCompressor> own;
  ChunkCompressor* compressor = nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!(stopping_ || failed_ || mayClaim() || next_ >= count_)) {
      ++workersWait_;
      roomChanged_.wait(lock);
      --workersWait_;
    }
    if (stopping_ || failed_ || next_ >= count_) return;
    const size_t i = next_++;
    if (compressor == nullptr) {
      try {
        own = std::make_unique<ChunkCompressor>();
        compressor = own.get();
      } catch (...) {
        if (!failed_) {
          failed_ = true;
          failedChunk_ = i;
        }
        readyChanged_.notify_all();
        return;
      }
    }
    compressChunk(i, compressor, lock);
  }
}

bool CompressionPool::take(size_t i, std::vector<uint8_t>& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (failed_) return false;
    if (i < count_ && ready_[i]) {
      out = std::move(results_[i]);
      std::vector<uint8_t>().swap(results_[i]);
      taken_ = i + 1;
      const bool wake = workersWait_ > 0;
      lock.unlock();
      // One more chunk may be claimed: one thread is enough to claim it.
      if (wake) roomChanged_.notify_one();
      return true;
    }
    if (mayClaim()) {
      const size_t j = next_++;
      if (own_ == nullptr) {
        try {
          own_ = std::make_unique<ChunkCompressor>();
        } catch (...) {
          failed_ = true;
          failedChunk_ = j;
          return false;
        }
      }
      ChunkCompressor* compressor = own_.get();
      compressChunk(j, compressor, lock);
      continue;
    }
    callerWaits_ = true;
    readyChanged_.wait(lock);
    callerWaits_ = false;
  }
}

}  // namespace qv
