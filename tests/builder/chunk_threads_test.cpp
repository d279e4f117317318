// The chunks compressed on several threads: the same database and the same
// debug-mode files at every thread count, and a failure in a thread ending
// the compression once.
#include <gtest/gtest.h>
#include <stdlib.h>  // setenv

#include <atomic>
#include <map>
#include <new>
#include <random>

#include "build_fixture.h"
#include "builder/chunk_pool.h"
#include "engine/jobs.h"
#include "engine/settings.h"

namespace {

using qvtest::be16;
using qvtest::be32;
using qvtest::BuildFixture;
using qvtest::readFile;

struct ListCase {
  const char* name;
  std::vector<std::string> (*lines)();
};

// Definitions close to the 8000-byte limit: one chunk each.
std::vector<std::string> longEntries() {
  std::mt19937 rng(17);
  std::vector<std::string> lines;
  for (const qvtest::Entry& e : qvtest::generateEntries(150, 17)) {
    std::string d = e.definition;
    while (d.size() < 7000 + rng() % 900) d += " " + e.definition;
    lines.push_back(e.headword + "\t" + d.substr(0, 7990));
  }
  return lines;
}

// Entries of a few bytes: thousands to a chunk, many chunks to a record.
std::vector<std::string> tinyEntries() {
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) {
    const char a = static_cast<char>('a' + i % 26), b = static_cast<char>('a' + i / 26 % 26);
    lines.push_back(std::string{a, b, static_cast<char>('a' + i / 676 % 26)} + "\t" + b);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Mostly random printable bytes with some common words: streams of about
// three quarters of their chunks, near what a data record can hold.
std::vector<std::string> poorlyCompressible() {
  std::mt19937 rng(23);
  const char* words[] = {"the", "of", "and", "water", "house", "small"};
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "w%05d", i);
    std::string d;
    const size_t n = 100 + rng() % 3000;
    while (d.size() < n) {
      if (rng() % 100 < 35) {
        for (unsigned k = 3 + rng() % 6; k > 0; --k) d += static_cast<char>('!' + rng() % 59);
      } else {
        d += words[rng() % 6];
      }
      d += ' ';
    }
    lines.push_back(std::string(head) + "\t" + d);
  }
  return lines;
}

class ThreadCountTest : public BuildFixture, public ::testing::WithParamInterface<ListCase> {
 protected:
  // The database and, in debug mode, the working folder's build files by
  // name, of one build at the thread count.
  std::string buildWith(int jobs, bool debug, std::map<std::string, std::string>* files) {
    // The same date in every database, however long the builds take.
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    qv::g_settings.jobs = jobs;
    qv::g_settings.debug = debug;
    EXPECT_TRUE(build()) << (fatal().empty() ? "" : fatal()[0]);
    if (files != nullptr) {
      files->clear();
      for (const std::string& name : workFiles())
        if (name != "qvmakerc.lock") (*files)[name] = readFile(workFile(name));
    }
    return output();
  }
};

TEST_P(ThreadCountTest, SameDatabaseAndDebugFilesAtEveryThreadCount) {
  writeWordList(GetParam().lines());
  std::map<std::string, std::string> oneThread;
  const std::string database = buildWith(1, true, &oneThread);
  ASSERT_FALSE(database.empty());
  ASSERT_GT(oneThread.size(), 6u);
  for (int jobs : {1, 2, 4, 0}) {
    std::map<std::string, std::string> files;
    EXPECT_TRUE(buildWith(jobs, true, &files) == database) << "--debug --jobs=" << jobs;
    EXPECT_TRUE(files == oneThread) << "--debug --jobs=" << jobs;
    EXPECT_TRUE(buildWith(jobs, false, &files) == database) << "--jobs=" << jobs;
    // Only the two dumps are written outside debug mode.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"_filter.txt", "_tableDebug.txt"}));
  }
}

// The best level's streams depend on the chunk alone as well.
TEST_P(ThreadCountTest, SameDatabaseAtEveryThreadCountAtTheBestLevel) {
  writeWordList(GetParam().lines());
  const std::string standard = buildWith(1, false, nullptr);
  qv::g_settings.compression = 1;
  const std::string database = buildWith(1, false, nullptr);
  ASSERT_FALSE(database.empty());
  EXPECT_LE(database.size(), standard.size());
  for (int jobs : {2, 4, 0}) EXPECT_TRUE(buildWith(jobs, false, nullptr) == database) << jobs;
}

// The files of a debug build are the database's records, and every chunk
// file is the stream its descriptor locates in its data record.
TEST_P(ThreadCountTest, DebugFilesHoldTheDatabaseRecords) {
  writeWordList(GetParam().lines());
  std::map<std::string, std::string> files;
  const std::string database = buildWith(0, true, &files);
  std::vector<std::string> expected = {files["rec_0.bin"], files["rec_tab.bin"],
                                       files["rec_indW.bin"], files["rec_indT.bin"]};
  size_t chunks = 0;
  for (const char* kind : {"words", "trans"}) {
    for (const auto& [name, bytes] : files) {
      if (name.rfind(std::string("rec_") + kind + "_", 0) != 0) continue;
      expected.push_back(bytes);
      for (size_t k = 0; k < be16(bytes, 0); ++k) {
        const size_t d = 10 + 10 * k;
        char chunk[64];
        std::snprintf(chunk, sizeof chunk, "%s_%06u_%05u.bin", kind, be32(bytes, d + 4),
                      be16(bytes, d + 8));
        ASSERT_EQ(files.count(chunk), 1u) << chunk;
        std::string stream = files[chunk];
        if (stream.size() % 2 == 1) stream += '\0';
        EXPECT_EQ(bytes.substr(be16(bytes, d), be16(bytes, d + 2)), stream) << chunk;
        ++chunks;
      }
    }
  }
  EXPECT_EQ(qvtest::splitRecords(database), expected);
  size_t chunkFiles = 0;
  for (const auto& [name, bytes] : files)
    chunkFiles += name.rfind("words_", 0) == 0 || name.rfind("trans_", 0) == 0;
  EXPECT_EQ(chunkFiles, chunks);
}

INSTANTIATE_TEST_SUITE_P(Lists, ThreadCountTest,
                         ::testing::Values(ListCase{"LongEntries", longEntries},
                                           ListCase{"TinyEntries", tinyEntries},
                                           ListCase{"PoorlyCompressible", poorlyCompressible}),
                         qvtest::CaseName());

// A chunk file that cannot be made while the threads compress (debug mode):
// one report, no chunk file after it, no database, the old one kept.
TEST_F(BuildFixture, ChunkFileFailureWhileThreadsCompressIsReportedOnce) {
  writeWordList(longEntries());
  qvtest::writeFile(outputPath(), "previous");
  // A folder that is not empty stands where the 101st definition chunk goes.
  qvtest::fs::create_directories(workFile("trans_000100_00001.bin") / "inside");
  qv::g_settings.debug = 1;
  qv::g_settings.jobs = 4;
  EXPECT_FALSE(build());
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0],
            "could not create " + workFile("trans_000100_00001.bin").string() + " file\n");
  EXPECT_EQ(output(), "previous");
  EXPECT_EQ(qvtest::listFiles(out_.path()), std::vector<std::string>{"dict.pdb"});
  EXPECT_TRUE(qvtest::fs::exists(workFile("trans_000099_00001.bin")));
  EXPECT_FALSE(qvtest::fs::exists(workFile("trans_000101_00001.bin")));
  for (const std::string& name : workFiles()) EXPECT_NE(name.rfind("rec_", 0), 0u) << name;
}

// A chunk whose compression fails stops the pool: it is reported by take,
// and the threads begin no chunk once the failure is known.
TEST(CompressionPoolTest, FailureInAThreadStopsTheOthers) {
  constexpr size_t kChunks = 5000;
  constexpr size_t kFailing = 40;
  std::atomic<size_t> begun{0};
  qv::CompressionPool pool(kChunks, 4,
                           [&](size_t i, qv::ChunkCompressor&, std::vector<uint8_t>& out) {
                             ++begun;
                             if (i == kFailing) throw std::bad_alloc();
                             out.assign(1, static_cast<uint8_t>(i));
                           });
  std::vector<uint8_t> stream;
  size_t taken = 0;
  while (taken < kChunks && pool.take(taken, stream)) {
    EXPECT_EQ(stream, std::vector<uint8_t>(1, static_cast<uint8_t>(taken)));
    ++taken;
  }
  const size_t begunAtReport = begun;
  pool.stop();
  EXPECT_LE(taken, kFailing);
  EXPECT_EQ(pool.failedChunk(), kFailing);
  // Once the failure is known no chunk is begun; the three other threads
  // may each have claimed one just before.
  EXPECT_LE(begun - begunAtReport, 3u);
  EXPECT_LT(begun.load(), kChunks);
  EXPECT_FALSE(pool.take(taken, stream));
}

TEST(CompressionPoolTest, OneThreadCompressesInOrderOnTheCaller) {
  std::vector<size_t> order;
  qv::CompressionPool pool(30, 1, [&](size_t i, qv::ChunkCompressor&, std::vector<uint8_t>& out) {
    order.push_back(i);
    out.assign(i, 1);
  });
  EXPECT_EQ(pool.threadCount(), 0u);
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < 30; ++i) {
    ASSERT_TRUE(pool.take(i, stream));
    EXPECT_EQ(stream.size(), i);
  }
  std::vector<size_t> expected(30);
  for (size_t i = 0; i < 30; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(CompressionPoolTest, DefaultJobsAreTheUsableProcessorsAtMostThirtyTwo) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(qv::defaultJobs(), std::min(static_cast<unsigned>(CPU_COUNT(&set)), qv::kMaxJobs));
}

}  // namespace
