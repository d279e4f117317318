// A working folder shared with other users and other builds, run against
// the built compiler: a link planted under the name of a working file never
// makes a build write through it, and builds started together in one folder
// give the databases they give one at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "engine/settings.h"
#include "input/csv_scanner.h"
#include "reader/database_reader.h"
#include "test_support.h"

namespace {

namespace fs = qvtest::fs;
using qvtest::readFile;
using qvtest::writeFile;

// The first line of the word list carries the name and two texts of the dictionary. The cases for
// _about.txt and _abbr.txt depend on it, and the test reads all three values back from the
// database.
const std::string kHeader =
    std::string(qv::kHeaderMarker) + "-ID=[Links]-ABOUT=[about text]-ABBREVIATION=[abbr text]\r\n";
// A known content for the target, so that a write through the link shows as a difference.
const std::string kTargetText = "not the compiler's to write";

struct LinkCase {
  const char* name;
  const char* linkName;  // in the working folder
  bool targetExists;     // false: a dangling link, whose target must not appear
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// A link to an existing file shows whether a build overwrites the target. A dangling one shows
// whether a build creates it, because opening a path for creation follows such a link and makes
// the file it points to.
std::vector<LinkCase> linkCases() {
  return {
      {"HeaderRecord", "rec_0.bin", true},
      {"HeaderRecordDangling", "rec_0.bin", false},
      {"ChunkInput", "1.bin", true},
      {"ChunkInputDangling", "1.bin", false},
      {"ChunkOutput", "2.bin", true},
      {"FilterDump", "_filter.txt", true},
      {"FilterDumpDangling", "_filter.txt", false},
      {"TableDump", "_tableDebug.txt", true},
      {"AboutFromHeaderLine", "_about.txt", true},
      {"AbbreviationsFromHeaderLine", "_abbr.txt", true},
      {"PrefixTableRecord", "rec_tab.bin", true},
      {"ChunkIndexRecord", "rec_indW.bin", true},
      {"DataRecord", "rec_trans_000000.bin", true},
      {"AboutRecord", "rec_about.bin", true},
      {"ChunkFile", "words_000000_00002.bin", true},
      // The lock file is opened, never written; a link there is not followed.
      {"LockFile", "qvmakerc.lock", true},
      {"LockFileDangling", "qvmakerc.lock", false},
  };
}

class PlantedLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLink, TargetIsNeverWrittenAndTheDatabaseIsSound) {
  const LinkCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  // This folder holds nothing but the target, so its listing also shows a file made beside it.
  qvtest::TempDir outside;
  const fs::path target = outside / "target.txt";
  if (c.targetExists) writeFile(target, kTargetText);
  // The link has to be in place before the compiler starts. Creating it does not need the target
  // to exist, which is what makes the dangling cases possible.
  fs::create_symlink(target, temp / c.linkName);
  writeFile(cwd / "list.csv", kHeader + "cat,feline\r\nant,insect\r\n");

  const auto r =
      qvtest::runCompiler({"--infile=list.csv", "--outfile=x.pdb"}, cwd.str(), temp.str());
  // A link in the way is no reason to fail: the build must succeed and give a complete database.
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // symlink_status looks at the path itself and does not follow it, so even a link put there would
  // count as existing.
  if (c.targetExists)
    EXPECT_EQ(readFile(target), kTargetText);
  else
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_EQ(qvtest::listFiles(outside.path()),
            c.targetExists ? std::vector<std::string>{"target.txt"} : std::vector<std::string>{});

  qv::DatabaseReader db;
  ASSERT_TRUE(db.open((cwd / "x.pdb").string()));
  for (const auto& f : db.faults()) ADD_FAILURE() << f.text();
  EXPECT_EQ(db.container().name, "Links");
  // "about text" has 10 characters and the length of 11 takes in the zero byte that ends the
  // literal, so the record must be stored with its zero. In the same way "abbr text" has 9 and is
  // compared as 10.
  EXPECT_EQ(std::string(db.aboutRecord()), std::string("about text", 11));
  EXPECT_EQ(std::string(db.abbreviationsRecord()), std::string("abbr text", 10));
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : db.entries()) entries.emplace_back(e.headword, e.definition);
  // The list gives cat before ant; the database must hold them sorted.
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"ant", "insect"},
                                                                       {"cat", "feline"}}));
}

INSTANTIATE_TEST_SUITE_P(WorkFolder, PlantedLink, ::testing::ValuesIn(linkCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// make -j over several dictionaries: the builds share TEMP and take turns.
TEST(SharedWorkFolder, BuildsStartedTogetherGiveTheDatabasesOfBuildsOneAtATime) {
  constexpr int kBuilds = 4;
  // The databases are compared byte for byte, so the builds are all given one fixed time and a
  // clock that moves on between them cannot make a difference.
  const std::map<std::string, std::string> epoch = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  qvtest::TempDir cwd;
  std::vector<std::string> lists;
  for (int k = 0; k < kBuilds; ++k) {
    // The seeds run from 500 to 503. Each build has a list of its own, so that working files mixed
    // up between two builds would change a database.
    const unsigned seed = 500 + static_cast<unsigned>(k);
    std::printf("word list %d, seed %u\n", k, seed);
    std::string bytes;
    for (const std::string& line : qvtest::toLines(qvtest::generateEntries(6000, seed)))
      bytes += line + "\r\n";
    lists.push_back("list" + std::to_string(k) + ".tab");
    writeFile(cwd / lists.back(), bytes);
  }
  // Both rounds pass the same list and id for a given k, and only the name of the output differs:
  // build 0 writes 0alone.pdb and then 0together.pdb.
  auto args = [&](int k, const std::string& suffix) {
    return std::vector<std::string>{"--source_format=tab", "--infile=" + lists[k],
                                    "--id=D" + std::to_string(k),
                                    "--outfile=" + std::to_string(k) + suffix + ".pdb"};
  };

  qvtest::TempDir alone;
  for (int k = 0; k < kBuilds; ++k) {
    // These runs, one after the other in a folder of their own, give the databases to compare
    // with. If one fails there is nothing to compare, hence the ASSERT.
    const auto r = qvtest::runCompiler(args(k, "alone"), cwd.str(), alone.str(), epoch);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  qvtest::TempDir shared;
  std::map<std::string, std::string> env = epoch;
  // RunningProgram is given just the environment, so the shared folder is set here as TEMP.
  env["TEMP"] = shared.str();
  std::vector<std::unique_ptr<qvtest::RunningProgram>> running;
  // All the builds are started before the first wait. Waiting inside this loop would run them one
  // at a time, and they would never meet in the folder.
  for (int k = 0; k < kBuilds; ++k)
    running.push_back(std::make_unique<qvtest::RunningProgram>(QVMAKERC_PATH, args(k, "together"),
                                                               cwd.str(), env));
  for (int k = 0; k < kBuilds; ++k) {
    const auto r = running[k]->wait();
    EXPECT_EQ(r.exitCode, 0) << "build " << k << ": " << r.out << r.err;
  }

  for (int k = 0; k < kBuilds; ++k) {
    const std::string name = std::to_string(k);
    const std::string together = readFile(cwd / (name + "together.pdb"));
    // Two empty strings would compare equal below, so the content is asked for first.
    EXPECT_FALSE(together.empty()) << "build " << k;
    EXPECT_TRUE(together == readFile(cwd / (name + "alone.pdb"))) << "build " << k << " differs";
  }
}

}  // namespace

namespace {

// Where the working folder is: TEMP, else TMPDIR, else the user's own
// folder below /tmp; TEMP set but empty stays the report it was.
class WorkFolderChoice : public qvtest::EngineFixture {
 protected:
  // The value is copied because the pointer from getenv may not outlive the setenv calls in
  // choose(). The flag tells an unset TMPDIR from an empty one, so that TearDown can restore
  // either.
  void SetUp() override {
    EngineFixture::SetUp();
    const char* tmpdir = std::getenv("TMPDIR");
    hadTmpdir_ = tmpdir != nullptr;
    if (hadTmpdir_) savedTmpdir_ = tmpdir;
  }
  void TearDown() override {
    if (hadTmpdir_)
      ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    EngineFixture::TearDown();
  }
  // The working folder setDefaultSettings chooses; "" after a report.
  std::string choose(const char* temp, const char* tmpdir) {
    // A null pointer removes the variable and "" leaves it set but empty. The tests need both, as
    // the two are not treated alike.
    temp != nullptr ? ::setenv("TEMP", temp, 1) : ::unsetenv("TEMP");
    tmpdir != nullptr ? ::setenv("TMPDIR", tmpdir, 1) : ::unsetenv("TMPDIR");
    return qv::setDefaultSettings() ? qv::g_settings.workFolder : "";
  }

 private:
  bool hadTmpdir_ = false;
  std::string savedTmpdir_;
};

TEST_F(WorkFolderChoice, TempThenTmpdirThenThePrivateFolder) {
  qvtest::TempDir other;
  // Both variables are set here, so this shows that TEMP goes before TMPDIR.
  EXPECT_EQ(choose(work_.str().c_str(), other.str().c_str()), work_.str());
  EXPECT_EQ(choose(nullptr, other.str().c_str()), other.str());
  // The paths of the working files follow the chosen folder too, not only workFolder itself.
  EXPECT_EQ(std::string(qv::g_settings.aboutPath), (other / "_about.txt").string());
  // The effective user id in the name gives each user a separate folder.
  const std::string own = "/tmp/qvmakerc-" + std::to_string(::geteuid());
  EXPECT_EQ(choose(nullptr, nullptr), own);
  // An empty TMPDIR counts as unset and leads to the user's own folder, while an empty TEMP, tried
  // last, is a report even though TMPDIR is usable.
  EXPECT_EQ(choose(nullptr, ""), own);
  EXPECT_TRUE(fs::is_directory(own));
  // The whole permission set must be read, write and search for the owner, 0700, with nothing for
  // the group or others.
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  // This has to stand before the last choice, which is the one that reports.
  EXPECT_TRUE(fatal().empty());
  EXPECT_EQ(choose("", other.str().c_str()), "");
  EXPECT_EQ(fatal(), std::vector<std::string>{"Could not retrieve TEMP folder\n"});
}

}  // namespace
