// The compiler's command line as data: arguments, environment, expected exit
// code and output, each run against the built program with a fresh TEMP.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using qvtest::banner;
using qvtest::readFile;

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // "@TEMP" in a value is the fresh folder
  int exitCode;
  std::string out;  // after the banner; "@USAGE" is the usage text
};

std::string usage() { return readFile(std::string(QV_TEST_DATA) + "/usage.txt"); }

const std::string kVersionLine = "qvmakerc version 1.3.5\n";
const std::string kTempReport = "qvmakerc error: Could not retrieve TEMP folder\n";
const std::string kSyntax = "qvmakerc error: Command line syntax is wrong\n";
const std::string kUndefinedFormat = "qvmakerc error: undefined source format\n";
const std::string kJobsWrong = "qvmakerc error: value for the '--jobs=' options is wrong\n";
const std::string kCompressionWrong =
    "qvmakerc error: value for the '--compression=' options is wrong\n";
std::string unrecognized(const std::string& arg) {
  return "qvmakerc: unrecognized options '" + arg +
         "'\nqvmakerc: use the '--help' option for usage information\n";
}

std::vector<CliCase> cases() {
  const std::string id32(32, 'x');
  const std::string id31(31, 'x');
  return {
      {"Version", {"--version"}, {}, 0, kVersionLine},
      {"VersionAfterId", {"--id=x", "--version"}, {}, 0, kVersionLine},
      {"VersionBeforeId", {"--version", "--id=x"}, {}, 0, kVersionLine},
      {"UpperCaseHelp", {"--HELP"}, {}, 0, "@USAGE"},
      {"HelpWithOtherWord", {"--help", "Source_Language"}, {}, 0, "@USAGE"},
      {"HelpInsideValue", {"--outfile=my--help.pdb"}, {}, 0, "@USAGE"},
      // Without TEMP the working folder is TMPDIR or the user's own folder.
      {"TempUnset", {"--help"}, {{"TEMP", qvtest::kUnset}}, 0, "@USAGE"},
      {"TempAndTmpdirUnset",
       {"--version"},
       {{"TEMP", qvtest::kUnset}, {"TMPDIR", qvtest::kUnset}},
       0,
       kVersionLine},
      {"TempEmpty", {"--version"}, {{"TEMP", ""}}, 1, kTempReport},
      {"TempEmptyWithTmpdir", {"--version"}, {{"TEMP", ""}, {"TMPDIR", "/tmp"}}, 1, kTempReport},
      // Nothing was built: the run fails, so that make and scripts see it.
      {"Unrecognized", {"--bogus", "--version"}, {}, 1, unrecognized("--bogus")},
      {"UnrecognizedKeepsCase", {"--Bogus=X"}, {}, 1, unrecognized("--Bogus=X")},
      {"UnrecognizedWithoutEquals", {"--infile", "x.csv"}, {}, 1, unrecognized("--infile")},
      {"UnrecognizedShortHelp", {"-h"}, {}, 1, unrecognized("-h")},
      {"MisspeltLanguageOption",
       {"--sourcelanguage=French"},
       {},
       1,
       unrecognized("--sourcelanguage=French")},
      // --check is a whole argument: the other names are found first, and a
      // longer argument is no --check.
      {"CheckInsideAValue", {"--outfile=my--check.pdb", "--version"}, {}, 0, kVersionLine},
      {"HelpInsideCheck", {"--check--help"}, {}, 0, "@USAGE"},
      {"CheckIsNoPrefix", {"--checks"}, {}, 1, unrecognized("--checks")},
      {"CheckLeavesTheNextOption", {"--check", "--version"}, {}, 0, kVersionLine},
      {"CheckWithValue", {"--check=1"}, {}, 1, unrecognized("--check=1")},
      {"CutLongTwo",
       {"--cutlong=2"},
       {},
       1,
       "qvmakerc error: value for the '--cutlong=' options is wrong\n"},
      {"CutLongOneX", {"--cutlong=1x", "--version"}, {}, 0, kVersionLine},
      {"CutLongDoubleZero", {"--cutlong=00", "--version"}, {}, 1, kSyntax},
      {"CutLongSpaceZero", {"--cutlong= 0", "--version"}, {}, 1, kSyntax},
      {"CutLongEmpty", {"--cutlong="}, {}, 1, kSyntax},
      {"CutLongLetter", {"--cutlong=x"}, {}, 1, kSyntax},
      {"CutLongZero", {"--cutlong=0", "--version"}, {}, 0, kVersionLine},
      {"UnicodeTwo",
       {"--unicode=2"},
       {},
       1,
       "qvmakerc error: value for the '--unicode' options is wrong\n"},
      {"UnicodeNegative",
       {"--unicode=-1"},
       {},
       1,
       "qvmakerc error: value for the '--unicode' options is wrong\n"},
      {"LargeFontHuge",
       {"--largefont=99999999999999"},
       {},
       1,
       "qvmakerc error: value for the '--largefont=' options is wrong\n"},
      {"EmptyId", {"--id="}, {}, 1, kSyntax},
      {"IdLongerThanName",
       {"--id=" + id32},
       {},
       1,
       "qvmakerc error: value for the '--id=' option is longer than 31 bytes\n"},
      {"IdOfThirtyOne", {"--id=" + id31, "--version"}, {}, 0, kVersionLine},
      {"UpperCaseFormat", {"--source_format=CSV"}, {}, 1, kUndefinedFormat},
      {"MisspeltFormat", {"--source_format=cvs"}, {}, 1, kUndefinedFormat},
      {"FormatCheckedAfterOptions",
       {"--source_format=x", "--bogus"},
       {},
       1,
       unrecognized("--bogus")},
      {"OptionNameInUpperCase", {"--ID=", "--version"}, {}, 1, kSyntax},
      {"FatalStopsAtItsArgument", {"--id=", "--bogus"}, {}, 1, kSyntax},
      {"JobsOne", {"--jobs=1", "--version"}, {}, 0, kVersionLine},
      {"JobsMost", {"--JOBS=32", "--version"}, {}, 0, kVersionLine},
      {"JobsZero", {"--jobs=0"}, {}, 1, kJobsWrong},
      {"JobsAboveMost", {"--jobs=33"}, {}, 1, kJobsWrong},
      {"JobsNegative", {"--jobs=-2"}, {}, 1, kJobsWrong},
      {"JobsLetter", {"--jobs=x"}, {}, 1, kSyntax},
      {"JobsWithoutValue", {"--jobs"}, {}, 1, unrecognized("--jobs")},
      // Another option's name in the argument wins over --jobs=, wherever
      // it stands, and --jobs= in another option's value is that option's.
      {"JobsValueNamesVersion", {"--jobs=0--version"}, {}, 0, kVersionLine},
      {"JobsInOutfileValue", {"--outfile=a--jobs=0.pdb", "--version"}, {}, 0, kVersionLine},
      {"JobsInLanguageValue", {"--source_language=--jobs=99", "--version"}, {}, 0, kVersionLine},
      {"JobsBeforeDebugName", {"--debug--jobs=0", "--version"}, {}, 0, kVersionLine},
      {"CompressionBest", {"--compression=best", "--version"}, {}, 0, kVersionLine},
      {"CompressionStandard", {"--COMPRESSION=standard", "--version"}, {}, 0, kVersionLine},
      {"CompressionOtherValue", {"--compression=fast"}, {}, 1, kCompressionWrong},
      {"CompressionValueInCapitals", {"--compression=Best"}, {}, 1, kCompressionWrong},
      {"CompressionEmptyValue", {"--compression="}, {}, 1, kSyntax},
      {"CompressionWithoutValue", {"--compression"}, {}, 1, unrecognized("--compression")},
      {"CompressionInOutfileValue",
       {"--outfile=a--compression=x.pdb", "--version"},
       {},
       0,
       kVersionLine},
      // --encoding= is matched at the start of an argument only, before the
      // table: no option name in its value is taken, and it is never taken
      // from another option's value.
      {"EncodingBeforeVersion", {"--encoding=UTF-16LE", "--version"}, {}, 0, kVersionLine},
      {"EncodingInCapitals", {"--ENCODING=koi8-r", "--version"}, {}, 0, kVersionLine},
      {"EncodingValueHoldsAnOption",
       {"--encoding=--help"},
       {},
       1,
       "qvmakerc error: no encoding is known by the name --help\n"},
      {"EncodingUnknown",
       {"--encoding=klingon", "--version"},
       {},
       1,
       "qvmakerc error: no encoding is known by the name klingon\n"},
      {"EncodingEmpty", {"--encoding="}, {}, 1, kSyntax},
      {"EncodingInsideAnotherValue", {"--outfile=x--encoding=y--help"}, {}, 0, "@USAGE"},
      {"EncodingInsideAnIdValue", {"--id=--encoding=", "--version"}, {}, 0, kVersionLine},
      {"EncodingNotAtTheStart", {"x--encoding=UTF-8"}, {}, 1, unrecognized("x--encoding=UTF-8")},
      // Before anything is made: a misspelt name never builds in byte order.
      {"UnknownLanguage",
       {"--source_language=Frnech"},
       {},
       1,
       "qvmakerc error: unknown source language 'Frnech'\nuse '--help source_language' for the "
       "list of source languages\n"},
      {"LanguageCode",
       {"--source_format=tab", "--source_language=fr"},
       {},
       1,
       "qvmakerc error: unknown source language 'fr'\nuse '--help source_language' for the "
       "list of source languages\n"},
  };
}

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTest, ExitCodeAndOutput) {
  const CliCase& c = GetParam();
  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  std::map<std::string, std::string> env;
  for (const auto& [k, v] : c.env) env[k] = v;
  auto r = qvtest::runCompiler(c.args, cwd.str(), temp.str(), env);
  std::string expected = c.out == "@USAGE" ? usage() : c.out;
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, banner() + expected);
  EXPECT_EQ(r.err, "");
  // Nothing is made by a run that builds nothing.
  EXPECT_TRUE(qvtest::listFiles(temp.path()).empty());
  EXPECT_TRUE(qvtest::listFiles(cwd.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CliTest, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CliLongValues, PathsLongerThanSixtyFourBytesAreAccepted) {
  qvtest::TempDir temp;
  std::string longPath = "/" + std::string(200, 'p') + "/list.csv";
  auto r = qvtest::runCompiler({"--infile=" + longPath, "--version"}, temp.str(), temp.str());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, banner() + kVersionLine);
}

TEST(CliLongValues, PathBeyondThePlatformLimitIsRefused) {
  qvtest::TempDir temp;
  std::string tooLong(5000, 'p');
  auto r = qvtest::runCompiler({"--outfile=" + tooLong}, temp.str(), temp.str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("qvmakerc error: value for the '--outfile=' option is longer than"),
            std::string::npos);
}

}  // namespace
