// The kept threads that the steps' parallel parts run on.
#include "engine/jobs.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every part runs once, on the caller and on other threads, over several
// rounds; the threads of one round are those of the next.
TEST(RunParts, EveryPartOnceAndTheThreadsKeptForTheNextRound) {
  std::vector<std::set<std::thread::id>> seen(3);
  for (size_t round = 0; round < seen.size(); ++round) {
    std::vector<std::atomic<int>> runs(40);
    std::mutex mutex;
    qv::runParts(runs.size(), [&](size_t k) {
      ++runs[k];
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> lock(mutex);
      seen[round].insert(std::this_thread::get_id());
    });
    for (const std::atomic<int>& n : runs) EXPECT_EQ(n.load(), 1);
    EXPECT_GT(seen[round].size(), 1u);
  }
  size_t again = 0;
  for (std::thread::id id : seen[2]) again += seen[0].count(id);
  EXPECT_GT(again, 1u) << "no thread of the first round served the last";
}

// A part's exception reaches the caller once every part has returned.
TEST(RunParts, AnExceptionOfAPartReachesTheCallerAfterAllReturned) {
  std::atomic<int> returned{0};
  EXPECT_THROW(qv::runParts(8,
                            [&](size_t k) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                              ++returned;
                              if (k == 5) throw std::runtime_error("part 5");
                            }),
               std::runtime_error);
  EXPECT_EQ(returned.load(), 8);
}

// A kept thread takes no signal but those of a fault: the guard of a mapped
// file must see its SIGBUS there.
TEST(RunParts, KeptThreadsTakeOnlyTheSignalsOfAFault) {
  std::atomic<bool> checked{false};
  const std::thread::id caller = std::this_thread::get_id();
  qv::runParts(8, [&](size_t) {
    // A part no kept thread has begun when the caller is done is the caller's.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (std::this_thread::get_id() == caller) return;
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    for (int blocked : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      EXPECT_EQ(sigismember(&mask, blocked), 1);
    for (int fault : {SIGBUS, SIGSEGV}) EXPECT_EQ(sigismember(&mask, fault), 0);
    checked = true;
  });
  EXPECT_TRUE(checked.load());
}

}  // namespace
