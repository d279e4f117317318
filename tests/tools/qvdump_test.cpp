// The inspector's command line as data (arguments, expected exit code,
// output and messages), then its commands on sound, damaged and foreign
// files, and round trips through export and a new build.
#include <gtest/gtest.h>
#include <sys/stat.h>  // mkfifo

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/locale_services.h"
#include "base/text_encoding.h"
#include "build_fixture.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "format/compressor.h"
#include "format/db_format.h"
#include "reader/database_lookup.h"
#include "reader/database_reader.h"
#include "test_support.h"
#include "tiny_database.h"

namespace {

using qvtest::readFile;
using qvtest::TinyEntry;
using qvtest::writeFile;

// Runs the built qvdump program as a child process and returns its exit code and its two outputs,
// which most tests below compare with exact text. A test usually builds a database in memory,
// damages or renames it where the case needs that, writes it to a temporary folder and passes the
// path as an argument. The later tests put the qvmakerc compiler in front: a word list is
// compiled, exported and compiled again, and the records of the two databases are compared. A few
// tests call runProgram directly instead, because they need a shell, a working folder or limits on
// the child. Folders belong to the test that made them, except the one QvdumpFiles shares across a
// suite.
qvtest::RunResult qvdump(const std::vector<std::string>& args) {
  return qvtest::runProgram(QVDUMP_PATH, args, "", {});
}

// Replaces each occurrence from left to right and goes on behind the inserted text, so a
// replacement that itself holds the searched text is not expanded again. The searched text must
// not be empty: an empty one is found at every position and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
  return s;
}

// The order matters, because expected outputs quote entry numbers: bird is 0, cat 1, Cow 2 and dog
// 3. Compared without case, cat and Cow share the prefix node 'c' (entries 1 to 2), which gives
// three nodes for four entries. The space before the line break in Cow's definition is the stored
// form of a break.
const std::vector<TinyEntry> kSmall = {
    {"bird", "flies"}, {"cat", "feline"}, {"Cow", "gives milk \nand cream"}, {"dog", "canine"}};

// A database name that a shell would split and run as a second command.
const std::string kShellName = "a b; touch X'q";

// Builds a fresh copy on each call, so a caller may damage the string it gets without touching the
// files made from other calls.
std::string smallDatabase() {
  qvtest::TinyOptions o;
  o.name = "Small";
  return qvtest::buildTinyDatabase(kSmall, o);
}

// Files shared by the command-line table, made once.
class QvdumpFiles : public ::testing::Test {
 protected:
  // GoogleTest runs this once for each suite that uses the class, so the plain QvdumpFiles tests
  // and the table of QvdumpCliTest get a folder each. Inside a suite the folder is shared and
  // cases write into it, so a new case needs an output name that no other case reads.
  static void SetUpTestSuite() {
    dir_ = new qvtest::TempDir();
    writeFile(*dir_ / "small.pdb", smallDatabase());
    // The same database under the suffix that a dictd export writes beside its .index file.
    // Exporting it to small.index would therefore overwrite the input, which the case
    // OpenFormOntoTheDatabase expects to be refused.
    writeFile(*dir_ / "small.dict", smallDatabase());
    std::string flipped = smallDatabase();
    // Byte 546 of record 0 is the first byte of the stored CRC-32 over bytes 0 to 545. Changing
    // the stored sum and none of the bytes it covers leaves exactly one fault, the count that the
    // flipped.pdb cases expect.
    flipped[qvtest::recordOffset(flipped, 0) + 546] ^= 1;
    writeFile(*dir_ / "flipped.pdb", flipped);
    writeFile(*dir_ / "short.bin", "0123456789");
    std::string creator = smallDatabase();
    // The creator code stands in bytes 64 to 67 of the container header, so 'Glsv' becomes 'Xlsv'
    // and the type in front of it stays right.
    creator[64] = 'X';
    writeFile(*dir_ / "creator.pdb", creator);
    writeFile(*dir_ / "abc.txt", "abc");
    // A list of words to look up: CR LF and LF line ends, an empty line.
    writeFile(*dir_ / "words.txt", "zebra\r\n\nCOW\n");
    // The byte 0xE9 begins a longer UTF-8 sequence, but a line end follows it, so the second word
    // is not valid UTF-8. The valid word comes first to show that nothing is looked up before the
    // whole list has been checked.
    writeFile(*dir_ / "latin1.txt", "COW\ncaf\xE9\n");
    ::mkfifo((*dir_ / "fifo").c_str(), 0666);
    qvtest::TinyOptions shell;
    // The name has a space, a semicolon and a single quote, so the suggested build command holds
    // together only if the name is quoted and the quote inside it is escaped.
    shell.name = kShellName;
    writeFile(*dir_ / "shellname.pdb", qvtest::buildTinyDatabase(kSmall, shell));
    qvtest::TinyOptions bell;
    bell.name = "\x1B[31mred\x07";
    writeFile(*dir_ / "bellname.pdb", qvtest::buildTinyDatabase(kSmall, bell));
    // The length is given because the bytes begin with zeros; built from the literal alone the
    // string would be empty.
    writeFile(*dir_ / "corrupt.lz", std::string("\x00\x00\x05", 3));
    // The first 8 bytes are the stream that compress gives for "abc", as QvdumpStreamTest checks,
    // and "xy" follows its end: 2 + 3 + 3 + 2 = 10 bytes. The literal is split before "abc"
    // because a, b and c are hexadecimal digits and would be read as part of the \x00 escape.
    writeFile(*dir_ / "trailing.lz", std::string("\x17\x00"
                                                 "abc\x01\x00\x00"
                                                 "xy",
                                                 10));
  }
  // Clears the pointer as well, because the next suite that uses this class makes its own folder
  // through the same static member.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null. The
  // case table is built earlier than that, which is why it writes "@DIR" instead of calling this.
  static std::string dir() { return dir_->str(); }
  static qvtest::TempDir* dir_;
};

qvtest::TempDir* QvdumpFiles::dir_ = nullptr;

// One run of the program and what it must give. Both texts are compared by expectText, so an empty
// string demands that the stream is empty, while a lone "~" accepts anything.
struct CliCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;  // "@DIR" is the folder of the shared files
  int exitCode;
  std::string out;  // exact, or after a leading "~" a part of it
  std::string err;  // the same
};

// GoogleTest calls this to print the parameter of a test; without it the report would show the raw
// bytes of the struct.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

// Ends the messages about a badly formed command line. Messages about a file that cannot be read
// or written, or about an unknown language, also go with exit code 2 but do not have this line.
const std::string kUseHelp = "qvdump: use the '--help' option for usage information\n";

// The exit codes in the table follow one scheme: 0 when the command did its work, even with a
// warning; 1 when a word was not found or the content of a file is at fault; 2 when the command
// line is wrong or a file cannot be read or written. Keep a new case within it. The paths hold
// "@DIR" because the table is made when the tests are registered, before the shared folder exists.
std::vector<CliCase> cliCases() {
  const std::string small = "@DIR/small.pdb";
  return {
      {"Help", {"--help"}, 0, "~Usage: qvdump COMMAND", ""},
      {"HelpAfterCommand", {"info", small, "--help"}, 0, "~  lookup FILE.pdb WORD", ""},
      {"ShortHelp", {"info", small, "-h"}, 0, "~Usage: qvdump COMMAND", ""},
      // After "--" a help option is a word to look up.
      {"HelpAfterEndOfOptions", {"lookup", small, "--", "-h"}, 1, "~", "qvdump: '-h' not found\n"},
      {"Version", {"--version"}, 0, "qvdump version 1.3.5\n", ""},
      {"NoCommand", {}, 2, "", "qvdump: no command given\n" + kUseHelp},
      {"UnknownCommand", {"dump", small}, 2, "", "qvdump: unknown command 'dump'\n" + kUseHelp},
      {"UnknownOption",
       {"info", small, "--bogus"},
       2,
       "",
       "qvdump: unrecognized option '--bogus' for the 'info' command\n" + kUseHelp},
      {"OptionOfAnotherCommand",
       {"lookup", small, "cat", "--format=tab"},
       2,
       "",
       "qvdump: unrecognized option '--format=tab' for the 'lookup' command\n" + kUseHelp},
      {"NoFile", {"info"}, 2, "", "qvdump: the 'info' command takes FILE.pdb\n" + kUseHelp},
      {"LookupWithoutWord",
       {"lookup", small},
       2,
       "",
       "qvdump: the 'lookup' command takes FILE.pdb and WORD\n" + kUseHelp},
      {"TooManyArguments",
       {"verify", small, small},
       2,
       "",
       "qvdump: the 'verify' command takes FILE.pdb\n" + kUseHelp},
      {"EmptyOptionValue",
       {"export", small, "--format="},
       2,
       "",
       "qvdump: the option '--format=' needs a value\n" + kUseHelp},
      {"UnknownFormat",
       {"export", small, "--format=xml"},
       2,
       "",
       "qvdump: unknown format 'xml'; use --format=tab, --format=csv, --format=stardict or "
       "--format=dictd\n" +
           kUseHelp},
      {"OpenFormWithoutOutfile",
       {"export", small, "--format=stardict"},
       2,
       "",
       "qvdump: the stardict form is several files; name them with --outfile=NAME.ifo\n" +
           kUseHelp},
      {"OpenFormOutfileOfAnotherSuffix",
       {"export", small, "--format=dictd", "--outfile=@DIR/words.dict"},
       2,
       "",
       "qvdump: the dictd form's --outfile= names its .index file (NAME.index), not "
       "@DIR/words.dict\n" +
           kUseHelp},
      {"OpenFormInAnotherEncoding",
       {"export", small, "--format=stardict", "--outfile=@DIR/w.ifo", "--encoding=KOI8-R"},
       2,
       "",
       "qvdump: the stardict form is always UTF-8; --encoding=KOI8-R cannot be used with it\n" +
           kUseHelp},
      {"OpenFormOntoTheDatabase",
       {"export", "@DIR/small.dict", "--format=dictd", "--outfile=@DIR/small.index"},
       2,
       "",
       "qvdump: the output file @DIR/small.dict is the database itself\n" + kUseHelp},
      {"ExportOntoTheDatabase",
       {"export", small, "--outfile=" + small},
       2,
       "",
       "qvdump: the output file @DIR/small.pdb is the database itself\n" + kUseHelp},
      {"UnknownLanguage",
       {"verify", small, "--source_language=Klingonese"},
       2,
       "",
       "qvdump: unknown source language 'Klingonese'; 'qvmakerc --help source_language' lists "
       "them\n"},
      {"MissingDatabase",
       {"info", "@DIR/none.pdb"},
       2,
       "",
       "qvdump: cannot read @DIR/none.pdb: No such file or directory\n"},
      {"DatabaseIsAFolder",
       {"verify", "@DIR"},
       2,
       "",
       "qvdump: cannot read @DIR: not a regular file\n"},
      {"ShortFile",
       {"info", "@DIR/short.bin"},
       1,
       "",
       "qvdump: @DIR/short.bin: not a dictionary database: file offset 0: database header: "
       "expected 78 bytes, found 10 bytes (the file is cut short)\n"},
      {"WrongCreator",
       {"export", "@DIR/creator.pdb"},
       1,
       "",
       "qvdump: @DIR/creator.pdb: not a dictionary database: file offset 64: creator: expected "
       "'Glsv', found 'Xlsv'\n"},
      {"VerifySound",
       {"verify", small},
       0,
       "@DIR/small.pdb: sound: 4 entries, 1 word and 1 definition data records, 3 prefix nodes\n",
       ""},
      {"VerifyFlippedCrc",
       {"verify", "@DIR/flipped.pdb"},
       1,
       "~record 0, offset 546: CRC-32 of bytes 0 to 545: expected 0x",
       "qvdump: @DIR/flipped.pdb: 1 fault\n"},
      {"InfoFlippedCrc",
       {"info", "@DIR/flipped.pdb"},
       1,
       "~does not hold (computed 0x",
       "qvdump: @DIR/flipped.pdb: the database is unsound (1 fault); 'qvdump verify "
       "@DIR/flipped.pdb' lists them\n"},
      {"Lookup",
       {"lookup", small, "COW"},
       0,
       "Cow\n    gives milk\n    and cream\n1 entry; prefix node 1 'c' (entries 1 to 2); 2 chunks "
       "decoded (1 word, 1 definition)\n",
       ""},
      {"LookupNotFound",
       {"lookup", small, "cattle"},
       1,
       "0 entries; prefix node 1 'c' (entries 1 to 2); 1 chunk decoded (1 word, 0 definition)\n",
       "qvdump: 'cattle' not found\n"},
      // Several words: the database is read once, each word is looked up
      // in turn, and one not found makes the exit code 1.
      {"LookupSeveralWords",
       {"lookup", small, "zebra", "COW"},
       1,
       "0 entries; no prefix node; 0 chunks decoded (0 word, 0 definition)\nCow\n    gives milk\n"
       "    and cream\n1 entry; prefix node 1 'c' (entries 1 to 2); 2 chunks decoded (1 word, 1 "
       "definition)\n",
       "qvdump: 'zebra' not found\n"},
      // --words=FILE: the file's words after those given, in one run.
      {"LookupWordsOfAFile",
       {"lookup", small, "--words=@DIR/words.txt"},
       1,
       "0 entries; no prefix node; 0 chunks decoded (0 word, 0 definition)\nCow\n    gives milk\n"
       "    and cream\n1 entry; prefix node 1 'c' (entries 1 to 2); 2 chunks decoded (1 word, 1 "
       "definition)\n",
       "qvdump: 'zebra' not found\n"},
      {"LookupWordsAfterThoseGiven",
       {"lookup", small, "dog", "--words=@DIR/words.txt", "--list=1"},
       1,
       "dog\n1 headword from entry 3; prefix node 2 'd' (entries 3 to 3); 1 word chunk decoded\n"
       "0 headwords; no prefix node; 1 word chunk decoded\nCow\n1 headword from entry 2; prefix "
       "node 1 'c' (entries 1 to 2); 1 word chunk decoded\n",
       "qvdump: no headword at or after 'zebra'\n"},
      // The whole list is checked before the database is read.
      {"LookupWordsNotUtf8",
       {"lookup", small, "--words=@DIR/latin1.txt"},
       2,
       "",
       "qvdump: the word 'caf\xE9' is not valid UTF-8\n" + kUseHelp},
      {"LookupWordsMissingFile",
       {"lookup", small, "--words=@DIR/none"},
       2,
       "",
       "qvdump: cannot read @DIR/none: No such file or directory\n"},
      {"LookupWordsNeedsAValue",
       {"lookup", small, "--words="},
       2,
       "",
       "qvdump: the option '--words=' needs a value\n" + kUseHelp},
      {"LookupNoNode",
       {"lookup", small, "zebra"},
       1,
       "0 entries; no prefix node; 0 chunks decoded (0 word, 0 definition)\n",
       "qvdump: 'zebra' not found\n"},
      {"CompressMissingInput",
       {"compress", "@DIR/none", "@DIR/x"},
       2,
       "",
       "qvdump: cannot read @DIR/none: No such file or directory\n"},
      {"CompressIntoMissingFolder",
       {"compress", "@DIR/abc.txt", "@DIR/no/x"},
       2,
       "",
       "qvdump: cannot write @DIR/no/x: No such file or directory\n"},
      // A FIFO at the output path is left as it is, not replaced by a file.
      {"CompressIntoAFifo",
       {"compress", "@DIR/abc.txt", "@DIR/fifo"},
       2,
       "",
       "qvdump: cannot write @DIR/fifo: not a regular file\n"},
      // The printed command holds the name as one quoted word.
      {"ExportHintQuotedForAShell",
       {"export", "@DIR/shellname.pdb", "--format=tab", "--outfile=@DIR/shellname.tab"},
       0,
       "",
       "qvdump: 4 entries written\nqvdump: build it again with: qvmakerc --source_format=tab "
       "--infile=@DIR/shellname.tab '--id=a b; touch X'\\''q' --source_language=LANGUAGE\n"},
      // Escape and bell bytes reach neither the terminal nor a command.
      {"ExportHintWithoutCommandForControlBytes",
       {"export", "@DIR/bellname.pdb", "--format=tab", "--outfile=@DIR/bellname.tab"},
       0,
       "",
       "qvdump: 4 entries written\nqvdump: the database name '\\x1B[31mred\\x07' cannot be given "
       "on a command line as it is; build it again with qvmakerc and an identifier of your choice "
       "(--id=NAME)\n"},
      {"ExpandCorrupt",
       {"expand", "@DIR/corrupt.lz", "@DIR/corrupt.out"},
       1,
       "",
       "qvdump: @DIR/corrupt.lz: corrupt stream after 0 output bytes: a match reaches before "
       "the start of the output\n"},
      {"ExpandTrailingBytes",
       {"expand", "@DIR/trailing.lz", "@DIR/trailing.out"},
       0,
       "",
       "qvdump: warning: @DIR/trailing.lz: 2 bytes after the end marker were not read\n"},
  };
}

// Takes the shared files from QvdumpFiles, whose static set-up runs before the first case, and one
// CliCase from the table for each test.
class QvdumpCliTest : public QvdumpFiles, public ::testing::WithParamInterface<CliCase> {};

// An expected text with a leading "~" is searched for without that mark; other texts must match in
// full. For example "~Usage: qvdump COMMAND" passes if the help holds that text anywhere, while ""
// passes only if nothing was printed.
void expectText(const std::string& actual, const std::string& expected, const char* what) {
  if (!expected.empty() && expected[0] == '~')
    EXPECT_NE(actual.find(expected.substr(1)), std::string::npos) << what << ":\n" << actual;
  else
    EXPECT_EQ(actual, expected) << what;
}

TEST_P(QvdumpCliTest, ExitCodeOutputAndMessages) {
  const CliCase& c = GetParam();
  std::vector<std::string> args;
  // The folder is filled in here, and again in both expected texts below, because messages quote
  // the paths as they were given.
  for (const auto& a : c.args) args.push_back(replaceAll(a, "@DIR", dir()));
  const auto r = qvdump(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  expectText(r.out, replaceAll(c.out, "@DIR", dir()), "standard output");
  expectText(r.err, replaceAll(c.err, "@DIR", dir()), "standard error");
}

INSTANTIATE_TEST_SUITE_P(Cases, QvdumpCliTest, ::testing::ValuesIn(cliCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Words from standard input, with the results and the messages in one
// stream: each result still comes before the message about it, although the
// results are written in one go. The same through a pipe named as the file.
TEST_F(QvdumpFiles, LookupWordsFromStandardInputInOrderWithTheirMessages) {
  for (const std::string words : {"-", "/dev/stdin"}) {
    // The program and its arguments reach the script as "$0", "$1" and "$2", so their paths need
    // no quoting inside the script text. The redirection 2>&1 sends both streams into one pipe,
    // which makes their order visible in r.out.
    const auto r = qvtest::runProgram(
        "/bin/sh",
        {"-c", "printf 'zebra\\nCOW\\n' | \"$0\" lookup \"$1\" --words=\"$2\" 2>&1", QVDUMP_PATH,
         dir() + "/small.pdb", words},
        "", {});
    // A pipeline returns the exit code of its last command, so this is qvdump's own code: 1,
    // because zebra is not found although COW is.
    EXPECT_EQ(r.exitCode, 1) << words;
    EXPECT_EQ(r.out,
              "0 entries; no prefix node; 0 chunks decoded (0 word, 0 definition)\n"
              "qvdump: 'zebra' not found\n"
              "Cow\n    gives milk\n    and cream\n"
              "1 entry; prefix node 1 'c' (entries 1 to 2); 2 chunks decoded (1 word, 1 "
              "definition)\n")
        << words;
  }
}

// Standard input that cannot be read is a message, not a guess at its size.
TEST_F(QvdumpFiles, LookupWordsFromAFolderAsStandardInputIsRefused) {
  // The shell can open a folder for reading, so qvdump does start with it as standard input; it is
  // the first read that fails, with "Is a directory".
  const auto r = qvtest::runProgram(
      "/bin/sh",
      {"-c", "\"$0\" lookup \"$1\" --words=- < \"$2\"", QVDUMP_PATH, dir() + "/small.pdb", dir()},
      "", {});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "qvdump: cannot read the words from standard input: Is a directory\n");
  EXPECT_EQ(r.out, "");
}

// ---- info -----------------------------------------------------------------------

TEST(QvdumpInfoTest, ShowsContainerRecordsHeaderAndHeadroom) {
  qvtest::TempDir dir;
  qvtest::TinyOptions o;
  o.name = "Info";
  o.date = 2082859196u + 86400u;  // 1970-01-02 00:00:00
  o.about = "about";
  o.keyboard = "kbd";
  o.largeFont = 1;
  // With both optional texts the file has 8 records: header, prefix table, two chunk indexes, one
  // word and one definition data record, then about (6) and keyboard (7). Adding another optional
  // record shifts these numbers and the offsets checked below.
  writeFile(dir / "i.pdb", qvtest::buildTinyDatabase(kSmall, o));
  const auto r = qvdump({"info", (dir / "i.pdb").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each line is searched for by itself, so their order is not checked. The offsets follow from
  // the layout: 78 header bytes + 8 records x 8 bytes + 2 = 144 for record 0, and 144 + 550 = 694
  // for record 1. The prefix table takes 2 + 3 x 16 = 50 bytes. One index entry takes 110 bytes,
  // so 65535 / 110 gives room for 595 data records.
  for (const std::string line : {
           "Name:              Info\n",
           "Type, creator:     DICT, Glsv\n",
           "Created:           1970-01-02 00:00:00 UTC\n",
           "Backed up:         none\n",
           "Records:           8\n",
           "       0      144    550  header record\n",
           "       1      694     50  prefix table\n",
           "  word data 0: 1 chunk, entries 0 to 3\n",
           "  about\n",
           "  keyboard\n",
           "  about 6, abbreviations 0, word font 0, definition font 0, keyboard 7\n",
           "  entries 4, unicode 0, large font 1\n",
           ": holds\n",
           "Entries:           4\n",
           "Prefix nodes:      3 (level 1: 3, level 2: 0, level 3: 0, level 4: 0)\n",
           "Optional records:  about (record 6, 5 bytes), keyboard (record 7, 3 bytes)\n",
           "  prefix nodes                    3 of 4095     4092 left\n",
           "  entries                         4 of 999999   999995 left\n",
           "  word chunk index (bytes)      110 of 65535    65425 left  (1 of 595 data records)\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << r.out;
  // Only the label is checked; the figures behind it depend on how well the compressor packs this
  // data.
  EXPECT_NE(r.out.find("Compression:       "), std::string::npos);
}

// ---- verify on damaged databases ---------------------------------------------------

struct Damage {
  const char* name;
  // Changes the bytes in place and may change the length too. It runs on a fresh database for each
  // case, so damages do not add up.
  std::function<void(std::string&)> damage;
  // Stops before text that would tie the case to the compressor or to a computed sum, such as the
  // CRC value after "expected 0x".
  std::string line;  // the start of the fault line expected
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

using qvtest::putBe16;
using qvtest::putBe32;
using qvtest::recordOffset;

// A database of twelve entries whose definitions fill a chunk each: one
// word data record (4), definition data records 5 (ten chunks) and 6 (two).
std::string twelveDatabase() {
  // Headwords run from "aword" to "lword", so the number of an entry gives its letter: entry 2 is
  // 'cword' and entry 10 is 'kword'. Each definition is 8000 times that same letter, which lets a
  // test see when a headword has got the definition of its neighbour.
  std::vector<TinyEntry> entries;
  for (int i = 0; i < 12; ++i)
    entries.emplace_back(std::string(1, static_cast<char>('a' + i)) + "word",
                         std::string(8000, static_cast<char>('a' + i)));
  return qvtest::buildTinyDatabase(entries);
}

// The positions come from the record layout. Prefix node n begins at 2 + 16n, so node 2 is at
// offset 34, node 3 at 50 and its definition slot at 50 + 11 = 61. The container lists record n at
// 78 + 8n, which is file offset 110 for record 4. A data record has a 10-byte head and ten 10-byte
// chunk entries, so its first stream begins at offset 110.
std::vector<Damage> damages() {
  // Verify reports the start of a field, not the byte that was changed: byte 548 is flipped, yet
  // the line names offset 546, where the CRC begins. In the same way the cut file is reported at
  // offset 22 of record 6, where the size of chunk 1 stands: 10 + 10 x 1 + 2.
  return {
      {"FlippedCrcByte", [](std::string& db) { db[recordOffset(db, 0) + 548] ^= 0x80; },
       "record 0, offset 546: CRC-32 of bytes 0 to 545: expected 0x"},
      {"RecordCutShort", [](std::string& db) { db.resize(db.size() - 5); },
       "record 6, offset 22: chunk 1 end: expected at most "},
      {"WrongChunkCount",
       [](std::string& db) {
         // The chunk count is stored in the data record's head and again in the definition chunk
         // index (record 3). Both copies are set to 9, so they still agree and the expected line
         // is about the count itself. IndexEntryDiffersFromRecordHeader is the opposite case,
         // where only the index copy changes: byte 9 of its second entry, from 2 to 3.
         putBe16(db, recordOffset(db, 5), 9);
         putBe16(db, recordOffset(db, 3), 9);
       },
       "record 5, offset 0: chunk count: expected 10 (a record before the last of its kind), "
       "found 9"},
      {"IndexEntryDiffersFromRecordHeader",
       [](std::string& db) { db[recordOffset(db, 3) + 110 + 9] ^= 1; },
       "record 6, offset 9: record header against its entry in the definition chunk index "
       "record (record 3, offset 119): expected 0x03, found 0x02"},
      {"PrefixNodeWrongSlot",
       [](std::string& db) { db[recordOffset(db, 1) + 2 + 16 * 3 + 11] = 9; },
       "record 1, offset 61: prefix node 3 definition slot: expected 3 (the chunk holding entry "
       "3), found 9"},
      {"RecordOffsetPastEnd",
       [](std::string& db) { putBe32(db, 78 + 8 * 4, static_cast<uint32_t>(db.size() + 100)); },
       "file offset 110: offset of record 4: expected at most "},
      {"PrefixNodeCharacterWrong",
       [](std::string& db) { db[recordOffset(db, 1) + 2 + 16 * 2] = 'q'; },
       "record 1, offset 34: prefix node 2 (level 1) character 1 against entry 2 'cword': "
       "expected 'c' (folded), found 'q'"},
      {"CorruptChunk", [](std::string& db) { db[recordOffset(db, 4) + 110] = 0; },
       "record 4, offset 110: word chunk 0 (entries 0 to 11) "},
  };
}

// The cases run under the suite name Damaged/QvdumpVerifyTest. The plain tests below that use the
// same name form a suite of their own, which matters when choosing tests with a filter.
class QvdumpVerifyTest : public ::testing::TestWithParam<Damage> {};

// Other faults may be reported besides the expected one, since a single damage can break several
// checks; the test asks only that one of the lines begins with the expected text.
TEST_P(QvdumpVerifyTest, RejectsWithAPreciseLine) {
  const Damage& c = GetParam();
  qvtest::TempDir dir;
  std::string db = twelveDatabase();
  c.damage(db);
  writeFile(dir / "d.pdb", db);
  const auto r = qvdump({"verify", (dir / "d.pdb").string()});
  EXPECT_EQ(r.exitCode, 1);
  bool found = false;
  // Walks the output line by line and compares only at the start of a line, so a match in the
  // middle of another message does not count. A last line without a line end is still looked at,
  // because the position then moves to the end of the text.
  for (size_t p = 0; p < r.out.size();) {
    const size_t end = r.out.find('\n', p);
    if (r.out.compare(p, c.line.size(), c.line) == 0) found = true;
    p = end == std::string::npos ? r.out.size() : end + 1;
  }
  EXPECT_TRUE(found) << "wanted a line starting: " << c.line << "\ngot:\n" << r.out;
  EXPECT_NE(r.err.find("qvdump: " + (dir / "d.pdb").string() + ": "), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Damaged, QvdumpVerifyTest, ::testing::ValuesIn(damages()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(QvdumpVerifyTest, FollowsRepeatedSiblingNodesAndStrictCountsThem) {
  // Under a split node, a run of "b" headwords between two runs of "a"
  // headwords, as a collation that mixes accented and plain letters gives:
  // the second "xa" node is reached only by a walk past the first.
  std::vector<TinyEntry> entries;
  // The three runs give entries 0 to 599, 600 to 609 and 610 to 1209. The runs are so long that
  // the node 'x' is split into 'xa', 'xb' and a second 'xa', which are nodes 1, 2 and 3.
  for (int i = 0; i < 600; ++i) entries.emplace_back("xa" + std::to_string(1000 + i), "d");
  for (int i = 0; i < 10; ++i) entries.emplace_back("xb" + std::to_string(1000 + i), "d");
  for (int i = 0; i < 600; ++i) entries.emplace_back("xa" + std::to_string(2000 + i), "d");
  qvtest::TempDir dir;
  const std::string db = (dir / "o.pdb").string();
  writeFile(dir / "o.pdb", qvtest::buildTinyDatabase(entries));

  const auto r = qvdump({"verify", db});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("note: 600 headwords are reached only through a repeated prefix node "
                       "('xa'), for example 'xa2000'; a viewer that stops at the first "
                       "matching node misses them (--strict counts them as faults)\n"),
            std::string::npos)
      << r.out;

  // The same database passes without --strict. Offset 50 in the first line below is node 3, at 2 +
  // 16 x 3, and entry 610 is the first one behind it.
  const auto strict = qvdump({"verify", db, "--strict"});
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.out.find("record 1, offset 50: entry 610 'xa2000' is reached only through "
                            "the repeated prefix node 3 'xa': a viewer that stops at the first "
                            "matching node misses it\n"),
            std::string::npos)
      << strict.out;
  // Every entry of the last run, in each of its forms, is a fault of its own.
  EXPECT_NE(strict.err.find(": 1200 faults\n"), std::string::npos) << strict.err;

  // The word matches both 'xa' nodes, so the lookup has to list and search both ranges. The
  // headword xa2345 is entry 610 + 345 = 955, which lies in the second.
  const auto lookup = qvdump({"lookup", db, "XA2345"});
  EXPECT_EQ(lookup.exitCode, 0) << lookup.err;
  EXPECT_NE(lookup.out.find("1 entry; prefix nodes 1 'xa' (entries 0 to 599), 3 'xa' (entries "
                            "610 to 1209);"),
            std::string::npos)
      << lookup.out;
}

TEST(QvdumpVerifyTest, FoldsAndCollatesInTheNamedLanguage) {
  // Built under French, where É folds to é: one node for both headwords.
  ASSERT_TRUE(qv::g_sourceLanguage.select("French"));
  // Built in this process, so it uses the language selected above. The literals are split after
  // \xC9 because the following 'c' is a hexadecimal digit and would be taken into the escape.
  const std::string db = qvtest::buildTinyDatabase({{"\xC9"
                                                     "cole",
                                                     "school"},
                                                    {"\xE9t\xE9", "summer"}});
  // The language is global to the test program. Left at French, it would change how later tests
  // fold and order the databases they build.
  qv::g_sourceLanguage.reset();
  qvtest::TempDir dir;
  writeFile(dir / "f.pdb", db);
  const auto french = qvdump({"verify", (dir / "f.pdb").string(), "--source_language=French"});
  EXPECT_EQ(french.exitCode, 0) << french.out;
  // Without the option 0xC9 is not folded, so verify expects the node to hold 0xC9 itself and
  // finds 0xE9. The database is unchanged; only the rules it is read by differ, which is why the
  // language of the build must be named again for each command.
  const auto c = qvdump({"verify", (dir / "f.pdb").string()});
  EXPECT_EQ(c.exitCode, 1);
  // Headwords are shown in UTF-8, node characters as the database's bytes.
  EXPECT_NE(c.out.find("record 1, offset 2: prefix node 0 (level 1) character 1 against entry 0 "
                       "'\xC3\x89"
                       "cole': expected 0xC9 (folded), found 0xE9\n"),
            std::string::npos)
      << c.out;
  // The word is typed in UTF-8 and found in the Windows-1252 database.
  const auto lookup =
      qvdump({"lookup", (dir / "f.pdb").string(), "\xC3\x89T\xC3\x89", "--source_language=French"});
  EXPECT_EQ(lookup.exitCode, 0) << lookup.err;
  // Six bytes: two for each é, one for t and one for the line end.
  EXPECT_EQ(lookup.out.substr(0, 6), "\xC3\xA9t\xC3\xA9\n");
}

// ---- export -----------------------------------------------------------------------

TEST(QvdumpExportTest, CsvWithHeaderLineAndOptionalRecordsBeside) {
  qvtest::TempDir dir;
  qvtest::TinyOptions o;
  o.name = "Export";
  o.unicode = 1;
  // The length keeps the zero byte at the end, and the exported file must hold it too.
  o.about = std::string("About\0", 6);
  o.abbreviations = "n. noun\r\n";
  o.wordFont = "WF";
  // Each entry tests one rule of the CSV form: an empty headword leaves the first field empty, a
  // quote is doubled inside quotes, a comma forces quotes, a stored break (space and LF) becomes
  // the two characters \n without the space, and an empty definition leaves out the comma as well.
  const std::vector<TinyEntry> entries = {
      {"", "no headword"}, {"a\"b", "x, y"}, {"cat", "feline \nanimal"}, {"dog", ""}};
  writeFile(dir / "e.pdb", qvtest::buildTinyDatabase(entries, o));
  const std::string out = (dir / "words.csv").string();
  const auto r = qvdump({"export", (dir / "e.pdb").string(), "--outfile=" + out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The header line carries the identifier, so the suggested command for CSV needs no --id. The
  // tab form has no such line, and its command names the identifier itself.
  EXPECT_EQ(readFile(out),
            "#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Export]-TITLE=[Dictionary]-UNICODE=[1]"
            "-LARGEFONT=[0]-DEBUG_MODE=[0]\r\n"
            ",no headword\r\n"
            "\"a\"\"b\",\"x, y\"\r\n"
            "cat,feline\\nanimal\r\n"
            "dog\r\n");
  EXPECT_EQ(readFile(dir / "words_about.txt"), std::string("About\0", 6));
  EXPECT_EQ(readFile(dir / "words_abbr.txt"), "n. noun\r\n");
  EXPECT_EQ(readFile(dir / "words_fntWords.txt"), "WF");
  // The database has no keyboard record, so no file may be made for it, not even an empty one.
  EXPECT_FALSE(qvtest::fs::exists(dir / "words_kbd.txt"));
  const std::string d = dir.str();
  // The about and abbreviation files can be passed to the compiler as options. The word font gets
  // a line of its own instead, which asks for it to be copied into the TEMP folder.
  EXPECT_EQ(r.err,
            "qvdump: 4 entries written\n"
            "qvdump: build it again with: qvmakerc --infile=" +
                d +
                "/words.csv --unicode=1"
                " --aboutfile=" +
                d + "/words_about.txt --abbrfile=" + d +
                "/words_abbr.txt"
                " --source_language=LANGUAGE\n"
                "qvdump: and the word font: copy " +
                d +
                "/words_fntWords.txt to _fntWords.txt"
                " in the TEMP folder first\n");
}

TEST(QvdumpExportTest, TabToStandardOutputWarnsOfEntriesThatCannotComeBack) {
  qvtest::TempDir dir;
  // The break in the second definition has no space before it, unlike a break that a build stores.
  // Export writes the same \n for both, so a build from this list would not give the same bytes;
  // that is worth a warning, but the exit code stays 0.
  writeFile(dir / "w.pdb", qvtest::buildTinyDatabase({{"ok", "fine"}, {"odd", "a\nb"}}));
  const auto r = qvdump({"export", (dir / "w.pdb").string(), "--format=tab"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ok\tfine\r\nodd\ta\\nb\r\n");
  EXPECT_NE(r.err.find("qvdump: warning: entry 'odd': a line break without a space before it "
                       "in the definition; a build will not give it back as it is\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--source_format=tab --infile=WORDLIST --id=Tiny "), std::string::npos);
}

TEST(QvdumpExportTest, DamagedDatabaseGivesWhatCouldBeReadAndExitOne) {
  qvtest::TempDir dir;
  std::string db = twelveDatabase();
  // Record 6 holds chunks 10 and 11, and its first stream begins at offset 110. Only the stream is
  // damaged, not its place or size, so the chunk behind it can still be found.
  db[recordOffset(db, 6) + 110] = 0;  // the stream of entry 10
  writeFile(dir / "x.pdb", db);
  const auto r = qvdump({"export", (dir / "x.pdb").string(), "--format=tab"});
  EXPECT_EQ(r.exitCode, 1);
  // Entry 10 is lost; entry 11 keeps its own definition.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11);
  EXPECT_EQ(r.out.find("kword"), std::string::npos);
  // The line of entry 11 must follow that of entry 9 directly, with its own 8000 letters l. An
  // export that only skipped the definition would have moved a later one up to the wrong headword.
  EXPECT_NE(r.out.find("jword\t" + std::string(8000, 'j') + "\r\nlword\t" + std::string(8000, 'l') +
                       "\r\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("the word list holds the 11 entries that could be read"), std::string::npos)
      << r.err;
}

// ---- compress and expand ------------------------------------------------------------

TEST(QvdumpStreamTest, CompressGivesTheChunkStreamAndExpandGivesItBack) {
  qvtest::TempDir dir;
  // A short input whose stream can be written out in full, so a change of the stream format shows
  // here and not only as a failed round trip. The file must hold the bare stream, with nothing in
  // front of it or behind it.
  writeFile(dir / "abc", "abc");
  ASSERT_EQ(qvdump({"compress", (dir / "abc").string(), (dir / "abc.lz").string()}).exitCode, 0);
  EXPECT_EQ(readFile(dir / "abc.lz"), std::string("\x17\x00"
                                                  "abc\x01\x00\x00",
                                                  8));

  // The seed is part of the failure message, so a failing input can be made again. The data mixes
  // runs of 1 to 30 equal letters with short repeated strings, and at over 40000 bytes it is much
  // longer than one chunk of a database.
  const uint32_t seed = qvtest::testSeed();
  std::mt19937 rng(seed);
  std::string data;
  while (data.size() < 40000)
    data += rng() % 3 ? std::string(1 + rng() % 30, 'a' + rng() % 4) : "xyz";
  writeFile(dir / "in", data);
  ASSERT_EQ(qvdump({"compress", (dir / "in").string(), (dir / "in.lz").string()}).exitCode, 0);
  const auto r = qvdump({"expand", (dir / "in.lz").string(), (dir / "out").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir / "out"), data) << "seed " << seed;
}

TEST(QvdumpStreamTest, CompressBestGivesTheBestLevelsStream) {
  qvtest::TempDir dir;
  std::string text;
  // The factor 7919 shares no divisor with 1000, so the 400 numbers are all different (0, 919, 838
  // and so on). The text between them repeats, which leaves the two levels something to do
  // differently.
  for (int i = 0; i < 400; ++i) text += "entry " + std::to_string(i * 7919 % 1000) + ": a sense; ";
  writeFile(dir / "in", text);
  const auto r = qvdump({"compress", (dir / "in").string(), (dir / "in.lz").string(), "--best"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::vector<uint8_t> best =
      qv::compressBuffer(bytes, text.size(), qv::CompressionLevel::Best);
  // Compared with EXPECT_TRUE so that a failure does not print two binary streams.
  EXPECT_TRUE(readFile(dir / "in.lz") == std::string(best.begin(), best.end()));
  // Also requires the best level to win on this text; if both levels gave equal streams, the
  // comparison above could not tell whether --best had been obeyed.
  EXPECT_LT(best.size(), qv::compressBuffer(bytes, text.size()).size());
  ASSERT_EQ(qvdump({"expand", (dir / "in.lz").string(), (dir / "out").string()}).exitCode, 0);
  EXPECT_EQ(readFile(dir / "out"), text);
  // --best belongs to compress alone.
  EXPECT_EQ(qvdump({"expand", (dir / "in.lz").string(), (dir / "o2").string(), "--best"}).exitCode,
            2);
}

TEST(QvdumpStreamTest, FailedExpandLeavesAnExistingOutputAlone) {
  qvtest::TempDir dir;
  writeFile(dir / "bad.lz", std::string("\x00\x00\x05", 3));
  writeFile(dir / "out", "keep me");
  EXPECT_EQ(qvdump({"expand", (dir / "bad.lz").string(), (dir / "out").string()}).exitCode, 1);
  EXPECT_EQ(readFile(dir / "out"), "keep me");
  // The listing also shows that a failed run leaves no partly written file beside the old output.
  EXPECT_EQ(qvtest::listFiles(dir.path()), (std::vector<std::string>{"bad.lz", "out"}));
}

// ---- databases made by the builder ------------------------------------------------

std::vector<std::string> linesOf(const std::vector<TinyEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& [h, d] : entries) lines.push_back(h + "\t" + d);
  return lines;
}

// Takes the in-process builder from BuildFixture. The parameter is the number of entries; a TEST_F
// on this class, such as the one with sixty thousand, has no parameter and must not call
// GetParam().
class QvdumpBuiltTest : public qvtest::BuildFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  // Returns a value, so it can only use EXPECT: after a failed build the test goes on, with the
  // builder's last fatal message in the report.
  std::string buildFrom(const std::vector<std::string>& lines) {
    writeWordList(lines);
    EXPECT_TRUE(build()) << (fatal().empty() ? "" : fatal().back());
    return output();
  }
};

// Export and build again: the same records, entry for entry.
TEST_P(QvdumpBuiltTest, ExportBuildsBackTheSameRecords) {
  const uint32_t seed = 500 + static_cast<uint32_t>(GetParam());
  std::printf("seed %u\n", seed);
  const std::string first = buildFrom(linesOf(qvtest::syllableEntries(GetParam(), seed)));
  writeFile(out_ / "first.pdb", first);
  const auto verify = qvdump({"verify", (out_ / "first.pdb").string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  // The export goes to words.tab in the work folder, and the build() below is given no list of its
  // own. That path must therefore be the fixture's word list; otherwise the first list would be
  // built twice and the test would prove nothing.
  const auto r = qvdump({"export", (out_ / "first.pdb").string(), "--format=tab",
                         "--outfile=" + (work_ / "words.tab").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  ASSERT_TRUE(build());
  const std::string second = output();
  // The first 32 bytes are the name field. Name and records are compared, but not the rest of the
  // container header, which holds the dates.
  EXPECT_EQ(second.substr(0, 32), first.substr(0, 32));
  EXPECT_EQ(qvtest::splitRecords(second), qvtest::splitRecords(first));
}

// A list of no entries builds nothing (BuilderTest.NoEntriesAreRefused).
INSTANTIATE_TEST_SUITE_P(Sizes, QvdumpBuiltTest, ::testing::Values(1, 2000, 20000),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return "Entries" + std::to_string(p.param);
                         });

TEST_F(QvdumpBuiltTest, LookupFindsEveryHeadwordOfSixtyThousand) {
  const uint32_t seed = 60000;
  std::printf("seed %u\n", seed);
  const auto entries = qvtest::syllableEntries(60000, seed);
  buildFrom(linesOf(entries));
  // Uses the reader in this process, since starting the program sixty thousand times would take
  // far too long. The command line is tried below for three entries only.
  qv::DatabaseReader reader;
  ASSERT_TRUE(reader.open(outputPath().string(), qv::DatabaseReader::Mode::Structure));
  ASSERT_TRUE(reader.sound());
  size_t most = 0;
  const qv::Language cState;
  // The list must be in database order without repeated headwords: entry i has to be the only
  // match for its headword and has to be stored at number i.
  for (size_t i = 0; i < entries.size(); ++i) {
    const qv::LookupResult found = qv::lookupWord(reader, entries[i].first, cState);
    ASSERT_EQ(found.error, "") << entries[i].first;
    ASSERT_EQ(found.matches.size(), 1u) << "entry " << i << " " << entries[i].first;
    EXPECT_EQ(found.matches[0].entry, i);
    ASSERT_EQ(found.matches[0].definition, entries[i].second) << "entry " << i;
    // Keeps the worst case of all lookups, so the bound below holds for each headword and not just
    // on average.
    most = std::max(most, found.wordChunksDecoded);
  }
  // A lookup decodes only the chunks of one node's range, never all of them.
  EXPECT_LT(most, reader.chunks(qv::ChunkKind::Word).size() / 4);
  // And through the command line, for a few of them, upper-cased.
  for (size_t i : {size_t{0}, size_t{12345}, entries.size() - 1}) {
    std::string upper = entries[i].first;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F are where char is signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Typed and shown in UTF-8.
    std::string typed, shown;
    ASSERT_TRUE(qv::convertText(upper, "windows-1252", "UTF-8", typed));
    ASSERT_TRUE(qv::convertText(entries[i].first, "windows-1252", "UTF-8", shown));
    const auto r = qvdump({"lookup", outputPath().string(), typed});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the first line is compared: the headword as stored, in lower case, although the word
    // was typed in upper case.
    EXPECT_EQ(r.out.substr(0, shown.size() + 1), shown + "\n");
  }
}

// ---- round trips through the compiler ---------------------------------------------

// A word list (stored form) with what the length pass cuts: definitions over
// 8000 bytes, headwords over 25 bytes, and both together.
std::vector<TinyEntry> compilerWordList(uint32_t seed) {
  auto entries = qvtest::syllableEntries(3000, seed);
  // The repeated text is 44 bytes long, with its line break at position 30. The total must stay
  // above the longest piece taken below, 20000 bytes.
  std::string text;
  while (text.size() < 30000) text += "a longer sense, with \"quotes\" \nand a break. ";
  // The lengths lie around the two limits: 16000 is exactly two full definitions and 8001 is one
  // byte too many. "zheadword of twenty-five!" has exactly 25 bytes and so is not cut itself,
  // while the last two headwords are, one with a short definition and one with a long one.
  entries.push_back({"zlong", text.substr(0, 20000)});
  entries.push_back({"zexactly", text.substr(0, 16000)});
  entries.push_back({"zheadword of twenty-two", text.substr(0, 9000)});
  entries.push_back({"zheadword of twenty-five!", text.substr(0, 8001)});
  entries.push_back({"zheadword that runs past the limit", "short"});
  entries.push_back({"zother headword that runs past the limit", text.substr(0, 12000)});
  // Cuts at every place of the repeated text, spaces and line breaks too.
  for (size_t k = 0; k < 46; ++k)
    if (text[k] != '\n')  // a stored text never begins with the LF of a line break
      entries.push_back({"zshift" + std::to_string(100 + k), text.substr(k, 8050)});
  return entries;
}

// Quotes each field whether it needs it or not and doubles the quotes inside, so a"b becomes
// "a""b" between quotes. The breaks are escaped first, which keeps each entry on one line of the
// list.
std::string csvField(const std::string& stored) {
  std::string f = "\"";
  for (char c : qvtest::escapeStored(stored)) {
    if (c == '"') f += '"';
    f += c;
  }
  return f + "\"";
}

// The same word serves as the suffix of the list files, as the value of --format and as the choice
// between the two ways of writing the list.
struct RoundTripFormat {
  const char* name;
  std::string format;  // of the word list given to the compiler and of the export
};

void PrintTo(const RoundTripFormat& c, std::ostream* os) { *os << c.name; }

class CompilerRoundTripTest : public ::testing::TestWithParam<RoundTripFormat> {};

// Built, exported and built again with the command qvdump suggests: the same
// records, and the same name.
TEST_P(CompilerRoundTripTest, ExportBuildsBackTheSameRecords) {
  const std::string& format = GetParam().format;
  const uint32_t seed = 4242;
  std::printf("seed %u\n", seed);
  // The compiler gets one folder for its TEMP and another to work in. The relative names in the
  // arguments refer to the second.
  qvtest::TempDir temp, cwd;
  std::string list;
  std::vector<std::string> args = {"--infile=list." + format, "--outfile=first.pdb"};
  if (format == "csv") {
    list =
        "#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Trip]-TITLE=[T]-UNICODE=[0]-LARGEFONT=[1]"
        "-DEBUG_MODE=[0]-ABOUT=[About\\nit]-ABBREVIATION=[fr. French\\nde. German]\r\n";
    for (const auto& [h, d] : compilerWordList(seed))
      list += csvField(h) + "," + csvField(d) + "\r\n";
  } else {
    // A tab list has no header line, so the source format, the identifier and the Unicode flag
    // have to be given as options.
    for (const auto& [h, d] : compilerWordList(seed))
      list += qvtest::escapeStored(h) + "\t" + qvtest::escapeStored(d) + "\r\n";
    args.insert(args.end(), {"--source_format=tab", "--id=Trip", "--unicode=1"});
  }
  writeFile(cwd / ("list." + format), list);
  const auto first = qvtest::runCompiler(args, cwd.str(), temp.str());
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const std::string firstPdb = (cwd / "first.pdb").string();
  const auto verify = qvdump({"verify", firstPdb});
  EXPECT_EQ(verify.exitCode, 0) << verify.out;

  const std::string back = (cwd / ("back." + format)).string();
  const auto exported = qvdump({"export", firstPdb, "--format=" + format, "--outfile=" + back});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // A warning would mean that an entry cannot come back as it was, and then the comparison of
  // records at the end could not hold.
  EXPECT_EQ(exported.err.find("warning"), std::string::npos) << exported.err;
  // The list has 3000 + 6 + 45 = 3051 entries, since one of the 46 shifts begins with a line break
  // and is left out. The 49 joined ones are the 45 shifts and the four long definitions whose
  // headwords fit. The entry with both headword and definition too long comes back as its two
  // parts, which makes 3052.
  EXPECT_NE(exported.err.find("3052 entries written (49 joined from their cut parts)"),
            std::string::npos)
      << exported.err;

  // The command qvdump suggests, word by word.
  const std::string lead = "qvdump: build it again with: qvmakerc ";
  const size_t at = exported.err.find(lead);
  ASSERT_NE(at, std::string::npos) << exported.err;
  const std::string command =
      exported.err.substr(at + lead.size(), exported.err.find('\n', at) - at - lead.size());
  std::vector<std::string> again;
  // Splits at single spaces and undoes no shell quoting, so the identifier and the folder paths
  // must hold no space here. Quoted names are covered by PrintedCommandRunsInAShellAsItIs.
  for (size_t p = 0; p < command.size();) {
    // The last word has no space behind it; the minimum then ends it at the end of the command.
    const size_t end = std::min(command.find(' ', p), command.size());
    const std::string word = command.substr(p, end - p);
    // LANGUAGE only marks where the user names a language and is not a language itself. The first
    // build named none, so the second must not either.
    if (word != "--source_language=LANGUAGE") again.push_back(word);
    p = end + 1;
  }
  again.push_back("--outfile=second.pdb");
  const auto second = qvtest::runCompiler(again, cwd.str(), temp.str());
  ASSERT_EQ(second.exitCode, 0) << second.out;
  const std::string a = readFile(firstPdb), b = readFile(cwd / "second.pdb");
  EXPECT_EQ(b.substr(0, 32), a.substr(0, 32));
  // Compared one by one, after the counts, so that a failure names the record that differs.
  const auto ra = qvtest::splitRecords(a), rb = qvtest::splitRecords(b);
  ASSERT_EQ(rb.size(), ra.size());
  for (size_t k = 0; k < ra.size(); ++k) EXPECT_EQ(rb[k], ra[k]) << "record " << k;
}

// The best level, by option and by the header line's key: a smaller database
// that verifies, exports the same word list as the standard one and is told
// apart by info.
TEST(CompilerBestLevelTest, VerifiesAndExportsTheSameWordListAsTheStandard) {
  qvtest::TempDir temp, cwd;
  const std::string header =
      "#@!Glossaview!@#-VERSION=[1.3.5]-ID=[Best]-TITLE=[T]-UNICODE=[0]-LARGEFONT=[0]"
      "-DEBUG_MODE=[0]-ABOUT=[]-ABBREVIATION=[]";
  std::string entries;
  for (const auto& [h, d] : compilerWordList(77))
    entries += csvField(h) + "," + csvField(d) + "\r\n";
  writeFile(cwd / "plain.csv", header + "\r\n" + entries);
  // The key is added to the end of the header line, before its line end; the entries are the same
  // in both files.
  writeFile(cwd / "keyed.csv", header + "-COMPRESSION=[best]\r\n" + entries);
  struct Build {
    const char* outfile;
    std::vector<std::string> args;
  };
  // Four builds of one list: neither key nor option, the option alone, the key alone, and a key
  // that the option contradicts.
  const Build builds[] = {
      {"standard.pdb", {"--infile=plain.csv"}},
      {"best.pdb", {"--infile=plain.csv", "--compression=best"}},
      {"keyed.pdb", {"--infile=keyed.csv"}},
      {"keyedstandard.pdb", {"--infile=keyed.csv", "--compression=standard"}},
  };
  std::map<std::string, std::vector<std::string>> records;
  for (const Build& b : builds) {
    std::vector<std::string> args = b.args;
    args.push_back(std::string("--outfile=") + b.outfile);
    const auto r = qvtest::runCompiler(args, cwd.str(), temp.str());
    ASSERT_EQ(r.exitCode, 0) << b.outfile << ": " << r.out;
    records[b.outfile] = qvtest::splitRecords(readFile(cwd / b.outfile));
  }
  // The key stands for the option, and the option wins over the key.
  EXPECT_TRUE(records["keyed.pdb"] == records["best.pdb"]);
  // Taken with the comparison below that best and standard differ, this shows that the option
  // decides when the key says something else.
  EXPECT_TRUE(records["keyedstandard.pdb"] == records["standard.pdb"]);
  EXPECT_FALSE(records["best.pdb"] == records["standard.pdb"]);
  const std::string standardPdb = (cwd / "standard.pdb").string();
  const std::string bestPdb = (cwd / "best.pdb").string();
  EXPECT_LT(readFile(bestPdb).size(), readFile(standardPdb).size());
  // The level changes how each chunk is packed, not how the entries are divided into records.
  ASSERT_EQ(records["best.pdb"].size(), records["standard.pdb"].size());

  std::string lists[2];
  for (int k = 0; k < 2; ++k) {
    const std::string& pdb = k == 0 ? standardPdb : bestPdb;
    const auto verify = qvdump({"verify", pdb});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    const auto exported = qvdump({"export", pdb});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    lists[k] = exported.out;
  }
  EXPECT_FALSE(lists[0].empty());
  EXPECT_TRUE(lists[0] == lists[1]) << "the two levels export different word lists";

  const auto standardInfo = qvdump({"info", standardPdb});
  EXPECT_NE(standardInfo.out.find("Compression level: standard ("), std::string::npos)
      << standardInfo.out;
  const auto bestInfo = qvdump({"info", bestPdb});
  EXPECT_NE(bestInfo.out.find("Compression level: best: streams of "), std::string::npos)
      << bestInfo.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, CompilerRoundTripTest,
                         ::testing::Values(RoundTripFormat{"Csv", "csv"},
                                           RoundTripFormat{"Tab", "tab"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// ---- a French build: repeated sibling nodes, words typed in UTF-8 ------------------

TEST(QvdumpFrenchBuild, LookupAndVerifyFollowTheIndexAsTheCompilerBuildsIt) {
  // French order mixes accented and plain first letters: e, é, e; the
  // level-1 nodes repeat 'e' around the 0xE9 node. The list comes in UTF-8
  // with a byte-order mark and is stored in Windows-1252.
  qvtest::TempDir temp, cwd;
  // The lines are out of order on purpose, because the compiler has to sort them: abc, âge, azur,
  // eat, éclair, école, edge. On level 1 this gives the nodes a, â, a, e, é, e. Only azur and edge
  // stand behind a repeated node, the two headwords that verify notes below.
  writeFile(cwd / "fr.csv",
            "\xEF\xBB\xBF"
            "eat,manger\r\n\xC3\xA9"
            "clair,flash\r\nedge,bord\r\n\xC3\xA9"
            "cole,school\r\nabc,alphabet\r\n\xC3\xA2"
            "ge,age\r\nazur,blue\r\n");
  const auto built = qvtest::runCompiler(
      {"--infile=fr.csv", "--outfile=fr.pdb", "--source_language=French"}, cwd.str(), temp.str());
  ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
  const std::string db = (cwd / "fr.pdb").string();

  const auto ecole = qvdump({"lookup", db,
                             "\xC3\x89"
                             "COLE",
                             "--source_language=French"});
  EXPECT_EQ(ecole.exitCode, 0) << ecole.err;
  // Seventeen bytes: é takes 2, "cole" 4, the line end and the indent 5, and "school" 6.
  EXPECT_EQ(ecole.out.substr(0, 17),
            "\xC3\xA9"
            "cole\n    school");
  // Behind the 0xE9 node, under the second 'e' node.
  const auto edge = qvdump({"lookup", db, "edge", "--source_language=French"});
  EXPECT_EQ(edge.exitCode, 0) << edge.err;
  EXPECT_EQ(edge.out.substr(0, 9), "edge\n    ");

  const auto verify = qvdump({"verify", db, "--source_language=French"});
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("note: 2 headwords are reached only through a repeated prefix node "
                            "('a', 'e'), for example 'azur'"),
            std::string::npos)
      << verify.out;
  // The same two headwords count as faults under --strict, so a sound French database ends with
  // exit code 1 here.
  const auto strict = qvdump({"verify", db, "--source_language=French", "--strict"});
  EXPECT_EQ(strict.exitCode, 1) << strict.out;

  // A character the code page lacks cannot be a headword of the database.
  const auto cyrillic = qvdump({"lookup", db, "\xD0\x96", "--source_language=French"});
  // Exit code 1 and not 2: the word is valid UTF-8 and the command line is right, the database
  // just cannot hold it.
  EXPECT_EQ(cyrillic.exitCode, 1);
  EXPECT_NE(cyrillic.err.find("holds U+0416, which windows-1252 cannot hold"), std::string::npos)
      << cyrillic.err;
  // Export keeps the database's bytes unless asked for another encoding.
  const auto raw = qvdump({"export", db, "--format=tab"});
  EXPECT_NE(raw.out.find("\xE9"
                         "cole\tschool\r\n"),
            std::string::npos);
  const auto utf8 = qvdump({"export", db, "--format=tab", "--encoding=UTF-8"});
  EXPECT_NE(utf8.out.find("\xC3\xA9"
                          "cole\tschool\r\n"),
            std::string::npos);
  // The suggested command must repeat the encoding, since the exported list is no longer in the
  // code page of the database.
  EXPECT_NE(utf8.err.find(" --encoding=UTF-8"), std::string::npos) << utf8.err;

  // The same list as a Unicode dictionary: UTF-8 headwords in French order,
  // folded only in ASCII, read back as UTF-8 under the same language.
  const auto unicode = qvtest::runCompiler(
      {"--infile=fr.csv", "--outfile=fru.pdb", "--source_language=French", "--unicode=1"},
      cwd.str(), temp.str());
  ASSERT_EQ(unicode.exitCode, 0) << unicode.out << unicode.err;
  const std::string udb = (cwd / "fru.pdb").string();
  const auto uverify = qvdump({"verify", udb, "--source_language=French"});
  EXPECT_EQ(uverify.exitCode, 0) << uverify.out << uverify.err;
  const auto uecole = qvdump({"lookup", udb,
                              "\xC3\xA9"
                              "cole",
                              "--source_language=French"});
  EXPECT_EQ(uecole.exitCode, 0) << uecole.err;
  // No --encoding is given, yet the output is UTF-8, because these are the database's own bytes.
  const auto uexport = qvdump({"export", udb, "--format=tab"});
  // French order: azur, âge ... eat, éclair, école, edge.
  EXPECT_LT(uexport.out.find("eat\t"), uexport.out.find("\xC3\xA9"
                                                        "clair\t"));
  EXPECT_LT(uexport.out.find("\xC3\xA9"
                             "cole\t"),
            uexport.out.find("edge\t"));
}

namespace {

// The printed command, run by a shell as the user would run it, builds the
// database under its own name and runs nothing else.
TEST(QvdumpExportTest, PrintedCommandRunsInAShellAsItIs) {
  qvtest::TempDir cwd;
  qvtest::TempDir temp;
  qvtest::TinyOptions o;
  o.name = kShellName;
  writeFile(cwd / "first.pdb", qvtest::buildTinyDatabase(kSmall, o));
  // Runs in the folder itself with relative names, so the printed command holds relative names too
  // and must be run from the same folder below.
  const auto exported = qvtest::runProgram(
      QVDUMP_PATH, {"export", "first.pdb", "--format=tab", "--outfile=back.tab"}, cwd.str(), {});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Unlike in CompilerRoundTripTest, the lead stops before the program name, because here the
  // shell has to find qvmakerc itself.
  const std::string lead = "qvdump: build it again with: ";
  const size_t at = exported.err.find(lead);
  ASSERT_NE(at, std::string::npos) << exported.err;
  const std::string printed =
      exported.err.substr(at + lead.size(), exported.err.find('\n', at) - at - lead.size());
  // The author names the language; the C state here.
  const std::string command = replaceAll(printed, " --source_language=LANGUAGE", "");
  // The printed command names the compiler without a path, so its folder goes into PATH. With /bin
  // beside it the shell could also find touch, so a name that was split at the semicolon would
  // have its effect.
  const std::string bin = qvtest::fs::path(QVMAKERC_PATH).parent_path().string();
  const auto built = qvtest::runProgram("/bin/sh", {"-c", command + " --outfile=second.pdb"},
                                        cwd.str(), {{"TEMP", temp.str()}, {"PATH", bin + ":/bin"}});
  ASSERT_EQ(built.exitCode, 0) << command << "\n" << built.out << built.err;
  // X is the file that the second half of the name would create if the shell ran it as a command.
  EXPECT_FALSE(qvtest::fs::exists(cwd / "X"));
  const std::string db = readFile(cwd / "second.pdb");
  // The name is read up to its first zero byte, which is meaningful only if the whole 32-byte name
  // field is there.
  ASSERT_GE(db.size(), 32u);
  EXPECT_EQ(std::string(db.c_str()), kShellName);
}

}  // namespace

namespace {

// A database whose every chunk is 8190 one-byte records (8190 bytes 0x01,
// empty headwords and definitions): about one entry per byte of the file,
// with record headers, chunk indexes and the header record filled to match.
std::string decompressionBomb(size_t recordsPerKind) {
  const std::string plain(8190, '\x01');
  const std::vector<uint8_t> packed =
      qv::compressBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  std::string stream(packed.begin(), packed.end());
  // Keeps the length of a stream even, so all ten chunks begin at even offsets: 110 plus a
  // multiple of that length. The stored chunk size includes the added byte.
  if (stream.size() % 2 == 1) stream += '\0';
  const uint32_t perChunk = 8190, perRecord = perChunk * 10;
  // The 110 bytes are a 10-byte head and ten chunk entries of 10 bytes. The head holds the chunk
  // count, the first entry number and the number of entries; the last two of these are filled in
  // for each record below.
  std::string dataRecord(110, '\0');
  qvtest::putBe16(dataRecord, 0, 10);
  for (size_t k = 0; k < 10; ++k) dataRecord += stream;
  std::vector<std::string> records;
  records.emplace_back(550, '\0');  // header record, filled below
  records.emplace_back(2, '\0');    // a prefix table of no node
  std::string index;
  std::vector<std::string> data;
  for (size_t r = 0; r < recordsPerKind; ++r) {
    std::string rec = dataRecord;
    // Entry numbers run on from record to record: 81900 entries each, so record 1 begins at entry
    // 81900 and its second chunk at 81900 + 8190 = 90090.
    qvtest::putBe32(rec, 2, static_cast<uint32_t>(r * perRecord));
    qvtest::putBe32(rec, 6, perRecord);
    for (size_t k = 0; k < 10; ++k) {
      // Place of chunk k's entry: its stream offset, stream size, first entry number and entry
      // count follow from there. For k = 9 it begins at 100 and ends at 110, where the first
      // stream starts.
      const size_t d = 10 + 10 * k;
      qvtest::putBe16(rec, d, static_cast<uint16_t>(110 + k * stream.size()));
      qvtest::putBe16(rec, d + 2, static_cast<uint16_t>(stream.size()));
      qvtest::putBe32(rec, d + 4, static_cast<uint32_t>(r * perRecord + k * perChunk));
      qvtest::putBe16(rec, d + 8, static_cast<uint16_t>(perChunk));
    }
    // The index holds an exact copy of each data record's head. A difference would be a fault of
    // its own and could stop the commands with another message.
    index += rec.substr(0, 110);
    data.push_back(rec);
  }
  // Headwords and definitions have the same streams and the same entry counts, so one index serves
  // as record 2 and again as record 3. The data records are added twice for the same reason.
  records.push_back(index);
  records.push_back(index);
  for (int kind = 0; kind < 2; ++kind) records.insert(records.end(), data.begin(), data.end());
  std::string& h = records[0];
  // The last four values are the places in the vector above: the two indexes at 2 and 3, the first
  // word data record at 4 and the first definition data record at 4 + recordsPerKind. The loop
  // starts at 1 because the 32-bit value written first already covers bytes 0 to 3.
  const uint16_t fields[] = {1, 1, 1, 2, 3, 4, static_cast<uint16_t>(4 + recordsPerKind)};
  qvtest::putBe32(h, 0, 1);
  for (size_t i = 1; i < std::size(fields); ++i) qvtest::putBe16(h, 2 + 2 * i, fields[i]);
  qvtest::putBe32(h, 26, static_cast<uint32_t>(recordsPerKind * perRecord));

  std::string db(78, '\0');
  db.replace(0, 4, "Bomb");
  qvtest::putBe16(db, 34, 1);
  db.replace(60, 8, "DICTGlsv");
  qvtest::putBe16(db, 76, static_cast<uint16_t>(records.size()));
  // Offset of record 0: the 78-byte header, 8 bytes for each record and the 2 zero bytes added
  // after the list. With 300 records of each kind that is 78 + 8 x 604 + 2 = 4912.
  uint32_t offset = static_cast<uint32_t>(78 + 8 * records.size() + 2);
  for (const std::string& r : records) {
    std::string entry(8, '\0');
    qvtest::putBe32(entry, 0, offset);
    db += entry;
    offset += static_cast<uint32_t>(r.size());
  }
  db += std::string(2, '\0');
  for (const std::string& r : records) db += r;
  // Comes last, because the sum covers the header record, which must be complete by then. With a
  // wrong sum the database would be refused as unsound, not for its size.
  qvtest::fixHeaderCrc(db);
  return db;
}

// Under an address space of 1 GB, where holding the 24 million entries
// would take several, each command refuses the database with its message.
TEST(QvdumpMemoryTest, DecompressionBombIsRefusedWithinTheBound) {
  qvtest::TempDir dir;
  // 300 records of each kind claim 300 x 81900 = 24,570,000 entries.
  const std::string bomb = decompressionBomb(300);
  writeFile(dir / "bomb.pdb", bomb);
  std::printf("bomb of %zu bytes claiming %u entries\n", bomb.size(), 300u * 81900u);
  qvtest::ChildSetup limits;
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer reserves terabytes of shadow address space, so the
  // sanitizer build checks the message and exit code without the limit.
  limits.addressSpace = 1LL << 30;
#endif
  // Ends a run that hangs, since the address space limit does not bound time.
  limits.wallSeconds = 120;
  for (const char* command : {"info", "verify", "export"}) {
    const auto r = qvtest::runProgram(QVDUMP_PATH, {command, (dir / "bomb.pdb").string()},
                                      dir.str(), {}, limits);
    // Exit code 2 tells the refusal from a fault found in the database (1) and from a child that
    // died for lack of memory.
    EXPECT_EQ(r.exitCode, 2) << command << ": " << r.err;
    EXPECT_NE(r.err.find("bomb.pdb: its entries take more than"), std::string::npos)
        << command << ": " << r.err;
  }
}

// The whole info output of the example word list's database, against the
// golden file tests/data/sample_info.txt (QV_CLI_REFRESH=1 rewrites it
// after a deliberate change).
TEST(QvdumpGoldenTest, InfoOfTheExampleDatabase) {
  qvtest::TempDir work;
  const std::string list = std::string(QV_SOURCE_DIR) + "/examples/sample.csv";
  // SOURCE_DATE_EPOCH pins the creation date, which info prints; with the current time the output
  // would differ on each run.
  const qvtest::RunResult built =
      qvtest::runCompiler({"--infile=" + list, "--outfile=sample.pdb", "--source_language=English"},
                          work.str(), work.str(), {{"SOURCE_DATE_EPOCH", "1700000000"}});
  ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
  // The short name, relative to the working folder, keeps the path of the temporary folder out of
  // the output that is compared.
  const qvtest::RunResult info =
      qvtest::runProgram(QVDUMP_PATH, {"info", "sample.pdb"}, work.str(), {});
  const std::string golden = std::string(QV_TEST_DATA) + "/sample_info.txt";
  // The golden file is written before it is read back, so in a refresh run the comparison below
  // passes by itself. Look at the changed file before keeping it.
  if (std::getenv("QV_CLI_REFRESH") != nullptr) qvtest::writeFile(golden, info.out);
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.out, qvtest::readFile(golden));
  EXPECT_EQ(info.err, "");
}

}  // namespace

namespace {

// A file larger than any database of the format is refused from its size,
// before it is read: here 2 GiB (sparse) under an address space of 1 GB.
// One byte over the largest database is refused too.
TEST(QvdumpMemoryTest, FileLargerThanTheFormatAllowsIsRefusedUnread) {
  qvtest::TempDir dir;
  writeFile(dir / "huge.pdb", "");
  qvtest::ChildSetup limits;
#ifndef __SANITIZE_ADDRESS__
  limits.addressSpace = 1LL << 30;
#endif
  limits.wallSeconds = 120;
  // The second size is the smallest that must be refused. The limit is also spelled out in the
  // expected message, so a change of kMaxDatabaseSize needs a change there as well.
  for (const unsigned long long size : {2ULL << 30, qv::db::kMaxDatabaseSize + 1ULL}) {
    // Sets the length without writing data: the file grows from empty to 2 GiB and is then cut
    // down for the second round.
    qvtest::fs::resize_file(dir / "huge.pdb", size);
    for (const char* command : {"info", "verify"}) {
      const auto r = qvtest::runProgram(QVDUMP_PATH, {command, (dir / "huge.pdb").string()},
                                        dir.str(), {}, limits);
      EXPECT_EQ(r.exitCode, 2) << command << ": " << r.err;
      EXPECT_NE(r.err.find("huge.pdb: not a dictionary database: it is " + std::to_string(size) +
                           " bytes, more than the 78586137 bytes the format allows"),
                std::string::npos)
          << command << ": " << r.err;
    }
  }
}

}  // namespace
