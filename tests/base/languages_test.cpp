// --help source_language, run against the built compiler.
#include "base/languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "test_support.h"

namespace {

// Splits at each '\n' and drops it, so "a\nb\n" gives two entries and the final newline adds no
// empty third. A blank line inside the text still comes out as an empty string, which the test's
// check for empty names then catches.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(SourceLanguageList, PrintsTheBannerThenOneSortedNamePerLine) {
  qvtest::TempDir temp;
  const qvtest::RunResult run =
      qvtest::runCompiler({"--help", "source_language"}, temp.str(), temp.str());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");

  const std::string banner = qvtest::banner();
  // compare clamps the range when the output is shorter than the banner, so a truncated run fails
  // here and never reaches substr, which would throw on a start past the end.
  ASSERT_EQ(run.out.compare(0, banner.size(), banner), 0) << run.out.substr(0, 200);
  const std::string list = run.out.substr(banner.size());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back(), '\n');
  // getline splits at '\n' only, so a '\r' would stay on the end of a name.
  EXPECT_EQ(list.find('\r'), std::string::npos);

  const std::vector<std::string> names = lines(list);
  for (size_t i = 1; i < names.size(); ++i)
    EXPECT_LT(names[i - 1], names[i]) << "line " << i;  // sorted by unsigned bytes, each once
  for (const std::string& name : names) EXPECT_FALSE(name.empty());
  for (const char* language : {"English", "French", "German", "Russian"})
    EXPECT_NE(std::find(names.begin(), names.end(), language), names.end()) << language;

  // Nothing but the names: exactly what the engine lists.
  EXPECT_EQ(names, qv::sourceLanguageNames());
  // No build follows.
  EXPECT_TRUE(qvtest::listFiles(temp.path()).empty());
}

}  // namespace
