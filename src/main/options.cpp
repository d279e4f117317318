/*
 * Turns the command line into fields of g_settings and a RunMode that tells main what to run.
 * parseOptions walks the arguments from left to right and looks for names in three stages: the two
 * that must begin an argument, then the table by substring, then the whole-argument ones. Names
 * are matched on a lower-cased copy, while values are read from the argument as typed, so paths
 * keep their case. A bad value goes to reportFatal; the code after such a report runs only when
 * the installed sink returns. An option given twice keeps its last value.
 */
#include "main/options.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/languages.h"
#include "base/printable.h"
#include "base/text_encoding.h"
#include "engine/jobs.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

namespace {

// Only this much of an argument is searched for an option name.
constexpr size_t kArgumentCopy = 511;

// The values index kOptionNames, so both lists must keep the same order. kOptOptionCount is the
// table's size and also stands for "no name found" in parseOptions.
enum Option {
  kOptHelp,
  kOptVersion,
  kOptSourceFormat,
  kOptUnicode,
  kOptLargeFont,
  kOptCutLong,
  kOptId,
  kOptOutFile,
  kOptInFile,
  kOptAbbrFile,
  kOptFontFile,
  kOptAboutFile,
  kOptKbdFile,
  kOptDebug,
  kOptSourceLanguage,
  kOptJobs,
  kOptCompression,
  kOptOptionCount
};

// Searched in this order; the first name found anywhere in the argument
// decides. "--jobs=" and "--compression=" come last and hold no other name,
// so an argument that names another option anywhere (a path with "--jobs="
// in it) stays that option's, and no other name is found in "--jobs=N" or
// in the two values of "--compression=".
constexpr const char* kOptionNames[kOptOptionCount] = {
    "--help",      "--version",     "--source_format=", "--unicode=", "--largefont=",
    "--cutlong=",  "--id=",         "--outfile=",       "--infile=",  "--abbrfile=",
    "--fontfile=", "--aboutfile=",  "--kbdfile=",       "--debug",    "--source_language=",
    "--jobs=",     "--compression="};

// Not in the table: only an argument that begins with this name is the
// option, and it is looked for first, so no option name inside its value
// (--encoding=--debug) and no option whose value holds it
// (--infile=a--encoding=b) is taken for the other.
constexpr char kEncodingOption[] = "--encoding=";

// --synonyms= is read as --encoding= is: only at the start of an argument.
constexpr char kSynonymsOption[] = "--synonyms=";

// Not in the table above: whole arguments, looked for after the table.
constexpr char kCheckOption[] = "--check";
constexpr char kMergeOption[] = "--merge";

// printUsage adds a line end to each entry, so an entry that itself ends in \n leaves a blank line
// after it.
constexpr const char* kUsage[] = {
    "Usage: qvmakerc [options]\n",
    "Examples:",
    "  qvmakerc\n    inputs none.csv file and results none.pdb file",
    "  qvmakerc --infile=\"c:\\My Documents\\dictionary.txt\" --id=\"MyDict\"\n    inputs \"c:\\My "
    "Documents\\dictionary.txt\" file and results MyDict.pdb file\n",
    "For more information see the option description below and manual file.\n",
    "Options:",
    "  --help\n        Display this information",
    "  --version\n        Report qvmakerc version",
    "  --source_format=<csv|tab>\n        Define the source file format\n          cvs: "
    "comma-separated values: \"Word\",\"Word Description\"\n          tab: tab-separated values: "
    "Word<TAB>Word Description\n        Default: cvs\n        For more information and examples "
    "refer to the manual",
    "  --unicode=0|1\n        Unicode characters present. For more information refer to the "
    "manual\n        Default: 0 - no unicode characters",
    "  --largefont=0|1\n        Default font size for the dictionary entries.\n        0 - "
    "standard\n        1 - large\n        Default: 0\n        This option is useful to display "
    "Chinese, Japan, Korean,\n        Vietnamese languages, where large fonts present better "
    "quality\n        of characters",
    "  --cutlong=0|1\n        Compatibility option for Glossaview 1.x versions",
    "  --id=\"<name 6 chars>\"\n        Dictionary ID to display in the Glossaview drop down "
    "box.\n        Default: \"none\"",
    "  --outfile=\"<output filename>\"\n        Output filename for the dictionary\n        "
    "Default: \"<id>.pdb\"",
    "  --infile=\"<input filename>\"\n        Input filename for the dictionary\n        Default: "
    "\"none.csv\"",
    "  --abbrfile=\"<abbreviations filename>\"\n        Reserved",
    "  --fontfile=\"<font filename>\"\n        Reserved",
    "  --aboutfile=\"<about filename>\"\n        Text file to specify copyright and author "
    "information for\n        the dictionary. File length is no more than 200 characters",
    "  --kbdfile=\"<kbdfile filename>\"\n        Reserved",
    "  --source_language\n        Set codepage for a source language (the language of words in the "
    "word\n        list).\n        Run \"--help source_language\" for the list of available "
    "codepages.\n        The codepage is required for correct sorting rules.\n        Default: "
    "default system codepage.",
    "  --debug\n        Prevent temporary files from deletion after dictionary\n        generation "
    "complete. Use this option to send us temporary\n        files if the dictionary is built "
    "unsuccessefully",
    "  --compression=standard|best\n        standard: compress the data as every build always "
    "has\n        best: smaller data for the same viewer; the build takes longer\n        "
    "Default: standard, or COMPRESSION=[best] in the settings header line",
    "  --source_format=dictd --infile=\"<name>.index\"\n"
    "  --source_format=stardict --infile=\"<name>.ifo\"\n        Read a dictd or StarDict "
    "dictionary; its short name or bookname\n        becomes the ID and its description the "
    "about text",
    "  --merge\n        Dictionary source: join the entries of one headword into one,\n"
    "        their texts apart by a blank line",
    "  --synonyms=copy|refer\n        Dictionary source: an alternate headword gets a copy of "
    "the\n        article (copy) or \"see\" and the first headword (refer)\n        Default: "
    "copy",
};

// Splits at the first "=", so later ones belong to the value: "--infile=a=b.csv" gives "a=b.csv".
// The result points into the argument, not to a copy. Callers must pass an argument that holds an
// "="; the option names that take a value end in one.
const char* valueOf(const char* argument) {
  const char* equals = std::strchr(argument, '=');
  assert(equals != nullptr && "s_begin");
  return equals + 1;
}

// 0 or 1, or the option's own fatal-error report.
int optionFlag(const char* argument, const char* message) {
  // A syntax error has already been reported by optionNumber, which then returns 0, so it passes
  // the test below without a second report. A number too large for int arrives as 2 and is refused
  // here.
  int value = optionNumber(argument);
  if (value != 0 && value != 1) {
    reportFatal("%s", message);
    return 0;
  }
  return value;
}

}  // namespace

void printBanner() {
  std::printf("Glossaview Dictionary Compiler, copyright (c) 2026 the Glosswork project\n");
  std::printf("Built by the Glosswork developers; see the manual for help\n");
}

void printUsage() {
  for (const char* text : kUsage) std::printf("%s\n", text);
}

// width counts the terminating zero, so the longest value accepted, and the number named in the
// message, is width - 1. An empty value is reported before the setting is touched.
void optionText(const char* argument, char* setting, unsigned width, const char* optionName) {
  const char* value = valueOf(argument);
  if (*value == '\0') {
    reportFatal("Command line syntax is wrong\n");
    return;
  }
  if (!setText(setting, width, value)) {
    reportFatal("value for the '%s' option is longer than %u bytes\n", optionName, width - 1);
  }
}

// A decimal integer as the C library reads it: leading white space, an
// optional sign, digits up to the first non-digit. A result of 0 from any
// text but "0" is a syntax error, so "1x" is 1 while "00", "x" and " 0" fail.
int optionNumber(const char* argument) {
  // The start of the value is kept apart from the moving p, because the zero test at the end needs
  // the whole text.
  const char* value = valueOf(argument);
  const char* p = value;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long number = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Digits stop counting once the number reaches 10^12, so it stays below 10^13 and a long run
    // of digits cannot overflow. The remaining digits are still skipped.
    if (number < 1000000000000LL) number = number * 10 + (*p - '0');
    ++p;
  }
  if (negative) number = -number;
  // Compares the whole text, so "-0" and "0x" are refused as well; only a plain "0" may mean zero.
  if (number == 0 && std::strcmp(value, "0") != 0) {
    reportFatal("Command line syntax is wrong\n");
    return 0;
  }
  // Anything outside int is certainly not 0 or 1; keep it so.
  if (number > 1000000 || number < -1000000) return 2;
  return static_cast<int>(number);
}

// Options take effect in g_settings as they are met, so those before a refused argument stay
// applied. Parsing ends at the first --help, --version or unrecognized argument, and what follows
// is not looked at.
RunMode parseOptions(int argc, char** argv) {
  BuildSettings& s = g_settings;
  bool go = true;
  bool check = false;
  bool refused = false;
  for (int i = 1; i < argc && go; ++i) {
    const char* argument = argv[i];
    // The copy serves only to find names. Lower-casing it lets "--ID=MyDict" match "--id=" while
    // the identifier is still stored as "MyDict".
    std::string copy(argument, std::min(std::strlen(argument), kArgumentCopy));
    for (char& c : copy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // rfind with position 0 tests only the start of the argument, where find would search all of
    // it.
    if (copy.rfind(kEncodingOption, 0) == 0) {
      optionText(argument, s.encoding, sizeof s.encoding, kEncodingOption);
      if (!isKnownEncoding(s.encoding)) {
        reportFatal("no encoding is known by the name %s\n", printableBytes(s.encoding).c_str());
        return RunMode::Refused;
      }
      continue;
    }
    if (copy.rfind(kSynonymsOption, 0) == 0) {
      const char* value = valueOf(argument);
      if (*value == '\0') {
        reportFatal("Command line syntax is wrong\n");
        return RunMode::Refused;
      }
      // The value is compared as typed, so "--SYNONYMS=copy" is accepted but "--synonyms=Copy" is
      // refused.
      if (std::strcmp(value, "copy") == 0) {
        s.synonymsRefer = 0;
      } else if (std::strcmp(value, "refer") == 0) {
        s.synonymsRefer = 1;
      } else {
        reportFatal("value for the '--synonyms=' options is wrong\n");
        return RunMode::Refused;
      }
      continue;
    }

    // Stays at kOptOptionCount when no table name occurs, which leads to the default case below.
    int option = kOptOptionCount;
    for (int k = 0; k < kOptOptionCount; ++k) {
      if (copy.find(kOptionNames[k]) != std::string::npos) {
        option = k;
        break;
      }
    }

    switch (option) {
      case kOptHelp:
        // The topic must be the very next argument and is matched in lower case only; anything
        // else after --help gets the general usage text.
        if (i + 1 < argc && std::strcmp(argv[i + 1], "source_language") == 0)
          for (const std::string& name : sourceLanguageNames()) reportText("%s\n", name.c_str());
        else
          printUsage();
        go = false;
        break;
      case kOptVersion:
        std::printf("qvmakerc version %s\n", kProgramVersion);
        go = false;
        break;
      case kOptSourceFormat: {
        // One byte smaller than kTextWidth, to leave room for the dot put in front: "tab" is
        // stored as ".tab", the form sourceFormatIndex compares with.
        char format[kTextWidth - 1];
        optionText(argument, format, sizeof format, "--source_format=");
        s.sourceFormat[0] = '.';
        std::memcpy(s.sourceFormat + 1, format, std::strlen(format) + 1);
        break;
      }
      case kOptUnicode:
        // Clearing a FromHeader flag records that the value comes from the command line and not
        // from the word list's settings header line.
        s.unicodeFromSource = 0;
        s.unicode = optionFlag(argument, "value for the '--unicode' options is wrong\n");
        break;
      case kOptLargeFont:
        s.largeFontFromHeader = 0;
        s.largeFont = optionFlag(argument, "value for the '--largefont=' options is wrong\n");
        break;
      case kOptCutLong:
        s.cutLong = optionFlag(argument, "value for the '--cutlong=' options is wrong\n");
        break;
      case kOptId:
        s.identifierFromHeader = 0;
        // The extra byte is for the terminating zero, so an identifier of exactly
        // kMaxIdentifierLength bytes still fits.
        optionText(argument, s.identifier, kMaxIdentifierLength + 1, "--id=");
        break;
      case kOptOutFile:
        optionText(argument, s.outputPath, sizeof s.outputPath, "--outfile=");
        break;
      case kOptInFile: optionText(argument, s.inputPath, sizeof s.inputPath, "--infile="); break;
      case kOptAbbrFile:
        // removeHeaderLineFiles deletes the file at abbrPath while this flag is set, so it must be
        // cleared for a file the author named, or the build would delete that file.
        s.abbrFromHeader = 0;
        optionText(argument, s.abbrPath, sizeof s.abbrPath, "--abbrfile=");
        break;
      case kOptFontFile: optionText(argument, s.fontPath, sizeof s.fontPath, "--fontfile="); break;
      case kOptAboutFile:
        // Cleared for the same reason as abbrFromHeader: the about file named here belongs to the
        // author and must outlive the build.
        s.aboutFromHeader = 0;
        optionText(argument, s.aboutPath, sizeof s.aboutPath, "--aboutfile=");
        break;
      case kOptKbdFile: optionText(argument, s.kbdPath, sizeof s.kbdPath, "--kbdfile="); break;
      case kOptDebug: s.debug = 1; break;
      case kOptSourceLanguage:
        s.languageFromHeader = 0;
        optionText(argument, s.sourceLanguage, sizeof s.sourceLanguage, "--source_language=");
        break;
      case kOptJobs: {
        const int jobs = optionNumber(argument);
        // A refused count leaves s.jobs as it was; the break leaves only the switch, and the loop
        // goes on.
        if (jobs < 1 || jobs > static_cast<int>(kMaxJobs)) {
          reportFatal("value for the '--jobs=' options is wrong\n");
          break;
        }
        s.jobs = jobs;
        break;
      }
      case kOptCompression: {
        const char* value = valueOf(argument);
        if (*value == '\0') {
          reportFatal("Command line syntax is wrong\n");
          break;
        }
        if (std::strcmp(value, "standard") == 0) {
          s.compression = 0;
        } else if (std::strcmp(value, "best") == 0) {
          s.compression = 1;
        } else {
          reportFatal("value for the '--compression=' options is wrong\n");
          break;
        }
        // Reached only after a valid value, so a refused one changes neither the compression nor
        // where it is said to come from.
        s.compressionFromHeader = 0;
        break;
      }
      default:
        // Compared as a whole, so "--check" and "--CHECK" match but "--checks" is unrecognized.
        // The mode is only noted here, and later options still apply.
        if (copy == kCheckOption) {
          check = true;
          break;
        }
        if (copy == kMergeOption) {
          s.merge = 1;
          break;
        }
        std::printf("qvmakerc: unrecognized options '%s'", argument);
        std::printf("\nqvmakerc: use the '--help' option for usage information\n");
        go = false;
        refused = true;
        break;
    }
  }
  // Tested before go, because a refusal clears go too and would otherwise be returned as Done,
  // which main turns into a success exit. Done in turn comes before check: "--check --help" prints
  // the help and checks nothing.
  if (refused) return RunMode::Refused;
  if (!go) return RunMode::Done;
  return check ? RunMode::Check : RunMode::Build;
}

}  // namespace qv
