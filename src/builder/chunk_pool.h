// Compression of a build's chunks on several threads, handed back in order.
//
// Every chunk is compressed by itself (a fresh search per chunk), so the
// streams do not depend on which thread made them or when: a build gives the
// same bytes at any number of threads. The threads touch nothing but the
// chunk bytes they are given and their own buffers; the engine's
// process-wide state stays with the thread that runs the build, which also
// compresses while it waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/jobs.h"
#include "format/compressor.h"

namespace qv {

class CompressionPool {
 public:
  // Makes the stream of chunk i into out (replaced). May throw
  // std::bad_alloc; any exception counts as a failure of the chunk.
  using Work =
      std::function<void(size_t i, ChunkCompressor& compressor, std::vector<uint8_t>& out)>;

  // Compresses chunks 0 to count - 1 with threads - 1 threads of its own
  // besides the caller's (1: the caller alone, no thread is started).
  CompressionPool(size_t count, unsigned threads, Work work);
  ~CompressionPool();  // stop()
  CompressionPool(const CompressionPool&) = delete;
  CompressionPool& operator=(const CompressionPool&) = delete;

  // The stream of chunk i, compressing chunks on the calling thread while
  // it is not ready. False when the compression of any chunk failed; the
  // other threads then take no further chunk. REQUIRES: i grows by one from
  // 0 from call to call.
  [[nodiscard]] bool take(size_t i, std::vector<uint8_t>& out);

  // The chunk whose compression failed, when take returned false.
  size_t failedChunk() const { return failedChunk_; }

  // Ends the threads: chunks being compressed are finished, no other is
  // begun. Called before anything is reported.
  void stop();

  // Threads started besides the caller's.
  size_t threadCount() const { return threadCount_; }

 private:
  void workerLoop();
  // Compresses chunk i outside the lock and stores the result under it.
  void compressChunk(size_t i, ChunkCompressor*& compressor, std::unique_lock<std::mutex>& lock);
  bool mayClaim() const;

  const size_t count_;
  const size_t lookahead_;  // chunks compressed ahead of the one taken, at most
  Work work_;
  std::mutex mutex_;
  std::condition_variable readyChanged_;  // a chunk is ready or a failure is known
  std::condition_variable roomChanged_;   // a chunk was taken, or stop
  std::vector<std::vector<uint8_t>> results_;
  std::vector<uint8_t> ready_;
  size_t next_ = 0;           // first chunk nobody has claimed
  size_t taken_ = 0;          // chunks handed back
  bool callerWaits_ = false;  // the caller waits for chunk taken_
  size_t workersWait_ = 0;    // threads waiting for room to claim a chunk
  bool stopping_ = false;
  bool failed_ = false;
  size_t failedChunk_ = 0;
  std::unique_ptr<ChunkCompressor> own_;  // the caller's
  size_t threadCount_ = 0;
  WorkerGroup workers_;
};

}  // namespace qv
