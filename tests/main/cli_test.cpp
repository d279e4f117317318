// The compiler's command line as data: each case file of tests/cli/qvmakerc
// holds the arguments, the environment, the expected exit code, standard
// output and standard error, run against the built program with a fresh
// TEMP (tests/cli/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = qvtest::fs;
using qvtest::banner;
using qvtest::readFile;

const std::string kVersionLine = "qvmakerc version 1.3.5\n";

std::string usage() { return readFile(std::string(QV_TEST_DATA) + "/usage.txt"); }

// One case file of tests/cli/qvmakerc (see tests/cli/README.md).
struct CliCase {
  std::string name;
  std::string path;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  // Stays -1 when the file lacks a marker or an exit line, so an incomplete case does not pass for
  // a successful run.
  int exitCode = -1;
  std::string out;  // after the banner
  std::string err;
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

constexpr char kStdout[] = "--- stdout\n";
constexpr char kStderr[] = "--- stderr\n";
// Stands for the whole usage text, and only when it is all that the stdout section holds.
constexpr char kUsageLine[] = "@USAGE\n";

CliCase readCase(const fs::path& path) {
  CliCase c;
  c.name = path.stem().string();
  c.path = path.string();
  const std::string text = readFile(path);
  const size_t out = text.find(kStdout);
  // The search starts at the stdout marker, so the sections must come in that order.
  const size_t err = text.find(kStderr, out == std::string::npos ? 0 : out);
  if (out == std::string::npos || err == std::string::npos) return c;  // fails: exit -1
  std::istringstream head(text.substr(0, out));
  for (std::string line; std::getline(head, line);) {
    // The rest of the line is one argument, spaces included, and the order of the lines is the
    // order on the command line.
    if (line.rfind("arg ", 0) == 0) c.args.push_back(line.substr(4));
    if (line.rfind("env ", 0) == 0) {
      // The name ends at the first equals sign, so a value may hold more of them: "env A=b=c" sets
      // A to "b=c".
      const size_t eq = line.find('=');
      std::string value = line.substr(eq + 1);
      if (value == "@UNSET") value = qvtest::kUnset;
      c.env[line.substr(4, eq - 4)] = value;
    }
    if (line.rfind("exit ", 0) == 0) c.exitCode = std::stoi(line.substr(5));
  }
  const size_t outStart = out + std::strlen(kStdout);
  c.out = text.substr(outStart, err - outStart);
  if (c.out == kUsageLine) c.out = usage();
  // Runs to the end of the file with nothing trimmed, so a final newline is part of the expected
  // output.
  c.err = text.substr(err + std::strlen(kStderr));
  return c;
}

std::vector<CliCase> cases() {
  std::vector<CliCase> all;
  for (const auto& entry :
       fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/tests/cli/qvmakerc"))
    if (entry.path().extension() == ".case") all.push_back(readCase(entry.path()));
  // Directory iteration has no specified order; sorting by name keeps the order of the tests
  // stable.
  std::sort(all.begin(), all.end(),
            [](const CliCase& a, const CliCase& b) { return a.name < b.name; });
  return all;
}

// The case file with the output the program gave (QV_CLI_REFRESH=1).
void refresh(const CliCase& c, const qvtest::RunResult& r) {
  const std::string text = readFile(c.path);
  // Case files leave out the banner, so it is cut off here. The minimum keeps substr from throwing
  // when the output is shorter than the banner.
  const std::string printed = r.out.substr(std::min(r.out.size(), banner().size()));
  std::string head = text.substr(0, text.find(kStdout));
  const size_t exitAt = head.find("exit ");
  if (exitAt != std::string::npos) {
    const size_t end = head.find('\n', exitAt);
    // Only the exit line is rewritten; the arguments and environment in the head are kept as they
    // were.
    head.replace(exitAt, end - exitAt, "exit " + std::to_string(r.exitCode));
  }
  qvtest::writeFile(c.path,
                    head + kStdout + (printed == usage() ? kUsageLine : printed) + kStderr + r.err);
}

class CliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTest, ExitCodeAndOutput) {
  const CliCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  std::map<std::string, std::string> env;
  // "@TEMP" can be replaced only now, because the directory is made anew for each run.
  for (const auto& [k, v] : c.env) env[k] = v == "@TEMP" ? temp.str() : v;
  auto r = qvtest::runCompiler(c.args, cwd.str(), temp.str(), env);
  // The case was read before the run, so the checks below still use the old expectations: a
  // refreshing run fails where the output changed, and the next one reads the new file.
  if (std::getenv("QV_CLI_REFRESH") != nullptr) refresh(c, r);
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, banner() + c.out);
  EXPECT_EQ(r.err, c.err);
  // Nothing is made by a run that builds nothing.
  EXPECT_TRUE(qvtest::listFiles(temp.path()).empty());
  EXPECT_TRUE(qvtest::listFiles(cwd.path()).empty());
}

// The file stem becomes the test name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, CliTest, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.name; });

// With no case files CliTest would have nothing to run, and this makes that a failure.
TEST(CliCases, ThereAreCaseFiles) { EXPECT_FALSE(cases().empty()); }

TEST(CliLongValues, PathsLongerThanSixtyFourBytesAreAccepted) {
  qvtest::TempDir temp;
  // The path is 210 characters long and need not exist, since the run only prints the version.
  std::string longPath = "/" + std::string(200, 'p') + "/list.csv";
  auto r = qvtest::runCompiler({"--infile=" + longPath, "--version"}, temp.str(), temp.str());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, banner() + kVersionLine);
}

TEST(CliLongValues, PathBeyondThePlatformLimitIsRefused) {
  qvtest::TempDir temp;
  // 5000 characters exceed the 4096 of PATH_MAX on Linux. The message is expected on standard
  // output, and what follows "longer than" is left unchecked.
  std::string tooLong(5000, 'p');
  auto r = qvtest::runCompiler({"--outfile=" + tooLong}, temp.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qvmakerc error: value for the '--outfile=' option is longer than"),
            std::string::npos);
}

}  // namespace
