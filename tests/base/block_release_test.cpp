#include "base/block_release.h"

#include <gtest/gtest.h>
#include <sys/mman.h>  // mincore
#include <unistd.h>    // sysconf

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMB = size_t{1} << 20;

size_t pageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// Pages of [p, p + bytes) that are entered; -1 when part of it is not mapped.
long residentPages(void* p, size_t bytes) {
  std::vector<unsigned char> in((bytes + pageSize() - 1) / pageSize());
  if (::mincore(p, bytes, in.data()) != 0) return errno == ENOMEM ? -1 : -2;
  long n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

long pagesOf(size_t bytes) { return static_cast<long>(bytes / pageSize()); }

class BlockRelease : public ::testing::Test {
 protected:
  void SetUp() override { qv::releaseKeptBlocks(); }
  void TearDown() override {
    qv::releaseKeptBlocks();
    qv::waitForReleases();
  }
};

TEST_F(BlockRelease, AKeptBlockComesBackWithItsPagesAndText) {
  char* a = static_cast<char*>(qv::takeBlock(8 * kMB));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(residentPages(a, 8 * kMB), 0) << "a fresh block is entered page by page as written";
  std::memset(a, 'x', 8 * kMB);
  qv::giveBackBlock(a, 8 * kMB);
  char* b = static_cast<char*>(qv::takeBlock(8 * kMB));
  ASSERT_EQ(b, a);
  EXPECT_EQ(residentPages(b, 8 * kMB), pagesOf(8 * kMB));
  EXPECT_EQ(b[8 * kMB - 1], 'x');
  qv::giveBackBlock(b, 8 * kMB);

  // At the end of the build the kept blocks go back to the system.
  qv::releaseKeptBlocks();
  qv::waitForReleases();
  EXPECT_EQ(residentPages(a, 8 * kMB), -1) << "the block is still mapped";
}

// A block handed out for less than it holds is kept whole again, and one
// too small for a request is grown with its text.
TEST_F(BlockRelease, BlocksAreKeptWholeAndGrown) {
  char* a = static_cast<char*>(qv::takeBlock(12 * kMB));
  ASSERT_NE(a, nullptr);
  std::memset(a, 'y', 12 * kMB);
  qv::giveBackBlock(a, 12 * kMB);
  char* smaller = static_cast<char*>(qv::takeBlock(4 * kMB));
  ASSERT_EQ(smaller, a) << "a kept block at most four times the size asked is taken";
  qv::giveBackBlock(smaller, 4 * kMB);
  char* whole = static_cast<char*>(qv::takeBlock(12 * kMB));
  ASSERT_EQ(whole, a) << "the block was kept as less than it is";
  EXPECT_EQ(residentPages(whole, 12 * kMB), pagesOf(12 * kMB));

  char* grown = static_cast<char*>(qv::takeBlock(20 * kMB));
  ASSERT_NE(grown, nullptr);
  // whole is in use: grown is a fresh block.
  EXPECT_EQ(residentPages(grown, 20 * kMB), 0);
  std::memset(grown, 'g', 20 * kMB);
  qv::giveBackBlock(whole, 12 * kMB);
  qv::giveBackBlock(grown, 20 * kMB);
  char* larger = static_cast<char*>(qv::takeBlock(24 * kMB));
  ASSERT_NE(larger, nullptr);
  // The larger of the two kept, grown: its pages and text stay, the rest is
  // new.
  EXPECT_EQ(residentPages(larger, 24 * kMB), pagesOf(20 * kMB));
  EXPECT_EQ(larger[20 * kMB - 1], 'g');
  std::memset(larger, 'z', 24 * kMB);
  qv::giveBackBlock(larger, 24 * kMB);
  char* again = static_cast<char*>(qv::takeBlock(12 * kMB));
  ASSERT_EQ(again, a) << "the smallest kept block that fits";
  EXPECT_EQ(again[0], 'y');
  EXPECT_EQ(again[12 * kMB - 1], 'y');
  qv::giveBackBlock(again, 12 * kMB);
}

}  // namespace
