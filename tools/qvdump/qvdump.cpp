/*
 * Turns a command line into one of six operations on dictionary databases or single compressed
 * streams, and their outcome into an exit code. run() splits the arguments, checks the options
 * against the chosen command's row in a table and calls its handler with the filled Arguments. The
 * database handlers share a fixed order: check what can be checked without the file, open and
 * parse it through a DatabaseReader, settle the language or encoding from the header, then print
 * or write. Results go to standard output or to files, while diagnostics go to standard error, so
 * an exported list can be piped. A damaged database is still shown or exported as far as it could
 * be read, and the exit code then says that it is unsound.
 */
#include "qvdump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/locale_services.h"
#include "base/text_encoding.h"
#include "base/version.h"
#include "format/compressor.h"
#include "format/db_format.h"
#include "reader/database_browse.h"
#include "reader/database_lookup.h"
#include "reader/database_reader.h"
#include "reader/open_dictionary_export.h"
#include "reader/open_dictionary_files.h"
#include "reader/word_list_export.h"

namespace qv::dump {

namespace {

namespace fs = std::filesystem;

// run() prints this text unchanged, so the options it names for a command have to agree with the
// flags of that command's row in kCommands.
constexpr const char* kUsage =
    "Usage: qvdump COMMAND [arguments] [options]\n"
    "Commands:\n"
    "  info FILE.pdb\n"
    "        Show the container, every record, the header record, the prefix\n"
    "        table, the compression ratio and level and the headroom to each\n"
    "        format limit\n"
    "  verify FILE.pdb [--source_language=NAME] [--strict]\n"
    "        Check everything the viewer relies on, every headword's lookup\n"
    "        included; one line per fault. --strict: a headword that only a\n"
    "        later repeated prefix node reaches is a fault\n"
    "  export FILE.pdb [--format=tab|csv|stardict|dictd] [--outfile=PATH]\n"
    "         [--encoding=NAME]\n"
    "        Write the entries back as a word list that qvmakerc builds into the\n"
    "        same records (default: CSV on standard output); the about,\n"
    "        abbreviations, font and keyboard records are written beside it.\n"
    "        --encoding: convert the text from the database's encoding.\n"
    "        --format=stardict --outfile=NAME.ifo: a StarDict dictionary (NAME.ifo,\n"
    "        NAME.idx, NAME.dict.dz through dictzip where installed, else\n"
    "        NAME.dict); --format=dictd --outfile=NAME.index: a dictd database\n"
    "        (NAME.index and NAME.dict). Both UTF-8, titled by the database's\n"
    "        name, described by its about record\n"
    "  lookup FILE.pdb WORD... [--source_language=NAME] [--list=N]\n"
    "         [--words=FILE]\n"
    "        Find each headword as the viewer does; WORD is taken as UTF-8.\n"
    "        --list=N: list the N headwords from the first at or after WORD in\n"
    "        the database's order, as the viewer's list shows them.\n"
    "        --words=FILE: the words of FILE as well, one a line ('-': standard\n"
    "        input), after those given, all in one run\n"
    "  compress IN OUT [--best]\n"
    "        Compress a file into one stream of the chunk format; --best: the\n"
    "        smaller stream of the compiler's best compression level\n"
    "  expand IN OUT\n"
    "        Decode one stream of the chunk format\n"
    "Options:\n"
    "  -h, --help\n"
    "        Display this information\n"
    "  --version\n"
    "        Report the qvdump version\n"
    "  --source_language=NAME\n"
    "        The language the database was built for (as for qvmakerc); it\n"
    "        decides the case folding, the collation and the code page the text\n"
    "        is in (Windows-1252 without it). Default: the C state\n"
    "Exit codes: 0 done; 1 the database is unsound, a stream is corrupt or the\n"
    "word was not found; 2 bad usage or a file that cannot be read or written.\n";

// The attribute makes the compiler check each call's arguments against its format string, which is
// the first parameter. It stands on a separate declaration because GCC does not accept it after
// the parameter list of a definition.
void message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void message(const char* format, ...) {
  // Results are written in one go where they can be; what was printed
  // before a message still comes before it.
  std::fflush(stdout);
  std::fputs("qvdump: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// Returns the exit code so that a handler can write "return usageError(...)". The text goes
// through "%s", so a percent sign in a user's argument is printed and not taken as a conversion.
int usageError(const std::string& text) {
  message("%s", text.c_str());
  message("use the '--help' option for usage information");
  return kExitUsage;
}

// The parsed command line, filled once by run() and only read by the handlers. The has... flags
// tell an option that was given from one left at its default; since run() refuses empty values, a
// set flag also means that the string is not empty.
struct Arguments {
  std::string command;
  // What follows the command, in order. Element 0 is the database or the input file, and run() has
  // checked the number before a handler indexes it.
  std::vector<std::string> positional;
  std::string sourceLanguage;
  bool hasSourceLanguage = false;
  std::string format = "csv";
  bool hasFormat = false;
  std::string outfile;
  bool hasOutfile = false;
  std::string encoding;
  bool hasEncoding = false;
  bool strict = false;
  bool best = false;
  size_t list = 0;    // lookup --list=N; 0 without it
  std::string words;  // lookup --words=FILE; "-" is standard input
  bool hasWords = false;
};

// False after a message when the file could not be read.
bool readSucceeded(const std::string& path, ReadResult result) {
  switch (result) {
    case ReadResult::Done: return true;
    case ReadResult::CannotOpen:
      message("cannot read %s: %s", printableBytes(path).c_str(), std::strerror(errno));
      return false;
    case ReadResult::NotARegularFile:
      message("cannot read %s: not a regular file", printableBytes(path).c_str());
      return false;
    case ReadResult::ReadError:
      message("cannot read %s: read error", printableBytes(path).c_str());
      return false;
  }
  return false;
}

// The qv:: qualifier is needed: an unqualified call would find this function first and recurse
// without end.
bool readWholeFile(const std::string& path, std::string& bytes) {
  return readSucceeded(path, qv::readWholeFile(path.c_str(), bytes));
}

bool openPieceFile(const std::string& path, PieceFile& file) {
  return readSucceeded(path, file.open(path.c_str()));
}

// Through a new file beside path, renamed over it once complete, so a failed
// write never leaves half a file or loses the one that stood there.
bool writeWholeFile(const std::string& path, std::string_view bytes) {
  switch (replaceFile(path, {bytes})) {
    case ReplaceResult::Done: return true;
    case ReplaceResult::NotARegularFile:
      message("cannot write %s: not a regular file", printableBytes(path).c_str());
      return false;
    // The write has already been refused here. replacementTarget() is called only to obtain the
    // link's path for the message, and its own result is not used.
    case ReplaceResult::ForeignLink: {
      std::string link;
      replacementTarget(path, &link);
      message(
          "cannot write %s: %s is a link of another user in a shared folder; it is not "
          "followed",
          printableBytes(path).c_str(), printableBytes(link).c_str());
      return false;
    }
    default:
      message("cannot write %s: %s", printableBytes(path).c_str(), std::strerror(errno));
      return false;
  }
}

// The codec functions take unsigned bytes. The pointer is into s, so it holds only while s lives
// and is not modified.
const uint8_t* asBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The flush is part of the check: fwrite may only fill the buffer, and a full disk or a closed
// pipe then shows up when the buffer is written out.
bool writeStdout(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    message("cannot write to standard output: %s", std::strerror(errno));
    return false;
  }
  return true;
}

// Stored dates count from another epoch than time_t does, and kDateOffset is the difference: a
// stored value equal to it gives 1970-01-01 00:00:00 UTC. The subtraction is done in signed 64
// bits, so an earlier date becomes negative instead of wrapping round. Zero means that no date was
// set.
std::string dateText(uint32_t stored) {
  if (stored == 0) return "none";
  const time_t t = static_cast<time_t>(int64_t{stored} - int64_t{db::kDateOffset});
  struct tm tm;
  char buf[64];
  if (!::gmtime_r(&t, &tm) || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm) == 0)
    return "?";
  return buf;
}

// Text that a terminal shows as it is: no control byte (below 0x20, 0x7F to
// 0x9F). A backslash is fine on a command line.
bool isPrintableText(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\\' && !isPrintableByte(c)) return false;
  return true;
}

// The result points into the caller's vector, so it is usable only while that vector is unchanged.
// Null means that every word can be shown, and only then do the callers print the command.
const std::string* firstUnprintable(const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (!isPrintableText(w)) return &w;
  return nullptr;
}

// One word for a POSIX shell: as it is when it holds only characters no
// shell treats specially, otherwise in single quotes, with a quote inside
// written as '\''.
std::string shellWord(std::string_view word) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@%+=:,./_-";
  // An empty word must not take this path: unquoted it would vanish from the command line, so it
  // falls through and comes out as two quotes.
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos)
    return std::string(word);
  // A quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The separator depends on whether anything has been added yet. That works because shellWord()
// never returns an empty string, even for an empty word.
std::string shellCommand(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& w : words) command += (command.empty() ? "" : " ") + shellWord(w);
  return command;
}

// The node's characters; with an encoding, each shown in UTF-8 where it is
// a character on its own (a lead byte of UTF-8 is not).
std::string nodeText(const DbPrefixNode& n, const std::string& encoding = "") {
  std::string s;
  // The level comes from the database and may be damaged, so the second bound keeps the index
  // within the levels a node has. A zero byte is shown as the two characters \0, since it would
  // otherwise be invisible or cut the text short when printed as a C string.
  for (int i = 0; i < n.level && i < db::kPrefixLevels; ++i)
    s += n.characters[i] == 0
             ? std::string("\\0")
             : displayText(std::string(1, static_cast<char>(n.characters[i])), encoding);
  return s;
}

// Opens the database; false after a message when it cannot be read.
bool openDatabase(const std::string& path, DatabaseReader& reader, DatabaseReader::Mode mode) {
  // Refused from its size, before a byte of it is held.
  struct stat st {};
  // A failing stat is not reported here: the open further down fails as well and gives the reason.
  // Only a regular file has a size worth comparing, and the cast keeps the comparison unsigned.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) > db::kMaxDatabaseSize) {
    message(
        "%s: not a dictionary database: it is %lld bytes, more than the %zu bytes the format "
        "allows",
        printableBytes(path).c_str(), static_cast<long long>(st.st_size), db::kMaxDatabaseSize);
    return false;
  }
  // Read in pieces (never mapped: a file cut short meanwhile is a read
  // error, not a crash): a lookup reads only the few records it needs.
  auto file = std::make_shared<PieceFile>();
  if (!openPieceFile(path, *file)) return false;
  // A false result means that the file could not be read far enough, and the first fault gives the
  // reason, so a failed parse has to leave at least one. Faults in a file that was parsed do not
  // stop here; the callers judge them through rejectForeign() and sound().
  if (!reader.parse(file, mode)) {
    message("cannot read %s: %s", printableBytes(path).c_str(),
            reader.faults().front().what.c_str());
    return false;
  }
  // Tested after a successful parse, since it concerns the memory the entries would need and not
  // whether the file can be read. The shift by 20 turns bytes into megabytes: a budget of
  // 1073741824 bytes is shown as 1024 MB.
  if (reader.entriesTooLarge()) {
    message(
        "%s: its entries take more than %llu MB to hold, more than a database of %zu bytes "
        "can need; it is damaged or made to exhaust memory",
        printableBytes(path).c_str(),
        static_cast<unsigned long long>(reader.entryMemoryBudget() >> 20), file->size());
    return false;
  }
  return true;
}

// A file that is not a dictionary database at all: too short for the
// database header, or of another type or creator.
const DbFault* notADatabase(const DatabaseReader& reader) {
  // Other kinds of fault mean a damaged dictionary database, which is still worth showing. The
  // returned pointer is to a fault held by the reader and must not outlive it.
  for (const DbFault& f : reader.faults()) {
    if (f.kind == DbFaultKind::TooShort || f.kind == DbFaultKind::ForeignType ||
        f.kind == DbFaultKind::ForeignCreator)
      return &f;
  }
  return nullptr;
}

// True means that the caller has to stop, the opposite sense to openDatabase(). The callers then
// return kExitUnsound and not kExitUsage, because the file was readable but is not a database.
// commandVerify() does not call this, as it lists every recorded fault anyway.
bool rejectForeign(const std::string& path, const DatabaseReader& reader) {
  if (const DbFault* f = notADatabase(reader)) {
    message("%s: not a dictionary database: %s", printableBytes(path).c_str(), f->text().c_str());
    return true;
  }
  return false;
}

// Only exactly one takes the singular, so zero gives "0 faults".
std::string count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string faults(size_t n) { return count(n, "fault", "faults"); }

void reportUnsound(const std::string& path, const DatabaseReader& reader) {
  message("%s: the database is unsound (%s); 'qvdump verify %s' lists them",
          printableBytes(path).c_str(), faults(reader.faultCount()).c_str(),
          printableBytes(path).c_str());
}

// False after a message when --source_language names no known language;
// checked before the database is read.
bool knownSourceLanguage(const Arguments& a) {
  // A name without a code page is an unknown language. With no option there is nothing to check,
  // and the C state is used.
  if (!a.hasSourceLanguage || !codePageOfLanguage(a.sourceLanguage.c_str()).empty()) return true;
  message("unknown source language '%s'; 'qvmakerc --help source_language' lists them",
          a.sourceLanguage.c_str());
  return false;
}

// A Unicode database's headwords are UTF-8 whatever the language.
bool selectSourceLanguage(const Arguments& a, Language& language, const DatabaseReader& reader) {
  if (!knownSourceLanguage(a)) return false;
  // The language object then stays as it was constructed, which is the state the lookups and
  // checks use without the option.
  if (!a.hasSourceLanguage) return true;
  // This choice needs the header, so the function can be called only after the database has been
  // parsed. That is why knownSourceLanguage() exists separately, to refuse a bad name before any
  // reading.
  const Language::Text text =
      reader.header().unicode == 1 ? Language::Text::Utf8 : Language::Text::CodePage;
  if (!language.select(a.sourceLanguage.c_str(), text)) {
    message("unknown source language '%s'; 'qvmakerc --help source_language' lists them",
            a.sourceLanguage.c_str());
    return false;
  }
  return true;
}

// The encoding the database's text is in.
std::string databaseEncoding(const Arguments& a, const DatabaseReader& reader) {
  // Only the value 1 in the header counts as Unicode; with any other value the language decides.
  // The language name is empty when the option was not given.
  return dictionaryEncoding(reader.header().unicode == 1, a.sourceLanguage.c_str());
}

// Database text for the terminal, which reads UTF-8; bytes that do not
// convert are printed as they are.
std::string utf8Text(const std::string& bytes, const std::string& encoding) {
  // The conversion is all or nothing: if one character fails, the original bytes are returned and
  // whatever was converted so far is dropped.
  std::string utf8;
  return convertText(bytes, encoding.c_str(), kUtf8Encoding, utf8) ? utf8 : bytes;
}

// ---- info -------------------------------------------------------------------

std::string recordKind(const DatabaseReader& r, size_t k) {
  // The data records follow the four fixed ones, words first. With 3 word and 5 definition data
  // records, 4 to 6 are word data, 7 to 11 definition data, and from 12 on a record is known only
  // by the numbers in the header record.
  const size_t w = r.index(ChunkKind::Word).size();
  const size_t t = r.index(ChunkKind::Definition).size();
  if (k == db::kHeaderRecord) return "header record";
  if (k == db::kPrefixTableRecord) return "prefix table";
  if (k == db::kWordIndexRecord) return "word chunk index";
  if (k == db::kDefinitionIndexRecord) return "definition chunk index";
  // Describes data record i of one kind, i counting from 0 within that kind. The header comes from
  // the chunk index and not from the data record itself.
  const auto dataRecord = [&](ChunkKind kind, size_t i) {
    const DbRecordHeader& h = r.index(kind)[i];
    std::string s = std::string(kind == ChunkKind::Word ? "word" : "definition") + " data " +
                    std::to_string(i) + ": ";
    // An empty record has no last entry to name, so it returns before the range is worked out.
    if (h.chunkCount == 0) return s + "empty";
    // The last entry is first + entryCount - 1, so first 10 with 5 entries reads "entries 10 to
    // 14". The sum is taken in 64 bits because both values come from the file and could overflow
    // 32.
    return s + count(h.chunkCount, "chunk", "chunks") + ", entries " + std::to_string(h.first) +
           " to " + std::to_string(uint64_t{h.first} + h.entryCount - 1);
  };
  // The subtraction is unsigned and relies on the four fixed records having returned above;
  // otherwise k - 4 would wrap to a huge index.
  if (k < 4 + w) return dataRecord(ChunkKind::Word, k - 4);
  if (k < 4 + w + t) return dataRecord(ChunkKind::Definition, k - 4 - w);
  // These numbers are tested after the data ranges, so a damaged header that points into the data
  // does not rename a data record.
  const DbHeaderRecord& h = r.header();
  if (k == h.aboutRecord) return "about";
  if (k == h.abbreviationsRecord) return "abbreviations";
  if (k == h.wordFontRecord) return "word font";
  if (k == h.definitionFontRecord) return "definition font";
  if (k == h.keyboardRecord) return "keyboard";
  return "not numbered by the header record";
}

// The comparison comes before the subtraction because both values are unsigned: 120 used of 200
// gives "80 left", while 210 of 200 would wrap round and is reported as over the limit. The
// temporary strings behind the c_str() calls live until printf returns.
void headroom(const char* what, uint64_t used, uint64_t limit, const std::string& note) {
  std::printf("  %-24s %8llu of %-8llu %s%s\n", what, static_cast<unsigned long long>(used),
              static_cast<unsigned long long>(limit),
              used > limit ? "over the limit" : (std::to_string(limit - used) + " left").c_str(),
              note.empty() ? "" : ("  (" + note + ")").c_str());
}

// The level the streams were made at, as far as it can be told: each
// stream against a standard re-compression of the bytes it decodes to. A
// stream that differs is compressed again at the best level as well, and
// only then: the best level costs several times the standard's work, and a
// best database keeps the standard stream wherever best is not shorter.
void printCompressionLevel(const DatabaseReader& r) {
  size_t streams = 0, standardAlike = 0, bestAlike = 0;
  uint64_t storedBytes = 0, standardBytes = 0;
  ChunkCompressor compressor;
  // Kept outside the loops so that their memory is reused from one chunk to the next.
  std::vector<uint8_t> plain, standard, best;
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    for (const DbChunk& ch : r.chunks(kind)) {
      // A chunk that did not decode has no bytes to compress again, so it takes no part in the
      // verdict.
      if (!ch.decoded) continue;
      const std::string_view rec = r.record(r.dataRecordNumber(kind, ch.dataRecord));
      const std::string_view bytes = rec.substr(ch.offset, ch.storedSize);
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      // The stream may end before the stored size does. Comparison and totals use only the bytes
      // the decoder consumed, so anything stored after the stream does not count as a difference.
      size_t consumed = 0;
      if (!decodeStream(data, bytes.size(), plain, &consumed, nullptr, db::kMaxChunkSize)) continue;
      compressor.compress(plain.data(), plain.size(), standard, CompressionLevel::Standard);
      const std::string_view own(bytes.data(), consumed);
      const auto same = [&](const std::vector<uint8_t>& v) {
        return own == std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
      };
      ++streams;
      // A stream equal to the standard one counts for both levels, because a database built at the
      // best level also contains such streams. Without the second increment such a database would
      // be reported as neither.
      if (same(standard)) {
        ++standardAlike;
        ++bestAlike;
      } else {
        compressor.compress(plain.data(), plain.size(), best, CompressionLevel::Best);
        bestAlike += same(best);
      }
      storedBytes += consumed;
      standardBytes += standard.size();
    }
  }
  // Nothing was decoded, so there is no level to report and no total to divide by.
  if (streams == 0) return;
  // This has to be tested before the best level: when every stream matches the standard one,
  // bestAlike equals streams too, and the database would be called best.
  if (standardAlike == streams) {
    std::printf(
        "Compression level: standard (every stream as a standard re-compression makes it)\n");
    return;
  }
  // The saving is relative to the standard size and may be negative. With 1000 standard bytes, 950
  // stored ones print as 5.0% smaller and 1020 as 2.0% larger; the sign is turned into the word.
  const double saved = 100.0 *
                       (static_cast<double>(standardBytes) - static_cast<double>(storedBytes)) /
                       static_cast<double>(standardBytes);
  std::printf(
      "Compression level: %s: streams of %llu bytes, %.1f%% %s than the %llu bytes of "
      "a standard re-compression\n",
      bestAlike == streams ? "best" : "neither standard nor best",
      static_cast<unsigned long long>(storedBytes), saved < 0 ? -saved : saved,
      saved < 0 ? "larger" : "smaller", static_cast<unsigned long long>(standardBytes));
}

// Prints everything it can, even for a damaged database, and gives the verdict only at the end. A
// file that is not a dictionary database is refused before the first line of output. Full mode is
// used because the ratio and the compression level depend on every chunk.
int commandInfo(const Arguments& a) {
  const std::string& path = a.positional[0];
  DatabaseReader r;
  if (!openDatabase(path, r, DatabaseReader::Mode::Full)) return kExitUsage;
  if (rejectForeign(path, r)) return kExitUnsound;
  const DbContainer& c = r.container();
  std::printf("File:              %s (%zu bytes)\n", printableBytes(path).c_str(),
              r.bytes().size());
  std::printf("Name:              %s\n", printableBytes(c.name).c_str());
  std::printf("Type, creator:     %s, %s\n", printableBytes(c.type).c_str(),
              printableBytes(c.creator).c_str());
  std::printf("Attributes:        %u, version %u\n", c.attributes, c.version);
  std::printf("Created:           %s\n", dateText(c.creationDate).c_str());
  std::printf("Modified:          %s\n", dateText(c.modificationDate).c_str());
  std::printf("Backed up:         %s\n", dateText(c.backupDate).c_str());
  std::printf("Records:           %u\n", c.recordCount);
  std::printf("\n  record   offset   size  kind\n");
  // Only records with a usable offset compete for the largest size. The comparison further down is
  // strict, so the first of several equally large records is named.
  size_t largest = 0, largestRecord = 0;
  for (size_t k = 0; k < r.records().size(); ++k) {
    const DbRecord& rec = r.records()[k];
    if (!rec.valid) {
      std::printf("  %6zu %8u      -  unusable offset\n", k, rec.offset);
      continue;
    }
    if (rec.size > largest) largest = rec.size, largestRecord = k;
    std::printf("  %6zu %8u %6zu  %s\n", k, rec.offset, rec.size, recordKind(r, k).c_str());
  }

  const DbHeaderRecord& h = r.header();
  std::printf("\nHeader record:\n");
  // Without a header record its fields say nothing about the file, so none of them is printed in
  // this section.
  if (!h.present) {
    std::printf("  missing or cut short\n");
  } else {
    std::printf("  prefix table %u, chunk indexes %u and %u, first data records %u and %u\n",
                h.prefixTableRecord, h.wordIndexRecord, h.definitionIndexRecord,
                h.firstWordDataRecord, h.firstDefinitionDataRecord);
    std::printf("  about %u, abbreviations %u, word font %u, definition font %u, keyboard %u\n",
                h.aboutRecord, h.abbreviationsRecord, h.wordFontRecord, h.definitionFontRecord,
                h.keyboardRecord);
    std::printf("  entries %u, unicode %u, large font %u\n", h.entryCount, h.unicode, h.largeFont);
    // The lambda only formats the computed checksum as eight hexadecimal digits. The string built
    // around it is a temporary that lasts until printf has finished.
    std::printf("  CRC-32 0x%08X: %s\n", h.storedCrc,
                h.crcHolds() ? "holds"
                             : ("does not hold (computed 0x" +
                                [&] {
                                  char b[16];
                                  std::snprintf(b, sizeof b, "%08X", h.computedCrc);
                                  return std::string(b);
                                }() +
                                ")")
                                   .c_str());
  }

  const auto& words = r.chunks(ChunkKind::Word);
  const auto& defs = r.chunks(ChunkKind::Definition);
  std::printf("\nEntries:           %u\n", r.entryCount());
  std::printf("Word data:         %s, %s\n",
              count(r.index(ChunkKind::Word).size(), "record", "records").c_str(),
              count(words.size(), "chunk", "chunks").c_str());
  std::printf("Definition data:   %s, %s\n",
              count(r.index(ChunkKind::Definition).size(), "record", "records").c_str(),
              count(defs.size(), "chunk", "chunks").c_str());
  // One slot per level plus slot 0. A damaged level is clamped into the array: one of 0 or below
  // lands in slot 0, which is not printed, and one that is too large in the last slot. The four
  // printed figures can therefore add up to less than the total.
  size_t perLevel[db::kPrefixLevels + 1] = {};
  size_t largestNode = 0;
  // Stays -1 when there are no nodes or none of them holds an entry; the headroom line then has no
  // note.
  long largestNodeIndex = -1;
  for (size_t i = 0; i < r.prefixNodes().size(); ++i) {
    const DbPrefixNode& n = r.prefixNodes()[i];
    ++perLevel[std::clamp(n.level, 0, db::kPrefixLevels)];
    if (n.count > largestNode) largestNode = n.count, largestNodeIndex = static_cast<long>(i);
  }
  std::printf("Prefix nodes:      %zu (level 1: %zu, level 2: %zu, level 3: %zu, level 4: %zu)\n",
              r.prefixNodes().size(), perLevel[1], perLevel[2], perLevel[3], perLevel[4]);
  std::string optional;
  const std::pair<const char*, uint16_t> present[] = {{"about", h.aboutRecord},
                                                      {"abbreviations", h.abbreviationsRecord},
                                                      {"word font", h.wordFontRecord},
                                                      {"definition font", h.definitionFontRecord},
                                                      {"keyboard", h.keyboardRecord}};
  for (const auto& [name, number] : present) {
    // kNoRecord in the header means that the database has no such record, so there is nothing to
    // look up.
    if (number == db::kNoRecord) continue;
    if (!optional.empty()) optional += ", ";
    optional += std::string(name) + " (record " + std::to_string(number) + ", " +
                std::to_string(r.record(number).size()) + " bytes)";
  }
  std::printf("Optional records:  %s\n", optional.empty() ? "none" : optional.c_str());
  // Sums the chunks of both kinds into one ratio for the whole database. For example, 3000 bytes
  // decoded from 1200 stored print as 2.50.
  uint64_t stored = 0, decoded = 0;
  for (const auto* list : {&words, &defs})
    for (const DbChunk& ch : *list) stored += ch.storedSize, decoded += ch.decodedSize;
  // Keeps the ratio from dividing by zero when there are no chunks.
  if (stored > 0)
    std::printf("Compression:       %llu bytes decoded from %llu stored, ratio %.2f\n",
                static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(stored),
                static_cast<double>(decoded) / static_cast<double>(stored));
  printCompressionLevel(r);

  std::printf("\nHeadroom to the format limits:\n");
  // largestRecord is 0 both for record 0 and when no record was measured, so the note depends on
  // the size and not on the number.
  headroom("largest record (bytes)", largest, db::kMaxRecordSize,
           largest ? "record " + std::to_string(largestRecord) : "");
  // A chunk index is itself one record with a fixed-size header for each data record. The number
  // of data records is thus bounded by the record size, and the line shows the same limit in bytes
  // and, in the note, in records.
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    const size_t n = r.index(kind).size();
    headroom(
        kind == ChunkKind::Word ? "word chunk index (bytes)" : "definition index (bytes)",
        n * db::kRecordHeaderSize, db::kMaxRecordSize,
        std::to_string(n) + " of " + std::to_string(db::kMaxDataRecordsPerKind) + " data records");
  }
  headroom("prefix nodes", r.prefixNodes().size(), db::kMaxPrefixNodes, "");
  headroom("entries", r.entryCount(), db::kMaxEntries, "");
  headroom("largest node (entries)", largestNode, db::kMaxNodeEntries,
           largestNodeIndex >= 0
               ? "node " + std::to_string(largestNodeIndex) + " '" +
                     nodeText(r.prefixNodes()[static_cast<size_t>(largestNodeIndex)]) + "'"
               : "");
  // The printed figures stand, but the exit code has to tell a script that they describe a damaged
  // database.
  if (!r.sound()) {
    std::fflush(stdout);
    reportUnsound(path, r);
    return kExitUnsound;
  }
  return kExitDone;
}

// ---- verify -----------------------------------------------------------------

int commandVerify(const Arguments& a) {
  const std::string& path = a.positional[0];
  // The name is checked first so that a typing error costs no reading. The language itself is
  // selected after parsing, since it needs the Unicode flag.
  if (!knownSourceLanguage(a)) return kExitUsage;
  DatabaseReader r;
  if (!openDatabase(path, r, DatabaseReader::Mode::Full)) return kExitUsage;
  Language language;
  if (!selectSourceLanguage(a, language, r)) return kExitUsage;
  // total counts all faults and listed counts the lines printed. They can differ because the
  // reader's count may be larger than the list it keeps.
  size_t total = r.faultCount();
  size_t listed = 0;
  for (const DbFault& f : r.faults()) std::printf("%s\n", f.text().c_str()), ++listed;
  // The lookups need every entry in its place; a database whose chunks do
  // not all decode has its faults listed already.
  RepeatedNodeReach repeated;
  if (r.entriesComplete()) {
    // Receives the number of lookup faults, which may exceed the length of the returned list, so
    // it is added to total while listed grows by one for each printed line.
    size_t more = 0;
    LookupCheckOptions options;
    // In strict mode the headwords behind a repeated node are counted as faults, which is why the
    // note below is printed only without it.
    options.strict = a.strict;
    options.encoding = databaseEncoding(a, r);
    // This local list hides the faults() helper inside the block; the helper is used again once
    // the block has ended.
    const auto faults = verifyLookups(r, language, &more, options, &repeated);
    for (const DbFault& f : faults) std::printf("%s\n", f.text().c_str()), ++listed;
    total += more;
  }
  // Sound for a viewer that walks every matching node; named once.
  if (repeated.headwords > 0 && !a.strict) {
    std::string prefixes;
    // At most ten prefixes are named. Ten are printed in full, while with eleven the first ten are
    // followed by dots.
    for (size_t i = 0; i < repeated.prefixes.size() && i < 10; ++i)
      prefixes += (i ? ", " : "") + repeated.prefixes[i];
    if (repeated.prefixes.size() > 10) prefixes += ", ...";
    std::printf(
        "note: %s only through a repeated prefix node (%s), for example %s; a viewer that "
        "stops at the first matching node misses them (--strict counts them as faults)\n",
        count(repeated.headwords, "headword is reached", "headwords are reached").c_str(),
        prefixes.c_str(), repeated.example.c_str());
  }
  std::fflush(stdout);
  // The verdict rests on total and not on the reader's sound(), because the faults found by the
  // lookups are counted only here.
  if (total == 0) {
    std::printf(
        "%s: sound: %u entries, %zu word and %zu definition data records, %zu prefix "
        "nodes\n",
        printableBytes(path).c_str(), r.entryCount(), r.index(ChunkKind::Word).size(),
        r.index(ChunkKind::Definition).size(), r.prefixNodes().size());
    return kExitDone;
  }
  if (listed < total) message("%zu further faults not listed", total - listed);
  message("%s: %s", printableBytes(path).c_str(), faults(total).c_str());
  // A total above the reader's own count means that the lookup checks added faults. Only those
  // depend on the language, so the hint is left out when all the faults are structural.
  if (!a.hasSourceLanguage && total > r.faultCount())
    message(
        "the prefix and lookup checks used the C state; name the language the database was "
        "built for with --source_language=");
  return kExitUnsound;
}

// ---- export -----------------------------------------------------------------

std::string stemOf(const std::string& path) {
  // Only the last extension is removed: dir/words.tab.csv gives dir/words.tab. The folder is kept,
  // so the optional records land beside the file they are named after.
  const fs::path p(path);
  return (p.parent_path() / p.stem()).string();
}

// Compares the files and not the spelling, so a link or another relative path to the same file is
// recognised. An error, such as an output file that does not exist yet, gives false and so counts
// as a different file; the overload with an error code is used because the other one throws.
bool samePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// What an export wrote, for its closing lines.
struct ExportedList {
  // Holds the text in the database's encoding until convertExport() replaces it.
  std::string text;
  // The entries after joining, so their number can be smaller than the number of entries in the
  // database.
  std::vector<DbEntry> entries;
  size_t joined = 0;    // entries joined from their cut parts
  size_t problems = 0;  // entries a build will not give back as they are
  // Set when the settings line of a CSV list carries the database's name. It stays false for a tab
  // list, and the rebuild command then needs --id=.
  bool idWritten = false;
  std::vector<std::string> options;  // of the optional records written
  std::string wordFont;              // the word font's file, which has no option
};

// The word list's text: the settings header line (CSV) and every entry, cut
// parts joined; a warning for each entry a build changes.
void exportEntries(const DatabaseReader& r, WordListFormat format, const std::string& encoding,
                   ExportedList& out) {
  // Runs parallel to the joined entries: partCounts[i] is the number of stored parts behind
  // out.entries[i], and a value above 1 means that the entry had been cut.
  std::vector<size_t> partCounts;
  out.entries = joinCutParts(r.entries(), &partCounts);
  const DbHeaderRecord& h = r.header();
  // A tab list gets no settings line. Its name and large font flag are carried by the options that
  // rebuildCommand() adds instead.
  if (format == WordListFormat::Csv)
    out.text =
        settingsHeaderLine(r.container().name, h.unicode == 1, h.largeFont == 1, &out.idWritten);
  for (size_t i = 0; i < out.entries.size(); ++i) {
    out.text += wordListLine(out.entries[i], format);
    if (partCounts[i] > 1) ++out.joined;
    // An empty answer means that a build gives the entry back unchanged. An entry with a problem
    // has been written all the same; it is only counted and named.
    const std::string problem = roundTripProblem(out.entries[i], partCounts[i] > 1);
    if (!problem.empty()) {
      ++out.problems;
      message("warning: entry '%s': %s; a build will not give it back as it is",
              displayText(out.entries[i].headword, encoding).c_str(), problem.c_str());
    }
  }
}

// The text in the encoding the author asks for; false after the message.
bool convertExport(const Arguments& a, const std::string& encoding, std::string& text) {
  std::string converted;
  std::vector<EncodingFault> faults;
  // The caller's text is replaced only after the whole conversion has succeeded. On failure the
  // first fault alone is reported, with its line in the exported list.
  if (!convertText(text, encoding.c_str(), a.encoding.c_str(), converted, &faults)) {
    const std::string what = faults.empty() ? std::string("text") : faultText(faults.front());
    message("cannot write the word list in %s: its line %u holds %s, which %s cannot hold",
            a.encoding.c_str(), faults.empty() ? 0u : faults.front().line, what.c_str(),
            a.encoding.c_str());
    return false;
  }
  text = std::move(converted);
  return true;
}

// The optional records, byte for byte, under the names the compiler's
// working folder gives their sources; false after a message.
bool writeOptionalRecords(const DatabaseReader& r, const std::string& stem, const std::string& path,
                          ExportedList& out) {
  const DbHeaderRecord& h = r.header();
  // A row of the table below. The bytes are views into the reader, which must stay alive while the
  // files are written. A null option marks the word font, for which the compiler has no option.
  struct Optional {
    std::string_view bytes;
    const char* suffix;
    const char* option;
  };
  const Optional optional[] = {
      {r.aboutRecord(), "_about.txt", "--aboutfile="},
      {r.abbreviationsRecord(), "_abbr.txt", "--abbrfile="},
      {r.wordFontRecord(), "_fntWords.txt", nullptr},
      {r.definitionFontRecord(), "_fnt_trans.txt", "--fontfile="},
      {r.keyboardRecord(), "_kbd.txt", "--kbdfile="},
  };
  // Paired with the table above by position, so a record added to one has to be added to the other
  // at the same place.
  const uint16_t numbers[] = {h.aboutRecord, h.abbreviationsRecord, h.wordFontRecord,
                              h.definitionFontRecord, h.keyboardRecord};
  for (size_t i = 0; i < std::size(optional); ++i) {
    // Skips a record the header does not name and one whose number leads to no data. Testing the
    // pointer and not the size means that an empty record is not skipped merely for its length.
    if (numbers[i] == db::kNoRecord || r.record(numbers[i]).data() == nullptr) continue;
    const std::string file = stem + optional[i].suffix;
    // The derived name could be that of the database being read, and writing it would replace the
    // source. Only this one record is given up; the others are still written.
    if (samePath(file, path)) {
      message("%s record not written: %s is the database itself", optional[i].suffix,
              printableBytes(file).c_str());
      continue;
    }
    if (!writeWholeFile(file, optional[i].bytes)) return false;
    // An option goes into the rebuild command. The word font has none, so its file is kept apart
    // and reportExport() prints a separate instruction for it.
    if (optional[i].option)
      out.options.push_back(optional[i].option + file);
    else
      out.wordFont = file;
  }
  return true;
}

// The compiler's command line that builds the list back.
std::vector<std::string> rebuildCommand(const Arguments& a, const DatabaseReader& r,
                                        WordListFormat format, const ExportedList& out) {
  const DbHeaderRecord& h = r.header();
  // The words are collected unquoted; shellCommand() quotes them when they are printed. WORDLIST
  // and LANGUAGE are placeholders for the user to fill in, the first because a list sent to
  // standard output has no file name here.
  std::vector<std::string> command = {"qvmakerc"};
  if (format == WordListFormat::Tab) command.push_back("--source_format=tab");
  command.push_back("--infile=" + (a.hasOutfile ? a.outfile : std::string("WORDLIST")));
  if (!out.idWritten) command.push_back("--id=" + r.container().name);
  // A CSV list states the large font in its settings line, so only a tab list needs the option.
  if (format == WordListFormat::Tab && h.largeFont == 1) command.push_back("--largefont=1");
  if (h.unicode == 1) command.push_back("--unicode=1");
  if (a.hasEncoding) command.push_back("--encoding=" + a.encoding);
  command.insert(command.end(), out.options.begin(), out.options.end());
  command.push_back("--source_language=LANGUAGE");
  return command;
}

// What was written and how to build it back.
void reportExport(const DatabaseReader& r, const std::vector<std::string>& command,
                  const ExportedList& out) {
  // These lines go to standard error through message(), so they do not mix with a word list
  // written to standard output.
  message("%s written%s", count(out.entries.size(), "entry", "entries").c_str(),
          out.joined ? (" (" + std::to_string(out.joined) + " joined from their cut parts)").c_str()
                     : "");
  // The name and the paths come from files: quoted for a shell, and not put
  // in a command at all when they hold bytes no terminal should receive.
  if (!out.idWritten && !isPrintableText(r.container().name))
    message(
        "the database name '%s' cannot be given on a command line as it is; build it again "
        "with qvmakerc and an identifier of your choice (--id=NAME)",
        printableBytes(r.container().name).c_str());
  else if (const std::string* arg = firstUnprintable(command))
    message(
        "'%s' cannot be given on a command line as it is; rename the file and build it "
        "again with qvmakerc",
        printableBytes(*arg).c_str());
  else
    message("build it again with: %s", shellCommand(command).c_str());
  // Told separately because no compiler option names this file; it has to be in place before the
  // command is run.
  if (!out.wordFont.empty())
    message("and the word font: copy %s to _fntWords.txt in the TEMP folder first",
            out.wordFont.c_str());
  if (out.problems)
    message("%zu %s will not build back as %s", out.problems,
            out.problems == 1 ? "entry" : "entries", out.problems == 1 ? "it is" : "they are");
}

// ---- export as an open dictionary ---------------------------------------------

std::string pathList(const std::vector<std::string>& paths) {
  // Joins the paths as a sentence would: "a", "a and b", or "a, b and c". The first path is tested
  // before the last one, so a single path gets no "and".
  std::string list;
  for (size_t i = 0; i < paths.size(); ++i)
    list += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + printableBytes(paths[i]);
  return list;
}

// False after a usage message when the paths of the files to write do not
// suit the form or one of them is the database.
bool openDictionaryPaths(const Arguments& a, bool stardict, const std::string& dictzip,
                         std::vector<std::string>& paths) {
  const std::string suffix = stardict ? kStardictSuffix : kDictdSuffix;
  const std::string name = stardict ? "NAME.ifo" : "NAME.index";
  // Several files cannot go to standard output, so the CSV and tab default does not apply to these
  // forms. The code returned by usageError() is dropped here; the caller returns it on seeing
  // false.
  if (!a.hasOutfile) {
    usageError("the " + a.format + " form is several files; name them with --outfile=" + name);
    return false;
  }
  // The length test refuses a suffix with no name before it, and it also keeps the subtraction in
  // the comparison from wrapping round for a shorter argument.
  if (a.outfile.size() <= suffix.size() ||
      a.outfile.compare(a.outfile.size() - suffix.size(), suffix.size(), suffix) != 0) {
    usageError("the " + a.format + " form's --outfile= names its " + suffix + " file (" + name +
               "), not " + printableBytes(a.outfile));
    return false;
  }
  // The names of the files depend on whether dictzip was found, so the program has to be looked
  // for before this call.
  paths = stardict ? stardictPaths(a.outfile, !dictzip.empty()) : dictdPaths(a.outfile);
  // Each output file is compared with the database, not only the one the user named, because the
  // others are derived from it and could hit the source. This happens before anything is read or
  // written.
  for (const std::string& p : paths) {
    if (samePath(p, a.positional[0])) {
      usageError("the output file " + printableBytes(p) + " is the database itself");
      return false;
    }
  }
  return true;
}

// written already includes the entries counted in articleJoined, so the notes in brackets explain
// the total and do not add to it. With both notes present they are separated by a semicolon.
void reportOpenDictionary(const std::vector<std::string>& skipped, size_t written, size_t cutJoined,
                          size_t articleJoined, const WrittenFiles& files) {
  for (const std::string& s : skipped) message("warning: %s; not written", s.c_str());
  std::string notes;
  if (cutJoined) notes += std::to_string(cutJoined) + " joined from their cut parts";
  if (articleJoined)
    notes += (notes.empty() ? "" : "; ") + std::to_string(articleJoined) +
             (articleJoined == 1 ? " shares the article of an entry of its headword"
                                 : " share the article of an entry of their headword");
  message("%s written to %s%s", count(written, "entry", "entries").c_str(),
          pathList(files.written).c_str(), notes.empty() ? "" : (" (" + notes + ")").c_str());
  for (const std::string& r : files.removed)
    message("%s removed: it belonged to an earlier dictionary of the name",
            printableBytes(r).c_str());
}

// StarDict or dictd files, in UTF-8 whatever the database holds.
int exportOpenDictionary(const Arguments& a) {
  const std::string& path = a.positional[0];
  const bool stardict = a.format == "stardict";
  // The option is accepted when it names UTF-8, in whatever spelling sameEncoding() recognises,
  // since it then asks for what is done anyway.
  if (a.hasEncoding && !sameEncoding(a.encoding.c_str(), kUtf8Encoding))
    return usageError("the " + a.format + " form is always UTF-8; --encoding=" + a.encoding +
                      " cannot be used with it");
  // Empty when the program is not installed or the form is dictd. The result decides both the file
  // names and whether the StarDict text is compressed, so it is looked up once and passed on.
  const std::string dictzip = stardict ? findProgram(kDictzipProgram) : "";
  std::vector<std::string> paths;
  if (!openDictionaryPaths(a, stardict, dictzip, paths)) return kExitUsage;
  if (!knownSourceLanguage(a)) return kExitUsage;
  DatabaseReader r;
  if (!openDatabase(path, r, DatabaseReader::Mode::Full)) return kExitUsage;
  if (rejectForeign(path, r)) return kExitUnsound;

  // The same list is handed to the conversion and then to the step that makes the files, so
  // entries left out at either point are reported together at the end.
  std::vector<std::string> skipped;
  size_t cutJoined = 0;
  const OpenDictionary dictionary =
      openDictionaryOf(r, databaseEncoding(a, r), &skipped, &cutJoined);
  WrittenFiles files;
  size_t written = 0, articleJoined = 0;
  if (stardict) {
    const StardictFiles made = stardictFiles(dictionary, &skipped);
    files = writeStardict(a.outfile, made, dictzip);
    // Entries that share another entry's article are written as well, so they belong in the total.
    // The dictd branch has no such figure and leaves articleJoined at 0.
    written = made.words + made.joined;
    articleJoined = made.joined;
  } else {
    const DictdFiles made = dictdFiles(dictionary, &skipped);
    files = writeDictd(a.outfile, made);
    written = made.entries;
  }
  // A failed write ends here, before any success is reported. Its exit code is that of a file that
  // cannot be written.
  if (!files.error.empty()) {
    message("%s", files.error.c_str());
    return kExitUsage;
  }
  reportOpenDictionary(skipped, written, cutJoined, articleJoined, files);
  if (stardict && dictzip.empty())
    message("%s is not compressed: the %s program was not found (Debian package dictzip)",
            printableBytes(paths[0]).c_str(), kDictzipProgram);
  // The compiler reads both forms back; a UTF-8 source builds a Unicode
  // database unless told otherwise.
  std::vector<std::string> command = {"qvmakerc", "--source_format=" + a.format,
                                      "--infile=" + a.outfile};
  if (r.header().unicode != 1) command.push_back("--unicode=0");
  command.push_back("--source_language=LANGUAGE");
  if (const std::string* arg = firstUnprintable(command))
    message(
        "'%s' cannot be given on a command line as it is; rename the file and build it "
        "again with qvmakerc",
        printableBytes(*arg).c_str());
  else
    message("build it again with: %s", shellCommand(command).c_str());
  // The files are complete for the entries that could be read, so they are kept and the loss is
  // reported through the message and the exit code.
  if (!r.sound()) {
    reportUnsound(path, r);
    message("the dictionary holds the %zu entries that could be read", r.entries().size());
    return kExitUnsound;
  }
  return kExitDone;
}

int commandExport(const Arguments& a) {
  const std::string& path = a.positional[0];
  // Left unset here because only the CSV and tab branches go on; the other two return.
  WordListFormat format;
  if (a.format == "csv") {
    format = WordListFormat::Csv;
  } else if (a.format == "tab") {
    format = WordListFormat::Tab;
  } else if (a.format == "stardict" || a.format == "dictd") {
    // Handed over before the checks below because these forms have their own rules for the output
    // name and the encoding.
    return exportOpenDictionary(a);
  } else {
    return usageError("unknown format '" + a.format +
                      "'; use --format=tab, --format=csv, --format=stardict or --format=dictd");
  }
  // Writing the list would replace the database it is read from. A name that does not exist yet
  // passes, as samePath() then returns false.
  if (a.hasOutfile && samePath(a.outfile, path))
    return usageError("the output file " + a.outfile + " is the database itself");
  // A wrong encoding name is refused before the database is read and before any output is made.
  if (a.hasEncoding && !isKnownEncoding(a.encoding.c_str()))
    return usageError("no encoding is known by the name " + a.encoding);
  if (!knownSourceLanguage(a)) return kExitUsage;
  DatabaseReader r;
  if (!openDatabase(path, r, DatabaseReader::Mode::Full)) return kExitUsage;
  if (rejectForeign(path, r)) return kExitUnsound;
  const std::string encoding = databaseEncoding(a, r);

  ExportedList out;
  // The whole list is built in memory first. The conversion that follows can then fail without
  // leaving a partial file, and the line it names counts from the start of the list.
  exportEntries(r, format, encoding, out);
  // The database's bytes, unless the author asks for another encoding.
  if (a.hasEncoding && !convertExport(a, encoding, out.text)) return kExitUsage;
  // Only the word list has been converted by now; the optional records below are written with the
  // bytes the database holds.
  if (a.hasOutfile ? !writeWholeFile(a.outfile, out.text) : !writeStdout(out.text))
    return kExitUsage;
  // Without an output file the names are derived from the database, so these records are written
  // beside it even when the list goes to standard output.
  if (!writeOptionalRecords(r, stemOf(a.hasOutfile ? a.outfile : path), path, out))
    return kExitUsage;
  reportExport(r, rebuildCommand(a, r, format, out), out);
  // The list has been written with what could be read; the exit code tells a script not to take it
  // for the whole dictionary.
  if (!r.sound()) {
    reportUnsound(path, r);
    message("the word list holds the %zu entries that could be read", r.entries().size());
    return kExitUnsound;
  }
  return kExitDone;
}

// ---- lookup -----------------------------------------------------------------

// The typed word in the database's encoding; false after the message when
// the encoding cannot hold it (no headword of the database then "is it" or
// "begins so", as what says).
bool typedInEncoding(const std::string& typed, const std::string& encoding, const char* what,
                     std::string& converted) {
  std::vector<EncodingFault> unconvertible;
  // The typed word has to be in the headwords' own encoding because the prefix walk compares it
  // with the stored bytes.
  if (convertText(typed, kUtf8Encoding, encoding.c_str(), converted, &unconvertible)) return true;
  // Treated as an answer and not as a usage error: the caller reports the word as not found and
  // the run goes on with the next one.
  message("'%s' holds %s, which %s cannot hold: no headword of the database %s",
          printableUtf8(typed).c_str(),
          unconvertible.empty() ? "a character" : faultText(unconvertible.front()).c_str(),
          encoding.c_str(), what);
  return false;
}

// "7 'ab' (entries 120 to 164)": a prefix node, as a lookup names it.
std::string nodeDescription(int index, const DbPrefixNode& n, const std::string& encoding) {
  // The last entry is worked out in 64 bits because first and count come from the file and their
  // sum could overflow 32.
  return std::to_string(index) + " '" + nodeText(n, encoding) + "' (entries " +
         std::to_string(n.first) + " to " + std::to_string(uint64_t{n.first} + n.count - 1) + ")";
}

// One word of a lookup; false when it is not found or a chunk on the way
// cannot be read.
bool lookupOne(const std::string& path, const PrefixWalker& walker, const std::string& encoding,
               const std::string& typed) {
  const DatabaseReader& r = walker.reader();
  std::string word;
  if (!typedInEncoding(typed, encoding, "is it", word)) return false;
  // The walker is shared by all the words of a run, and the result carries the matches, the nodes
  // visited, the chunk counts and any error together.
  const LookupResult result = lookupWord(walker, word);
  for (const LookupMatch& m : result.matches) {
    std::string definition = utf8Text(m.definition, encoding);
    // The stored line break is a space and a LF; show it as a line break.
    for (size_t p; (p = definition.find(" \n")) != std::string::npos;) definition.erase(p, 1);
    // Each line break is followed by four spaces, so the later lines of a definition align with
    // the first, which printf indents by the same amount.
    std::string shown;
    for (char ch : definition) {
      shown += ch;
      if (ch == '\n') shown += "    ";
    }
    std::printf("%s\n    %s\n", utf8Text(m.headword, encoding).c_str(), shown.c_str());
  }
  const size_t chunks = result.wordChunksDecoded + result.definitionChunksDecoded;
  std::string node = "no prefix node";
  // The first node replaces the default text and chooses singular or plural from the number of
  // nodes; each later one is appended after a comma.
  for (size_t i = 0; i < result.nodes.size(); ++i) {
    const int index = result.nodes[i];
    const DbPrefixNode& n = r.prefixNodes()[static_cast<size_t>(index)];
    node = (i == 0 ? std::string(result.nodes.size() > 1 ? "prefix nodes " : "prefix node ")
                   : node + ", ") +
           nodeDescription(index, n, encoding);
  }
  std::printf("%zu %s; %s; %zu %s decoded (%zu word, %zu definition)\n", result.matches.size(),
              result.matches.size() == 1 ? "entry" : "entries", node.c_str(), chunks,
              chunks == 1 ? "chunk" : "chunks", result.wordChunksDecoded,
              result.definitionChunksDecoded);
  // Tested before the empty result, because a chunk that cannot be read may be the reason why
  // nothing matched. Matches found before the error have already been printed.
  if (!result.error.empty()) {
    message("%s: %s", printableBytes(path).c_str(), result.error.c_str());
    return false;
  }
  if (result.matches.empty()) {
    message("'%s' not found", printableUtf8(typed).c_str());
    return false;
  }
  return true;
}

// The headwords the viewer's list shows from where typed leads; false when
// none does or a chunk on the way cannot be read.
bool listOne(const std::string& path, const PrefixWalker& walker, const std::string& encoding,
             const std::string& typed, size_t count) {
  const DatabaseReader& r = walker.reader();
  std::string prefix;
  if (!typedInEncoding(typed, encoding, "begins so", prefix)) return false;
  // Takes the typed text as the start of a headword, already converted, and collects at most count
  // headwords from there.
  const HeadwordList list = listHeadwords(walker, prefix, count);
  for (const ListedHeadword& h : list.headwords)
    std::printf("%s\n", utf8Text(h.headword, encoding).c_str());
  std::string node = "no prefix node";
  // A negative index means that no node led to the list, and it must not be used to index the
  // nodes.
  if (list.node >= 0) {
    const DbPrefixNode& n = r.prefixNodes()[static_cast<size_t>(list.node)];
    node = "prefix node " + nodeDescription(list.node, n, encoding);
  }
  const size_t shown = list.headwords.size();
  // The parameter named count hides the count() helper in this function, so singular and plural
  // are chosen by hand.
  std::printf("%zu %s", shown, shown == 1 ? "headword" : "headwords");
  // list.first has a meaning only when the list holds a headword.
  if (shown > 0) std::printf(" from entry %u", list.first);
  std::printf("; %s; %zu word %s decoded\n", node.c_str(), list.wordChunksDecoded,
              list.wordChunksDecoded == 1 ? "chunk" : "chunks");
  // An unreadable chunk is reported before an empty list is, since it may be what left the list
  // empty. The headwords collected up to then have been printed above.
  if (!list.error.empty()) {
    message("%s: %s", printableBytes(path).c_str(), list.error.c_str());
    return false;
  }
  if (list.headwords.empty()) {
    message("no headword at or after '%s'", printableUtf8(typed).c_str());
    return false;
  }
  return true;
}

// The words of --words=FILE, one a line (LF or CR LF); empty lines are
// skipped. The file may be a pipe (--words=<(command) in a shell). False
// after a message when it cannot be read.
bool readWordList(const std::string& path, std::vector<std::string>& words) {
  std::string text;
  if (path == "-") {
    if (!readStream(stdin, text)) {
      message("cannot read the words from standard input: %s", std::strerror(errno));
      return false;
    }
  } else {
    FILE* file = openInputFile(path.c_str());
    const bool read = file != nullptr && readStream(file, text);
    // Saved before fclose(), which may change errno and so lose the reason of the failed open or
    // read.
    const int error = errno;
    if (file != nullptr) std::fclose(file);
    if (!read) {
      message("cannot read %s: %s", printableBytes(path).c_str(), std::strerror(error));
      return false;
    }
  }
  // Walks the text line by line. "ab", CR, LF, LF, "cd" gives "ab" (the CR at index 2 is dropped),
  // skips the empty line at index 4 and takes "cd" up to the end of the text, although no line
  // feed follows it.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    if (last > at && text[last - 1] == '\r') --last;
    if (last > at) words.emplace_back(text, at, last - at);
    // Steps over the line feed. After a last line without one, this goes past the end of the text
    // and ends the loop.
    at = end + 1;
  }
  return true;
}

// The database is opened once for every word and read in pieces, so each
// lookup reads only the records it decodes.
int commandLookup(const Arguments& a) {
  const std::string& path = a.positional[0];
  if (!knownSourceLanguage(a)) return kExitUsage;
  // The words typed on the command line come first and those of the file are appended, so the
  // answers appear in that order. There may be none of the first kind when a file is given.
  std::vector<std::string> words(a.positional.begin() + 1, a.positional.end());
  if (a.hasWords && !readWordList(a.words, words)) return kExitUsage;
  // The words come as UTF-8, whatever the locale says.
  for (const std::string& w : words)
    if (firstInvalidUtf8(w) != std::string::npos)
      return usageError("the word '" + printableBytes(w) + "' is not valid UTF-8");
  DatabaseReader r;
  // Lookup mode differs from the Full mode of the other database commands because only the chunks
  // a word leads to are needed.
  if (!openDatabase(path, r, DatabaseReader::Mode::Lookup)) return kExitUsage;
  if (rejectForeign(path, r)) return kExitUnsound;
  Language language;
  if (!selectSourceLanguage(a, language, r)) return kExitUsage;
  const std::string encoding = databaseEncoding(a, r);
  // Made once: the nodes' children sorted for the walk.
  const PrefixWalker walker(r, language);
  // Starts as true, so a run without any words, as with an empty word file, ends with kExitDone.
  // One miss makes the result false for the whole run.
  bool found = true;
  // The lookup stands to the left of && so that it runs for each word; with the operands swapped,
  // the first miss would silence all later words.
  for (const std::string& w : words)
    found = (a.list > 0 ? listOne(path, walker, encoding, w, a.list)
                        : lookupOne(path, walker, encoding, w)) &&
            found;
  return found ? kExitDone : kExitUnsound;
}

// ---- compress, expand ---------------------------------------------------------

int commandCompress(const Arguments& a) {
  std::string in;
  if (!readWholeFile(a.positional[0], in)) return kExitUsage;
  // The input is held and compressed as one piece, so the output is a single stream that
  // commandExpand() can decode.
  const std::vector<uint8_t> out = compressBuffer(
      asBytes(in), in.size(), a.best ? CompressionLevel::Best : CompressionLevel::Standard);
  if (!writeWholeFile(a.positional[1],
                      std::string_view(reinterpret_cast<const char*>(out.data()), out.size())))
    return kExitUsage;
  return kExitDone;
}

int commandExpand(const Arguments& a) {
  std::string in;
  if (!readWholeFile(a.positional[0], in)) return kExitUsage;
  // No stream expands more than 80-fold: a token of three data bytes and two
  // flag bits gives at most 255 bytes.
  const size_t cap = 80 * in.size() + 64;
  std::vector<uint8_t> out;
  size_t consumed = 0;
  std::string error;
  // The cap stops a stream that claims to expand without limit: an input of 100 bytes may give at
  // most 80 * 100 + 64 = 8064. After a failure out holds what was decoded so far; its size goes
  // into the message and no file is written.
  if (!decodeStream(asBytes(in), in.size(), out, &consumed, &error, cap)) {
    message("%s: corrupt stream after %zu output bytes: %s",
            printableBytes(a.positional[0]).c_str(), out.size(), error.c_str());
    return kExitUnsound;
  }
  if (!writeWholeFile(a.positional[1],
                      std::string_view(reinterpret_cast<const char*>(out.data()), out.size())))
    return kExitUsage;
  // Bytes after the end of the stream do not spoil what was decoded, so this is a warning and the
  // exit code stays kExitDone.
  if (consumed < in.size())
    message("warning: %s: %zu bytes after the end marker were not read",
            printableBytes(a.positional[0]).c_str(), in.size() - consumed);
  return kExitDone;
}

// ---- command line -------------------------------------------------------------

struct Command {
  // Compared with the first argument that is not an option; the match is exact.
  const char* name;
  // The exact number of positional arguments after the command, unless moreArguments is set.
  size_t arguments;
  bool moreArguments;  // arguments is the least number
  // Completes the sentence "the '...' command takes ..." in the usage message.
  const char* argumentText;
  // This flag and the ones below say which options the command accepts. run() refuses an option
  // whose flag is not set, even if another command knows it.
  bool sourceLanguage;
  // Covers --format=, --outfile= and --encoding= together.
  bool exportOptions;
  bool strict;
  bool best;
  bool lookupOptions;  // --list=N and --words=FILE
  int (*run)(const Arguments&);
};

// The rows are initialised by position, so a field added to Command has to be added to each row at
// the same place. Among the five flags a slip would still compile and would enable the wrong
// option.
const Command kCommands[] = {
    {"info", 1, false, "FILE.pdb", false, false, false, false, false, commandInfo},
    {"verify", 1, false, "FILE.pdb", true, false, true, false, false, commandVerify},
    {"export", 1, false, "FILE.pdb", true, true, false, false, false, commandExport},
    {"lookup", 2, true, "FILE.pdb and WORD", true, false, false, false, true, commandLookup},
    {"compress", 2, false, "IN and OUT", false, false, false, true, false, commandCompress},
    {"expand", 2, false, "IN and OUT", false, false, false, false, false, commandExpand},
};

}  // namespace

// Works in passes: look for help or version, separate options from the other arguments, find the
// command, check each option against it, count the arguments, then call the handler. The value
// returned is the exit code. With no arguments at all it ends in the usage error for a missing
// command.
int run(int argc, char** argv) {
  // After "--" even "-h" is an argument (a word to look up).
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    // Answered before anything else is checked, so help is shown even when the rest of the command
    // line is wrong.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitDone;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("qvdump version %s\n", kProgramVersion);
      return kExitDone;
    }
  }
  Arguments a;
  // The options are only collected in the first loop, because one may stand before the command and
  // cannot be judged until the command is known.
  std::vector<std::string> options;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first "--" is dropped. After it everything counts as an argument, a second "--"
    // included, so a word that begins with two dashes can be looked up.
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      options.push_back(arg);
    } else if (a.command.empty()) {
      // The first argument that is not an option is the command. One with a single dash, such as
      // "-", is not an option here and counts as an ordinary argument.
      a.command = arg;
    } else {
      a.positional.push_back(arg);
    }
  }
  if (a.command.empty()) return usageError("no command given");
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (a.command == c.name) command = &c;
  if (!command) return usageError("unknown command '" + a.command + "'");

  for (const std::string& opt : options) {
    const size_t eq = opt.find('=');
    // The name keeps its equals sign: --list=5 splits into "--list=" and "5". An option that needs
    // a value but has no equals sign therefore matches nothing below and is refused as
    // unrecognized. The value may itself contain further equals signs.
    const std::string name = opt.substr(0, eq == std::string::npos ? opt.size() : eq + 1);
    const std::string value = eq == std::string::npos ? "" : opt.substr(eq + 1);
    // Point to the string and the flag that the option fills. Each branch that reaches the
    // assignment below sets both.
    std::string* target = nullptr;
    bool* given = nullptr;
    // The whole option is compared, so a switch with a value attached, such as --strict=1, is not
    // accepted.
    if (opt == "--strict" && command->strict) {
      a.strict = true;
      continue;
    }
    if (opt == "--best" && command->best) {
      a.best = true;
      continue;
    }
    if (name == "--list=" && command->lookupOptions) {
      // A count of headwords: digits only, from 1 on.
      const bool digits = !value.empty() && value.size() <= 9 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      // Nine digits at most keep the value to 999999999, which fits an unsigned long of 32 bits,
      // so stoul cannot throw. Anything that is not a plain number becomes 0 and is refused below
      // together with a literal 0.
      const size_t n = digits ? std::stoul(value) : 0;
      if (n == 0)
        return usageError("the option '--list=' needs a number of headwords from 1 on, not '" +
                          printableBytes(value) + "'");
      a.list = n;
      continue;
    }
    if (name == "--source_language=" && command->sourceLanguage) {
      target = &a.sourceLanguage, given = &a.hasSourceLanguage;
    } else if (name == "--format=" && command->exportOptions) {
      target = &a.format, given = &a.hasFormat;
    } else if (name == "--outfile=" && command->exportOptions) {
      target = &a.outfile, given = &a.hasOutfile;
    } else if (name == "--encoding=" && command->exportOptions) {
      target = &a.encoding, given = &a.hasEncoding;
    } else if (name == "--words=" && command->lookupOptions) {
      target = &a.words, given = &a.hasWords;
    } else {
      return usageError("unrecognized option '" + opt + "' for the '" + a.command + "' command");
    }
    // An empty value would look the same as an option that was not given wherever only the string
    // is read. A repeated option overwrites the earlier value.
    if (value.empty()) return usageError("the option '" + name + "' needs a value");
    *target = value;
    *given = true;
  }
  // With a list of words, the words on the command line may be none.
  const size_t least = command->arguments - (a.hasWords ? 1 : 0);
  // For a lookup the table asks for 2 arguments. With --words= the least is 1, just the database,
  // and with moreArguments set there is no upper bound. Element 0 of positional is therefore
  // present in every handler.
  if (a.positional.size() < least ||
      (a.positional.size() > command->arguments && !command->moreArguments))
    return usageError("the '" + a.command + "' command takes " + command->argumentText);
  return command->run(a);
}

}  // namespace qv::dump
