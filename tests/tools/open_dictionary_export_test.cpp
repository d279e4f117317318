// Databases exported as StarDict and dictd dictionaries: the files' layout,
// and every headword looked up by the formats' own programs (sdcv, dictd
// with the dict client), which skip with a message where they are missing.
#include "reader/open_dictionary_export.h"

#include <arpa/inet.h>  // inet_pton
#include <gtest/gtest.h>
#include <netinet/in.h>  // sockaddr_in
#include <sys/socket.h>  // socket, bind, connect
#include <sys/stat.h>    // chmod
#include <unistd.h>      // close

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_env.h"
#include "reader/open_dictionary_files.h"
#include "test_support.h"
#include "tiny_database.h"

namespace {

using qvtest::readFile;
using qvtest::writeFile;

qvtest::RunResult qvdump(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}) {
  return qvtest::runProgram(QVDUMP_PATH, args, "", env);
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// ---- the files' layout ----------------------------------------------------------

TEST(OpenDictionaryFormatTest, Base64KeysAndStarDictOrder) {
  const std::pair<uint32_t, const char*> numbers[] = {{0, "A"},
                                                      {1, "B"},
                                                      {63, "/"},
                                                      {64, "BA"},
                                                      {4095, "//"},
                                                      {4096, "BAA"},
                                                      {0xFFFFFFFFu, "D/////"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(qv::dictdBase64(value), text) << value;

  // dictd folds a query to lower case and its white space to blanks; the
  // index holds the same keys.
  const std::pair<const char*, const char*> keys[] = {
      {"Cat", "cat"},
      {"AT&T", "at&t"},
      {"ice\tcream", "ice cream"},
      {"\xC3\x89LAN", "\xC3\xA9lan"},                                            // ÉLAN
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0"},  // Ёлка
  };
  for (const auto& [headword, key] : keys) EXPECT_EQ(qv::dictdKey(headword), key) << headword;

  // ASCII letters folded first, then byte for byte.
  const std::vector<std::string> sorted = {"Apple", "apple", "b",           "Cat",     "cat",
                                           "cats",  "z",     "\xC3\xA9lan", "\xD1\x91"};
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_LT(qv::stardictCompare(sorted[i], sorted[i + 1]), 0) << sorted[i];
    EXPECT_GT(qv::stardictCompare(sorted[i + 1], sorted[i]), 0) << sorted[i];
  }
  EXPECT_EQ(qv::stardictCompare("cat", "cat"), 0);
}

qv::OpenDictionary smallDictionary() {
  qv::OpenDictionary d;
  d.title = "Small";
  d.description = "Line one\nline two\n";
  d.entries = {{"dog", "canine", 0},  {"cat", "feline\nanimal", 1}, {"", "no headword", 2},
               {"Cat", "capital", 3}, {"cat", "second", 4},         {"00-database-url", "x", 5}};
  return d;
}

TEST(OpenDictionaryFormatTest, StarDictFilesJoinAHeadwordsEntriesIntoOneArticle) {
  std::vector<std::string> skipped;
  const qv::StardictFiles f = qv::stardictFiles(smallDictionary(), &skipped);
  EXPECT_EQ(f.ifo,
            "StarDict's dict ifo file\nversion=2.4.2\nwordcount=4\nidxfilesize=60\n"
            "bookname=Small\ndescription=Line one<br>line two\nsametypesequence=m\n");
  const std::string article = "feline\nanimal\n\nsecond";
  EXPECT_EQ(f.dict, "x" + std::string("capital") + article + "canine");
  EXPECT_EQ(f.idx, std::string("00-database-url\0", 16) + be32(0) + be32(1) +
                       std::string("Cat\0", 4) + be32(1) + be32(7) + std::string("cat\0", 4) +
                       be32(8) + be32(static_cast<uint32_t>(article.size())) +
                       std::string("dog\0", 4) + be32(8 + static_cast<uint32_t>(article.size())) +
                       be32(6));
  EXPECT_EQ(f.words, 4u);
  EXPECT_EQ(f.joined, 1u);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0], "entry '': an empty headword, which StarDict cannot hold");
  // The programs list a dictionary by its title: one without gets a name.
  qv::OpenDictionary untitled = smallDictionary();
  untitled.title = " ";
  EXPECT_NE(qv::stardictFiles(untitled, nullptr).ifo.find("\nbookname=Dictionary\n"),
            std::string::npos);
  EXPECT_NE(qv::dictdFiles(untitled, nullptr).dict.find("00-database-short\n     Dictionary\n"),
            std::string::npos);
}

TEST(OpenDictionaryFormatTest, DictdIndexSortedByKeyWithTheHeadwordBeside) {
  std::vector<std::string> skipped;
  const qv::DictdFiles f = qv::dictdFiles(smallDictionary(), &skipped);
  EXPECT_EQ(f.dict,
            "00-database-allchars\n"
            "00-database-info\nLine one\nline two\n"
            "00-database-short\n     Small\n"
            "00-database-utf8\n"
            "cat\nfeline\nanimal\n"
            "Cat\ncapital\n"
            "cat\nsecond\n"
            "dog\ncanine\n");
  EXPECT_EQ(f.index,
            "00-database-allchars\tA\tV\n"
            "00-database-info\tV\tj\n"
            "00-database-short\t4\td\n"
            "00-database-utf8\tBV\tR\n"
            "cat\tBm\tS\n"
            "cat\tB4\tM\tCat\n"
            "cat\tCE\tL\n"
            "dog\tCP\tL\n");
  EXPECT_EQ(f.entries, 4u);
  EXPECT_EQ(skipped, (std::vector<std::string>{
                         "entry '': an empty headword, which dictd cannot look up",
                         "entry '00-database-url': a headword that dictd takes for one of its "
                         "own entries"}));
}

// A database in a code page: its text is converted to UTF-8.
TEST(OpenDictionaryFormatTest, CodePageTextIsWrittenAsUtf8) {
  qvtest::TempDir dir;
  qvtest::TinyOptions o;
  o.name = "Fr";
  o.about = std::string("\xC0 propos\r\nd'un mot\0", 20);
  writeFile(dir / "fr.pdb", qvtest::buildTinyDatabase({{"\xE9lan", "\xE9nergie \nforce"}}, o));
  const auto r = qvdump({"export", (dir / "fr.pdb").string(), "--format=stardict",
                         "--outfile=" + (dir / "fr.ifo").string(), "--source_language=French"},
                        {{"PATH", dir.str()}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir / "fr.idx"), std::string("\xC3\xA9lan\0", 6) + be32(0) + be32(14));
  EXPECT_EQ(readFile(dir / "fr.dict"), "\xC3\xA9nergie\nforce");
  EXPECT_NE(readFile(dir / "fr.ifo").find("\ndescription=\xC3\x80 propos<br>d'un mot\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "qvdump: 1 entry written to " + (dir / "fr.dict").string() + ", " +
                       (dir / "fr.idx").string() + " and " + (dir / "fr.ifo").string() +
                       "\nqvdump: " + (dir / "fr.dict").string() +
                       " is not compressed: the dictzip program was not found (Debian package "
                       "dictzip)\n"
                       "qvdump: build it again with: qvmakerc --source_format=stardict --infile=" +
                       (dir / "fr.ifo").string() + " --unicode=0 --source_language=LANGUAGE\n");
}

// The two forms of one name would share NAME.dict: the second is refused,
// and the first stays whole.
TEST(OpenDictionaryFormatTest, AFormBesideTheOtherOfItsNameIsRefused) {
  qvtest::TempDir dir;
  writeFile(dir / "w.pdb", qvtest::buildTinyDatabase({{"cat", "feline"}}));
  const std::string db = (dir / "w.pdb").string();
  ASSERT_EQ(
      qvdump({"export", db, "--format=dictd", "--outfile=" + (dir / "x.index").string()}).exitCode,
      0);
  const std::string data = readFile(dir / "x.dict");
  const auto r =
      qvdump({"export", db, "--format=stardict", "--outfile=" + (dir / "x.ifo").string()},
             {{"PATH", dir.str()}});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "qvdump: cannot write " + (dir / "x.ifo").string() + ": " +
                       (dir / "x.index").string() +
                       " stands beside it, and a StarDict dictionary and a dictd database of one "
                       "name would share " +
                       (dir / "x.dict").string() + "; give another name\n");
  EXPECT_EQ(readFile(dir / "x.dict"), data);
  EXPECT_EQ(qvtest::listFiles(dir.path()),
            (std::vector<std::string>{"w.pdb", "x.dict", "x.index"}));
}

// An export that cannot write one of its files leaves none of them, nor a
// file of its own beside them; an earlier dictionary of the name stays.
TEST(OpenDictionaryFormatTest, AFailedExportLeavesNoPartOfTheDictionary) {
  const struct {
    const char* format;
    const char* outfile;
    const char* blocked;  // a folder where the export's second file goes
    std::vector<std::string> files;
  } cases[] = {
      {"dictd", "x.index", "x.index", {"w.pdb", "x.index"}},
      {"stardict", "x.ifo", "x.idx", {"w.pdb", "x.idx"}},
  };
  for (const auto& c : cases) {
    qvtest::TempDir dir;
    writeFile(dir / "w.pdb", qvtest::buildTinyDatabase({{"cat", "feline"}}));
    ASSERT_EQ(::mkdir((dir / c.blocked).string().c_str(), 0755), 0);
    const auto r = qvdump({"export", (dir / "w.pdb").string(), std::string("--format=") + c.format,
                           "--outfile=" + (dir / c.outfile).string()},
                          {{"PATH", dir.str()}});  // no dictzip: the data is written as it is
    EXPECT_EQ(r.exitCode, 2) << c.format;
    EXPECT_EQ(r.err,
              "qvdump: cannot write " + (dir / c.blocked).string() + ": not a regular file\n");
    EXPECT_EQ(qvtest::listFiles(dir.path()), c.files) << c.format;
  }
  // Over an earlier export whose last file cannot be replaced: the files
  // before it are not put in place, so the earlier data and index stay.
  qvtest::TempDir dir;
  writeFile(dir / "w.pdb", qvtest::buildTinyDatabase({{"cat", "feline"}}));
  writeFile(dir / "v.pdb", qvtest::buildTinyDatabase({{"dog", "canine"}}));
  const std::string ifo = (dir / "x.ifo").string();
  ASSERT_EQ(qvdump({"export", (dir / "w.pdb").string(), "--format=stardict", "--outfile=" + ifo},
                   {{"PATH", dir.str()}})
                .exitCode,
            0);
  const std::string dict = readFile(dir / "x.dict");
  const std::string idx = readFile(dir / "x.idx");
  ASSERT_EQ(::unlink(ifo.c_str()), 0);
  ASSERT_EQ(::mkdir(ifo.c_str(), 0755), 0);
  const auto r =
      qvdump({"export", (dir / "v.pdb").string(), "--format=stardict", "--outfile=" + ifo},
             {{"PATH", dir.str()}});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(readFile(dir / "x.dict"), dict);
  EXPECT_EQ(readFile(dir / "x.idx"), idx);
  EXPECT_EQ(qvtest::listFiles(dir.path()),
            (std::vector<std::string>{"v.pdb", "w.pdb", "x.dict", "x.idx", "x.ifo"}));
}

// The last file cannot be renamed into place: the ones renamed before it
// are taken away again, and no new file is left beside them.
TEST(OpenDictionaryFormatTest, AFileThatCannotBePutInPlaceTakesTheOthersAway) {
  struct FailingRename : qv::FileEnv {
    std::string failing;
    int rename(const char* from, const char* to) override {
      if (std::string(to).size() >= failing.size() &&
          std::string(to).compare(std::string(to).size() - failing.size(), failing.size(),
                                  failing) == 0) {
        errno = EIO;
        return -1;
      }
      return qv::FileEnv::rename(from, to);
    }
  };
  qv::OpenDictionary d;
  d.title = "Trees";
  d.entries.push_back({"oak", "a tree", 0});
  for (const char* form : {"dictd", "stardict"}) {
    qvtest::TempDir dir;
    const bool dictd = std::string(form) == "dictd";
    FailingRename env;
    env.failing = dictd ? ".index" : ".ifo";
    qv::WrittenFiles written;
    {
      const qv::FileEnvScope scope(env);
      written =
          dictd ? qv::writeDictd((dir / "x.index").string(), qv::dictdFiles(d, nullptr))
                : qv::writeStardict((dir / "x.ifo").string(), qv::stardictFiles(d, nullptr), "");
    }
    EXPECT_EQ(written.error,
              "cannot write " + (dir / ("x" + env.failing)).string() + ": " + std::strerror(EIO))
        << form;
    EXPECT_TRUE(written.written.empty()) << form;
    EXPECT_EQ(qvtest::listFiles(dir.path()), std::vector<std::string>{}) << form;
  }
}

// ---- read by the formats' own programs ------------------------------------------

struct Entry {
  std::string headword, definition;  // UTF-8, a line break as LF
};

// A word list with UTF-8, accents, line breaks, a headword of three
// entries and one in two cases, a blank in a headword, capitals that sort
// apart in the two orders, a definition long
// enough for the compiler to cut it into parts.
std::vector<Entry> wordListEntries() {
  std::string longDefinition;
  for (int i = 1; longDefinition.size() < 12000; ++i)
    longDefinition += (i > 1 ? "\n" : "") + std::string("sense ") + std::to_string(i);
  return {
      {"cat", "feline\nanimal"},
      {"Cat", "a capital cat"},
      {"cat", "second sense"},
      {"cat", "third sense"},
      {"\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0",
       "\xD0\xB4\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB2\xD0\xBE\n"
       "\xD0\xB7\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xB9"},                      // ёлка
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\xB8\xD0\xBC\xD1\x8F"},  // Ёлка
      {"\xC3\xA9lan", "vigour, \xC3\xA9nergie"},
      {"na\xC3\xAFve", "unaffected\n\nsimple"},
      {"AT&T", "a company"},
      {"ice cream", "a frozen dessert"},
      {"Zebra", "striped"},  // before "apple" byte for byte, after it in StarDict's order
      {"apple", "a fruit"},
      {"long", longDefinition},
  };
}

class OpenDictionaryToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string list;
    for (const Entry& e : wordListEntries()) {
      std::string escaped;
      for (char c : e.definition) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
      list += e.headword + "\t" + escaped + "\r\n";
    }
    writeFile(dir_ / "words.tab", list);
    writeFile(dir_ / "about.txt", "Words of a test\r\nin two lines\r\n");
    const auto built =
        qvtest::runCompiler({"--source_format=tab", "--infile=words.tab", "--unicode=1",
                             "--id=Test Words", "--aboutfile=about.txt", "--outfile=words.pdb"},
                            dir_.str(), dir_.str());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    // The servers drop their rights when started by root: what they read
    // must be open to every user.
    ::chmod(dir_.str().c_str(), 0755);
  }
  std::string pdb() const { return (dir_ / "words.pdb").string(); }
  qvtest::TempDir dir_;
};

// A program on PATH, or a server's in /usr/sbin, which a user's PATH may lack.
std::string programPath(const char* program) {
  std::string path = qv::findProgram(program);
  if (path.empty() && ::access(("/usr/sbin/" + std::string(program)).c_str(), X_OK) == 0)
    path = "/usr/sbin/" + std::string(program);
  return path;
}

bool installed(const char* program) { return !programPath(program).empty(); }

// The environment of a program that must read no user's settings.
std::map<std::string, std::string> ownHome(const qvtest::TempDir& dir) {
  return {{"HOME", dir.str()}, {"XDG_CACHE_HOME", (dir / "cache").string()}, {"LC_ALL", "C.UTF-8"}};
}

// The entries of a database as the lines of a TAB word list, sorted: the
// order of entries whose headwords differ only in case is the source's.
std::vector<std::string> tabLines(const std::string& pdb) {
  const auto r = qvdump({"export", pdb, "--format=tab"});
  EXPECT_EQ(r.exitCode, 0) << pdb << "\n" << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The first line where two lists part, cut short for the message.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
    if (x != y)
      return "line " + std::to_string(i) + ": '" + x.substr(0, 60) + "' against '" +
             y.substr(0, 60) + "'";
  }
  return "";
}

// Exported and built again by the compiler's readers of the two forms: the
// same entries, but for the entries of one headword that StarDict shares
// an article among.
TEST_F(OpenDictionaryToolsTest, ExportedDictionariesBuildBackTheSameEntries) {
  const std::vector<std::string> original = tabLines(pdb());
  for (const std::string form : {"dictd", "stardict"}) {
    const std::string outfile = (dir_ / (form == "dictd" ? "back-d.index" : "back-s.ifo")).string();
    const auto exported = qvdump({"export", pdb(), "--format=" + form, "--outfile=" + outfile});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // Built by the command the export printed, its language left out (the
    // database was built without one).
    const std::string lead = "qvdump: build it again with: qvmakerc ";
    const size_t at = exported.err.find(lead);
    ASSERT_NE(at, std::string::npos) << exported.err;
    std::istringstream words(
        exported.err.substr(at + lead.size(), exported.err.find('\n', at) - at - lead.size()));
    std::vector<std::string> args;
    for (std::string word; words >> word;)
      if (word != "--source_language=LANGUAGE") args.push_back(word);
    EXPECT_EQ(args, (std::vector<std::string>{"--source_format=" + form, "--infile=" + outfile}));
    const std::string built = (dir_ / (form + ".pdb")).string();
    args.push_back("--outfile=" + built);
    const auto r = qvtest::runCompiler(args, dir_.str(), dir_.str());
    ASSERT_EQ(r.exitCode, 0) << form << "\n" << r.out << r.err;
    std::vector<std::string> expected = original;
    if (form == "stardict") {
      // One article for "cat", its three definitions in the database's order
      // (which is also the order of their sorted lines).
      std::string joined;
      std::vector<std::string> rest;
      for (const std::string& line : original) {
        if (line.rfind("cat\t", 0) != 0) {
          rest.push_back(line);
          continue;
        }
        joined += (joined.empty() ? "cat\t" : "\\n\\n") + line.substr(4, line.size() - 5);
      }
      rest.push_back(joined + "\r");
      std::sort(rest.begin(), rest.end());
      expected = rest;
    }
    const std::vector<std::string> got = tabLines(built);
    EXPECT_TRUE(got == expected) << form << ": " << firstDifference(got, expected);
    // The title and the description come back as they were, line by line.
    const auto info = qvdump({"info", built});
    EXPECT_NE(info.out.find("\nName:              Test Words\n"), std::string::npos) << info.out;
    const std::string tab = (dir_ / (form + "-back.tab")).string();
    ASSERT_EQ(qvdump({"export", built, "--format=tab", "--outfile=" + tab}).exitCode, 0);
    std::string about = readFile(dir_ / (form + "-back_about.txt"));
    while (!about.empty() && about.back() == '\0') about.pop_back();
    EXPECT_EQ(about + "\r\n", readFile(dir_ / "about.txt")) << form;
  }
}

class StardictExportTest : public OpenDictionaryToolsTest,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(StardictExportTest, SdcvFindsEveryHeadwordWithItsDefinition) {
  const bool dictzip = GetParam();
  if (!installed("sdcv")) GTEST_SKIP() << "sdcv is not installed (Debian package sdcv)";
  if (dictzip && !installed(qv::kDictzipProgram))
    GTEST_SKIP() << "dictzip is not installed (Debian package dictzip)";
  const qvtest::fs::path sd = dir_ / "sd";
  qvtest::fs::create_directory(sd);
  // Left from an earlier dictionary of the name: StarDict would read them
  // in place of the new files.
  writeFile(sd / "w.idx.gz", "old");
  writeFile(sd / "w.dict.dz", "old");
  std::map<std::string, std::string> env;
  if (!dictzip) env["PATH"] = dir_.str();  // where no dictzip is
  const auto r =
      qvdump({"export", pdb(), "--format=stardict", "--outfile=" + (sd / "w.ifo").string()}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("qvdump: 13 entries written to " + (sd / "w").string() +
                       (dictzip ? ".dict.dz" : ".dict") + ", " + (sd / "w.idx").string() + " and " +
                       (sd / "w.ifo").string() +
                       " (1 joined from their cut parts; 2 share the article of an entry of "
                       "their headword)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(
      qvtest::listFiles(sd),
      (std::vector<std::string>{"w.dict" + std::string(dictzip ? ".dz" : ""), "w.idx", "w.ifo"}));
  const std::string ifo = readFile(sd / "w.ifo");
  EXPECT_NE(ifo.find("\nbookname=Test Words\ndescription=Words of a test<br>in two lines\n"),
            std::string::npos)
      << ifo;
  for (const Entry& e : wordListEntries()) {
    const auto found = qvtest::runProgram("/usr/bin/env",
                                          {"sdcv", "--data-dir", sd.string(), "-n", "-e",
                                           "--utf8-input", "--utf8-output", e.headword},
                                          "", ownHome(dir_));
    EXPECT_EQ(found.exitCode, 0) << e.headword << "\n" << found.out << found.err;
    EXPECT_NE(found.out.find("-->Test Words\n-->" + e.headword + "\n"), std::string::npos)
        << e.headword << "\n"
        << found.out;
    EXPECT_NE(found.out.find("\n" + e.definition + "\n"), std::string::npos) << e.headword << "\n"
                                                                             << found.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, StardictExportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Dictzipped" : "Plain";
                         });

// A port of the loopback address that nothing listens on just now.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t n = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

bool accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// dictd in the foreground on the loopback address with a configuration, a
// log and a pid file of its own; stopped with the object, whatever the
// test's end (killed when it does not stop in time).
class DictdServer {
 public:
  DictdServer(const qvtest::TempDir& dir, const std::string& index, const std::string& data)
      : port_(freePort()) {
    const std::string conf = (dir / "dictd.conf").string();
    writeFile(conf, "global {\n  listen_to 127.0.0.1\n}\ndatabase words {\n  data \"" + data +
                        "\"\n  index \"" + index + "\"\n}\n");
    // Written by the server after it dropped its rights, when root starts it.
    writeFile(dir / "dictd.log", "");
    ::chmod((dir / "dictd.log").c_str(), 0666);
    qvtest::ChildSetup setup;
    setup.wallSeconds = 10;
    // No --locale, as Debian starts its server: dictd folds queries with its
    // own UTF-8 functions then.
    server_ = std::make_unique<qvtest::RunningProgram>(
        programPath("dictd"),
        std::vector<std::string>{"-c", conf, "-p", std::to_string(port_), "--listen-to",
                                 "127.0.0.1", "-d", "nodetach", "-L", (dir / "dictd.log").string(),
                                 "--pid-file", (dir / "dictd.pid").string()},
        dir.str(), ownHome(dir), setup);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(ready_ = accepts(port_)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~DictdServer() {
    server_->signal(SIGTERM);
    server_->wait();
  }
  DictdServer(const DictdServer&) = delete;
  DictdServer& operator=(const DictdServer&) = delete;
  bool ready() const { return ready_; }
  std::string port() const { return std::to_string(port_); }

 private:
  int port_;
  bool ready_ = false;
  std::unique_ptr<qvtest::RunningProgram> server_;
};

// The lines as the dict client shows them, each indented by two blanks.
std::string shown(const std::string& text) {
  std::string out = "  ";
  for (char c : text) out += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return out + "\n";
}

TEST_F(OpenDictionaryToolsTest, DictdServesEveryHeadwordToTheDictClient) {
  for (const char* program : {"dictd", "dict"})
    if (!installed(program))
      GTEST_SKIP() << program << " is not installed (Debian packages dictd and dict)";
  const std::string index = (dir_ / "words.index").string();
  const std::string data = (dir_ / "words.dict").string();
  const auto r = qvdump({"export", pdb(), "--format=dictd", "--outfile=" + index});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "qvdump: 13 entries written to " + data + " and " + index +
                       " (1 joined from their cut parts)\n"
                       "qvdump: build it again with: qvmakerc --source_format=dictd --infile=" +
                       index + " --source_language=LANGUAGE\n");
  for (const std::string& file : {index, data}) ::chmod(file.c_str(), 0644);

  DictdServer server(dir_, index, data);
  ASSERT_TRUE(server.ready()) << readFile(dir_ / "dictd.log");
  const auto dict = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"dict", "-h", "127.0.0.1", "-p", server.port()});
    return qvtest::runProgram("/usr/bin/env", args, "", ownHome(dir_));
  };
  for (const Entry& e : wordListEntries()) {
    const auto found = dict({e.headword});
    EXPECT_EQ(found.exitCode, 0) << e.headword << "\n" << found.out << found.err;
    EXPECT_NE(
        found.out.find("From Test Words [words]:\n\n" + shown(e.headword + "\n" + e.definition)),
        std::string::npos)
        << e.headword << "\n"
        << found.out;
  }
  // Folded as dictd folds a query: every case of "cat" finds all four.
  EXPECT_NE(dict({"CAT"}).out.find("4 definitions found"), std::string::npos);
  EXPECT_NE(dict({"-D"}).out.find("\n words      Test Words\n"), std::string::npos);
  EXPECT_NE(dict({"-i", "words"}).out.find(shown("Words of a test\nin two lines")),
            std::string::npos);
}

}  // namespace
