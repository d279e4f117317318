// Builds and checks of rows in memory against the compiler's build and
// check of the list the rows are saved as.
#include "pipeline/memory_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/state.h"
#include "input/list_rows.h"
#include "test_support.h"

namespace {

using qvtest::readFile;
using qvtest::TempDir;
using qvtest::writeFile;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Builds in this process and in the compiler's are compared byte for byte, so both have to take
// their time from SOURCE_DATE_EPOCH and not from the clock.
constexpr char kEpoch[] = "1700000000";

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct ListCase {
  const char* name;
  qv::ListForm form;
  qv::EditorOptions options;
  Rows rows;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

qv::EditorOptions options(const char* language, bool unicode = false, std::string id = "none",
                          std::string about = "", std::string abbreviations = "") {
  qv::EditorOptions o;
  o.language = language;
  o.unicode = unicode;
  o.id = std::move(id);
  o.description = std::move(about);
  o.abbreviations = std::move(abbreviations);
  return o;
}

// Rows at the edges of the format: a comma that CSV has to quote, a backslash followed by n rather
// than a real line break, a row empty on both sides, and a headword without a definition.
const Rows kPlain{{"one", "1"}, {"two", "a, b"}, {"three", "x\\ny"}, {"", ""}, {"four", ""}};

std::vector<ListCase> listCases() {
  // Entries past the limits on both sides: a headword of 41 bytes and a definition of 15,000 (3000
  // times five). The third row begins as the first does, so the two clash after shortening, and
  // Apple and apple differ only in case.
  Rows longRows{{"a" + repeat("b", 40), "long headword"},
                {"short", repeat("word ", 3000)},
                {"abbbbbbbbbbbbbbbbbbbbbbbbbz", "clashes once shortened"},
                {"Apple", "1"},
                {"apple", "2"}};
  // The Russian code-page rows hold one byte a letter, the Unicode rows UTF-8, where \xE9t\xE9 is
  // malformed: 0xE9 opens a three-byte sequence that t cannot continue. The French case feeds
  // valid UTF-8 to a list not set to Unicode.
  return {
      {"csv plain", qv::ListForm::Csv,
       options("English", false, "Plain", "About [me]\r\nnow", "[n] noun"), kPlain},
      {"csv quotes and escapes",
       qv::ListForm::Csv,
       options("English"),
       {{"say \"hi\"", "a \"quoted\", word"},
        {"comma,word", "line\\none\\ntwo"},
        {"semi;colon", ""},
        {"tab\tin", "x"}}},
      {"csv Russian code page",
       qv::ListForm::Csv,
       options("Russian", false, "Ru"),
       {{"\xEA\xEE\xF2", "cat"}, {"\xE0\xF0\xE1\xF3\xE7", "melon"}, {"\xC0\xE1", "b"}}},
      {"csv Unicode",
       qv::ListForm::Csv,
       options("Russian", true, "Uni", "\xD0\x96"),
       {{"\xD0\xBA\xD0\xBE\xD1\x82", "cat"},
        {"caf\xC3\xA9", "coffee"},
        {"\xE9t\xE9", "not UTF-8"}}},
      {"csv UTF-8 in a code page",
       qv::ListForm::Csv,
       options("French"),
       {{"caf\xC3\xA9", "coffee"}, {"plain", "x"}}},
      {"csv over-long entries", qv::ListForm::Csv, options("English"), longRows},
      {"tab plain", qv::ListForm::Tab, options("English", false, "Tabbed", "About"), kPlain},
      {"tab over-long and Cyrillic",
       qv::ListForm::Tab,
       options("Russian"),
       {{"\xEA\xEE\xF2" + repeat("a", 30), repeat("x ", 5000)}, {"\xC0\xE1", "b"}, {"no tab", ""}}},
  };
}

// The compiler's arguments for the saved list, as the editor's build sets
// them.
std::vector<std::string> compilerArgs(const ListCase& c, const TempDir& dir) {
  // std::to_string turns the bool into 0 or 1, so a code-page list gives --unicode=0. The file
  // names in these arguments have no folder; they resolve because the tests run the compiler in
  // files_.
  std::vector<std::string> args{"--unicode=" + std::to_string(c.options.unicode)};
  if (c.form == qv::ListForm::Csv) {
    // A CSV run gets no id, language or description as an option, so those can reach the compiler
    // only through the saved file. The comparison therefore covers how the composer writes them,
    // too.
    args.push_back("--infile=saved.csv");
    return args;
  }
  args.push_back("--infile=saved.tab");
  args.push_back("--source_format=tab");
  args.push_back("--id=" + c.options.id);
  if (!c.options.language.empty()) args.push_back("--source_language=" + c.options.language);
  if (!c.options.description.empty()) {
    writeFile(dir / "about.txt", c.options.description + std::string(1, '\0'));
    args.push_back("--aboutfile=about.txt");
  }
  return args;
}

// Puts each list through the compiler and through the in-memory calls of this process. TEMP points
// this process at work_ while the compiler is given compilerWork_, so a file left in work_ points
// to the in-memory side.
class MemoryBuildTest : public ::testing::TestWithParam<ListCase> {
 protected:
  void SetUp() override {
    ::setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may not outlive a change of the environment.
    if (const char* temp = std::getenv("TEMP")) savedTemp_ = temp;
    ::setenv("TEMP", work_.str().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SOURCE_DATE_EPOCH");
    // An empty optional means TEMP was not set at all, which has to be restored by unsetting it;
    // an empty string would be a different state.
    if (savedTemp_)
      ::setenv("TEMP", savedTemp_->c_str(), 1);
    else
      ::unsetenv("TEMP");
  }

  // The list saved, in the files folder.
  std::string save(const ListCase& c, const qv::RowTable& table) {
    const qv::MemoryList list{c.form, c.options, &table};
    const std::string name = c.form == qv::ListForm::Csv ? "saved.csv" : "saved.tab";
    writeFile(files_ / name, qv::ListComposer::compose(list));
    return name;
  }

  TempDir files_;
  TempDir work_;
  TempDir compilerWork_;
  std::optional<std::string> savedTemp_;
};

TEST_P(MemoryBuildTest, databaseInMemoryIsTheCompilersBuildOfTheSavedList) {
  const ListCase& c = GetParam();
  const qv::RowTable table(c.rows);
  save(c, table);
  std::vector<std::string> args = compilerArgs(c, files_);
  args.push_back("--outfile=qvmakerc.pdb");
  const qvtest::RunResult compiled = qvtest::runCompiler(args, files_.str(), compilerWork_.str());
  ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;

  const qv::MemoryDatabase db = qv::buildDatabaseInMemory({c.form, c.options, &table});
  ASSERT_EQ(db.error, "");
  EXPECT_FALSE(db.cancelled);
  const std::string built(db.bytes.begin(), db.bytes.end());
  EXPECT_TRUE(built == readFile(files_ / "qvmakerc.pdb"))
      << built.size() << " bytes against " << readFile(files_ / "qvmakerc.pdb").size();
  // Nothing was made in the working folder.
  EXPECT_EQ(qvtest::listFiles(work_.path()), std::vector<std::string>{});
  EXPECT_FALSE(qv::buildRunning());
}

// Rows held as the saved TAB list's bytes, which a build reads in place.
class TabTextRows final : public qv::RowSource {
 public:
  // Cuts text_ into rows by offsets. In a row of "one", a tab, "1" and CRLF, the tab is at 3 and
  // the CR at 5, so the headword is bytes 0 to 2, the definition the single byte 4, and the next
  // row starts at 7. Each row must have its tab and its CRLF. The views point into text_, so the
  // object has to stay where it was made.
  explicit TabTextRows(std::string text) : text_(std::move(text)) {
    for (size_t at = 0; at < text_.size();) {
      const size_t tab = text_.find('\t', at);
      const size_t end = text_.find("\r\n", tab);
      rows_.push_back({std::string_view(text_).substr(at, tab - at),
                       std::string_view(text_).substr(tab + 1, end - tab - 1)});
      at = end + 2;
    }
  }
  size_t rowCount() const override { return rows_.size(); }
  std::string_view headword(size_t row) const override { return rows_[row].first; }
  std::string_view definition(size_t row) const override { return rows_[row].second; }
  std::string_view tabListInPlace() const override { return text_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::pair<std::string_view, std::string_view>> rows_;
};

// The TAB lists (a CSV list is converted, never read in place).
class InPlaceBuildTest : public MemoryBuildTest {};

TEST_P(InPlaceBuildTest, tabListReadInPlaceBuildsTheSameDatabaseAndStaysAsItWas) {
  const ListCase& c = GetParam();
  const qv::RowTable table(c.rows);
  const TabTextRows held(qv::ListComposer::compose({c.form, c.options, &table}));
  const std::string before = held.text();
  save(c, table);
  std::vector<std::string> args = compilerArgs(c, files_);
  args.push_back("--outfile=qvmakerc.pdb");
  const qvtest::RunResult compiled = qvtest::runCompiler(args, files_.str(), compilerWork_.str());
  ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;

  const qv::MemoryDatabase db = qv::buildDatabaseInMemory({c.form, c.options, &held});
  ASSERT_EQ(db.error, "");
  const std::string built(db.bytes.begin(), db.bytes.end());
  EXPECT_TRUE(built == readFile(files_ / "qvmakerc.pdb"));
  // The steps read the rows' bytes and never write them.
  EXPECT_TRUE(held.text() == before);
}

// A build that reads the rows in place only goes through them: the lines
// and their rows are those of the list the composer makes.
TEST(ListComposerTest, goingThroughTheRowsKeepsTheLinesOfMakingThem) {
  // Line breaks of several sorts sit inside headwords and definitions, CR alone, LF alone, CRLF
  // and a CR at the very end, because a break kept, changed or dropped moves the line numbers of
  // the rows after it.
  const qv::RowTable table(Rows{{"one", "1"},
                                {"", "no headword"},
                                {"two", "a\rb"},
                                {"three\r\nfour", "c\nd"},
                                {"five", ""},
                                {"six", "e\r"},
                                {"seven", "7"}});
  for (const qv::ListForm form : {qv::ListForm::Tab, qv::ListForm::Csv}) {
    const qv::MemoryList list{form, options("English"), &table};
    qv::ListComposer made(list);
    std::string bytes;
    while (made.next(bytes, 4)) {
    }
    qv::ListComposer skipped(list);
    skipped.skipAll();
    for (size_t row = 0; row < table.rowCount(); ++row)
      EXPECT_EQ(skipped.lineOfRow(row), made.lineOfRow(row)) << row;
    for (uint32_t line = 1; line < 16; ++line)
      EXPECT_EQ(skipped.rowOfLine(line), made.rowOfLine(line)) << line;
  }
}

TEST_P(MemoryBuildTest, checkOfRowsIsTheCompilersCheckOfTheSavedList) {
  const ListCase& c = GetParam();
  const qv::RowTable table(c.rows);
  const std::string name = save(c, table);
  std::vector<std::string> args = compilerArgs(c, files_);
  args.push_back("--check");
  const qvtest::RunResult checked = qvtest::runCompiler(args, files_.str(), compilerWork_.str());

  const qv::RowCheck result = qv::checkRows({c.form, c.options, &table});
  ASSERT_FALSE(result.cancelled);
  ASSERT_FALSE(result.refused);
  // The report past its first line, which names the list.
  const auto body = [](const std::string& report) {
    // Drops everything up to the end of the heading line but keeps that line's break, so the rest
    // is compared from there on. A report without a heading is compared whole.
    const size_t start = report.find("Check of ");
    return start == std::string::npos ? report : report.substr(report.find('\n', start));
  };
  EXPECT_EQ(body(result.report), body(checked.out));
  EXPECT_EQ(result.passed, checked.exitCode == 0);

  // Each finding names the row of the line the report names.
  const qv::ListComposer composer(qv::MemoryList{c.form, c.options, &table});
  for (const qv::RowFinding& f : result.findings) {
    if (f.kind == qv::Finding::NoHeadword) {
      EXPECT_TRUE(table.headword(f.row).empty());
      continue;
    }
    ASSERT_GE(f.row, 0) << f.text;
    const std::string line = std::to_string(f.line);
    EXPECT_NE(checked.out.find(line), std::string::npos) << f.text;
  }
  EXPECT_EQ(qvtest::listFiles(work_.path()), std::vector<std::string>{});
}

// GoogleTest takes only letters, digits and underscores here, so "csv UTF-8 in a code page"
// becomes csv_UTF_8_in_a_code_page. The cast keeps isalnum within its range, as a negative char
// would be undefined.
std::string caseName(const ::testing::TestParamInfo<ListCase>& param) {
  std::string n = param.param.name;
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
      '_');
  return n;
}

std::vector<ListCase> tabCases() {
  std::vector<ListCase> cases = listCases();
  cases.erase(std::remove_if(cases.begin(), cases.end(),
                             [](const ListCase& c) { return c.form != qv::ListForm::Tab; }),
              cases.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lists, MemoryBuildTest, ::testing::ValuesIn(listCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Lists, InPlaceBuildTest, ::testing::ValuesIn(tabCases()), caseName);

// The rows of each finding, and what the build stores for them.
TEST(RowCheckTest, findingsNameTheirRowsAndWhatIsStored) {
  qv::RowTable table(Rows{{"plain", "x"},
                          {"", "orphan definition"},
                          {"a" + repeat("b", 30), "long"},
                          {"cut", repeat("word ", 2000)},
                          {"Same", "1"},
                          {"same", "2"}});
  const qv::RowCheck r = qv::checkRows({qv::ListForm::Csv, options("English"), &table});
  ASSERT_EQ(r.failure, "");
  const auto find = [&](qv::Finding kind) {
    return std::find_if(r.findings.begin(), r.findings.end(),
                        [kind](const qv::RowFinding& f) { return f.kind == kind; });
  };
  auto shortened = find(qv::Finding::HeadwordShortened);
  ASSERT_NE(shortened, r.findings.end());
  EXPECT_EQ(shortened->row, 2);
  ASSERT_EQ(shortened->stored.size(), 1u);
  // The 31-byte headword, one a and thirty b, is stored in 25 bytes.
  EXPECT_EQ(shortened->stored[0].size(), 25u);
  auto cut = find(qv::Finding::DefinitionCut);
  ASSERT_NE(cut, r.findings.end());
  EXPECT_EQ(cut->row, 3);
  // For this kind, detail is the number of parts: 10,000 bytes of definition are stored as two
  // entries, with one stored string for each.
  EXPECT_EQ(cut->detail, 2u);
  EXPECT_EQ(cut->stored.size(), 2u);
  auto orphan = find(qv::Finding::NoHeadword);
  ASSERT_NE(orphan, r.findings.end());
  EXPECT_EQ(orphan->row, 1);
  auto equal = find(qv::Finding::EqualHeadwords);
  ASSERT_NE(equal, r.findings.end());
  EXPECT_EQ(equal->rows, (std::vector<int64_t>{4, 5}));
  EXPECT_TRUE(r.figures.known);
  // Counted as one each for plain, the shortened headword, Same and same, and two for the cut
  // definition; the orphan row adds none.
  EXPECT_EQ(r.figures.entries, 6);  // the cut definition's two parts
}

// A set flag stops a job before its next step; a foreground use waits for
// a background job on another thread and then has the engine.
TEST(RowCheckTest, aJobYieldsToTheForeground) {
  qv::RowTable table(Rows{{"one", "1"}, {"two", "2"}});
  qv::CancelFlag cancel{true};
  EXPECT_TRUE(qv::checkRows({qv::ListForm::Csv, options("English"), &table}, &cancel).cancelled);
  EXPECT_TRUE(qv::buildDatabaseInMemory({qv::ListForm::Csv, options("English"), &table}, &cancel)
                  .cancelled);

  Rows big;
  // 200,000 rows with 100 bytes of definition each keep the worker busy long enough for the
  // foreground use to arrive. With a short list the check could end first, and cancelled would
  // stay false.
  for (int i = 0; i < 200000; ++i) big.emplace_back("w" + std::to_string(i), repeat("text ", 20));
  qv::RowTable bigTable(big);
  qv::RowCheck background;
  std::atomic<bool> began{false};
  std::thread worker([&] {
    // Made before began is raised and destroyed only after the check, so the foreground use cannot
    // get ahead of the worker and finds a background job to wait for.
    qv::BackgroundUse use;
    began = true;
    ASSERT_TRUE(use.began());
    background = qv::checkRows({qv::ListForm::Csv, options("English"), &bigTable},
                               &qv::BackgroundUse::cancelFlag());
  });
  while (!began) std::this_thread::yield();
  {
    qv::ForegroundUse foreground;
    EXPECT_FALSE(qv::buildRunning());
  }
  // The worker writes background without a lock, so it may be read only after the join.
  worker.join();
  EXPECT_TRUE(background.cancelled);
}

}  // namespace
