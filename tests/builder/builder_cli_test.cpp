// The builder's reports through the compiler: exit code 1 and the
// "qvmakerc error: " line, no database, and the files debug mode keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "build_fixture.h"
#include "test_support.h"

namespace {

using qvtest::banner;
namespace fs = qvtest::fs;

struct CliCase {
  const char* name;
  // These follow the three options common to all cases, and the output file is always among them.
  std::vector<std::string> options;
  int exitCode;
  std::string tail;  // end of standard output; "@CWD" (in options too) is the compiler's folder
  bool database;
};

class BuilderCliTest : public ::testing::TestWithParam<CliCase> {
 protected:
  qvtest::TempDir cwd_;
  qvtest::TempDir temp_;
};

TEST_P(BuilderCliTest, ReportAndExitCode) {
  const CliCase& c = GetParam();
  qvtest::writeFile(cwd_ / "list.tab", "pear\tgreen\r\napple\tred\r\n");
  // One byte more than the 65535 that the expected message gives as the limit, so the case tests
  // the boundary itself.
  qvtest::writeFile(cwd_ / "big.txt", std::string(65536, 'a'));
  // The folder's path is known only at run time. Options and expected output both go through this,
  // so the path given to the compiler is the same one looked for in its message.
  auto expand = [this](std::string s) {
    for (size_t at = s.find("@CWD"); at != std::string::npos; at = s.find("@CWD", at))
      s.replace(at, 4, cwd_.str());
    return s;
  };
  std::vector<std::string> args = {"--source_format=tab", "--infile=list.tab", "--id=X"};
  for (const std::string& o : c.options) args.push_back(expand(o));
  const qvtest::RunResult r = qvtest::runCompiler(args, cwd_.str(), temp_.str());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  const std::string tail = expand(c.tail);
  // Only the end of the output is compared, so progress lines before it may change freely. The
  // size is tested first because the subtraction would wrap round on output shorter than the tail.
  EXPECT_TRUE(r.out.size() >= tail.size() &&
              r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
      << r.out;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(r.out.rfind(banner(), 0), 0u);
  EXPECT_EQ(fs::exists(cwd_ / "x.pdb"), c.database);
}

INSTANTIATE_TEST_SUITE_P(
    Builder, BuilderCliTest,
    ::testing::Values(
        CliCase{"Builds", {"--outfile=x.pdb"}, 0, "Writing file...\n", true},
        CliCase{"OutputFolderMissing",
                {"--outfile=nodir/x.pdb"},
                1,
                "Writing file...\nqvmakerc error: could not create nodir/x.pdb file\n",
                false},
        CliCase{"OptionalFileTooLarge",
                {"--outfile=x.pdb", "--aboutfile=@CWD/big.txt"},
                1,
                "Writing file...\nqvmakerc error: @CWD/big.txt is 65536 bytes, more than the 65535 "
                "bytes a record can hold; shorten it\n",
                false}),
    qvtest::CaseName());

TEST(BuilderCliDebugTest, DebugKeepsRecordAndChunkFiles) {
  qvtest::TempDir cwd;
  qvtest::TempDir temp;
  qvtest::writeFile(cwd / "list.tab", "pear\tgreen\r\napple\tred\r\n");
  const qvtest::RunResult r = qvtest::runCompiler(
      {"--source_format=tab", "--infile=list.tab", "--outfile=x.pdb", "--debug"}, cwd.str(),
      temp.str());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // These files must be present, but others may be too: the loop looks up each name instead of
  // comparing the whole listing.
  const std::vector<std::string> expected = {"rec_0.bin",
                                             "rec_indT.bin",
                                             "rec_indW.bin",
                                             "rec_tab.bin",
                                             "rec_trans_000000.bin",
                                             "rec_words_000000.bin",
                                             "trans_000000_00002.bin",
                                             "words_000000_00002.bin"};
  const std::vector<std::string> files = qvtest::listFiles(temp.path());
  for (const std::string& name : expected)
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  // Two names are checked for absence separately, since the lookup above would not notice extra
  // files.
  EXPECT_EQ(std::find(files.begin(), files.end(), "1.bin"), files.end());
  EXPECT_EQ(std::find(files.begin(), files.end(), "2.bin"), files.end());
}

}  // namespace
