// The length pass. The copy it makes (in memory; in debug mode also as a
// file) holds, per input line and in input order, CR LF after each in the
// file:
//
//   headword TAB definition          an entry within both limits, unchanged
//   headword[0,25) TAB definition'   a headword over 25 bytes; definition' is
//                                    the whole headword, "\n\n" (the escape)
//                                    and the old definition
//   base label TAB part              one line per 8000 definition bytes when
//                                    the definition is longer than that; base
//                                    is the headword, or its first 21 bytes
//                                    when it was shortened; label " (k)" for
//                                    k < 10, "(kk)" up to 99
//   line                             a line without a TAB, unchanged
//
// Every cut (25, 21, 8000) ends one byte earlier where it would fall
// between the backslash and the n of the line-break escape, and in a
// Unicode dictionary on the UTF-8 character boundary at or before it.
//
// A TAB word list loses a UTF-8 byte-order mark at its start and its zero
// bytes on the way, as a CSV word list does in the scanner.
#include "input/length_pass.h"

#include <unistd.h>  // close

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/printable.h"
#include "base/text_encoding.h"
#include "base/text_lines.h"
#include "engine/build_files.h"
#include "engine/diagnostics.h"
#include "engine/jobs.h"
#include "engine/memory_target.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"

namespace qv {

namespace {

class LengthPass {
 public:
  LengthPass(std::string& path, WorkingList& list)
      : path_(path),
        list_(list),
        fromCsv_(std::strcmp(g_settings.sourceFormat, ".tab") != 0),
        cut_(g_settings.cutLong != 0),
        // A TAB word list is always copied (the author's file is never
        // sorted in place); a converted working file only when entries are
        // cut.
        copying_(cut_ || !fromCsv_) {}
  ~LengthPass() {
    if (out_ != nullptr) std::fclose(out_);
  }
  LengthPass(const LengthPass&) = delete;
  LengthPass& operator=(const LengthPass&) = delete;

  // Reads the list, then passes its lines one by one, then hands the copy
  // on; false after a report.
  [[nodiscard]] bool run();

 private:
  // Opens and reads the list and makes the copy's file; false after a
  // report. A list that cannot be opened is left to the sort (missing_).
  bool begin();
  // One line: its author's line, cleaned (TAB lists), held to the limits,
  // noted, cut or kept.
  bool passLine(const ListLine& read);
  // A TAB word list's line without a byte-order mark and zero bytes.
  void cleanTabLine(ListLine& read);
  // Under --cutlong=0 an over-long entry is the report (a build) or listed
  // (--check); false after a report.
  bool holdToLimits(bool longHead, bool longDef);
  // The over-long entries a check listed, the copy closed and named by the
  // path and the input path.
  bool finish();
  // Reads the list from in, which it closes; false after a report.
  bool readList(FILE* in);
  // Makes the copy's file (in memory only its name, to be sure the working
  // folder takes files); false when it cannot be made.
  bool makeCopy();
  bool cutEntry(std::string_view line, size_t tab);
  // The lines in parts on threads, where no copy's file is written: false
  // after a report. See passParts.
  bool passInParts(char* text, size_t size, unsigned jobs);
  // The author's line of the copy's line number n (1-based).
  uint32_t authorLineOf(long n) const {
    return fromCsv_ ? g_diagnostics.authorLine(static_cast<size_t>(n - 1))
                    : static_cast<uint32_t>(n);
  }
  void write(const char* bytes, size_t n);
  // One line of the copy: in memory, and in the copy's file when one is written.
  void addLine(const ListLine& line);
  void addLine(std::string_view headword, std::string_view definition);
  // Drops every file of the pass that will not be read again, then reports.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

 public:
  // Drops the copy (and a converted working file): after a failure.
  void discardFiles();

 private:
  std::string& path_;
  WorkingList& list_;
  const bool fromCsv_;
  const bool cut_;
  const bool copying_;
  bool missing_ = false;
  FILE* out_ = nullptr;
  std::string copyPath_;
  long lineNumber_ = 0;
  uint32_t authorLine_ = 0;      // of the line being read
  bool seenEntry_ = false;       // a line with a TAB has been read
  WorkLines workLines_;          // the copy's lines
  LineIndex lines_;              // the copy's lines, in memory
  std::vector<char> outBuffer_;  // out_'s buffer, closed before it goes
  static constexpr size_t kOutBlock = 1 << 20;
  void noteLine(std::string_view line, size_t tab);
};

// The names a spreadsheet's column header gives the two columns.
constexpr std::string_view kHeadwordColumnNames[] = {"word", "words", "headword", "headwords",
                                                     "term", "terms", "entry",    "lemma"};
constexpr std::string_view kDefinitionColumnNames[] = {
    "definition", "definitions", "description", "translation", "meaning", "meanings", "gloss"};

// The field without spaces and quotes around it, A to Z folded.
std::string columnName(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '"')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '"')) field.remove_suffix(1);
  std::string name(field);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

template <size_t N>
bool oneOf(const std::string& name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// What the build will do to the line that the author may not expect.
void LengthPass::noteLine(std::string_view line, size_t tab) {
  if (tab == std::string_view::npos) {
    // Empty lines, and lines of spaces, are blank lines to the author.
    if (line.find_first_not_of(' ') != std::string_view::npos)
      g_diagnostics.add(Change::NoTab, authorLine_);
    return;
  }
  const std::string_view text(line);
  if (text.substr(0, tab).find_first_not_of(' ') == std::string_view::npos)
    g_diagnostics.add(Change::EmptyHeadword, authorLine_);
  if (!seenEntry_) {
    seenEntry_ = true;
    // The first column only: a third one is folded in after an escape.
    std::string_view definition = text.substr(tab + 1);
    definition = definition.substr(0, std::min(definition.find('\t'), definition.find("\\n")));
    if (oneOf(columnName(text.substr(0, tab)), kHeadwordColumnNames) &&
        oneOf(columnName(definition), kDefinitionColumnNames))
      g_diagnostics.add(Change::ColumnHeader, authorLine_);
  }
}

void LengthPass::write(const char* bytes, size_t n) {
  if (n > 0) std::fwrite(bytes, 1, n, out_);
}

void LengthPass::addLine(const ListLine& line) {
  lines_.push_back(line);
  if (out_ == nullptr) return;
  write(line.text, line.length);
  write("\r\n", 2);
}

void LengthPass::addLine(std::string_view headword, std::string_view definition) {
  std::string text;
  text.reserve(headword.size() + 1 + definition.size());
  text.append(headword);
  text.push_back('\t');
  text.append(definition);
  addLine(list_.keep(std::move(text)));
}

bool LengthPass::fail(const char* format, ...) {
  char message[kReportWidth];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  discardFiles();
  reportFatal("%s", message);
  return false;
}

void LengthPass::discardFiles() {
  if (out_ != nullptr) {
    std::fclose(out_);
    out_ = nullptr;
  }
  if (!copyPath_.empty()) removeWorkingFile(copyPath_);
  // The author's TAB word list is never touched; only a working file made by
  // the conversion is ours to delete.
  if (fromCsv_) removeWorkingFile(path_);
}

// Where a cut of text at limit bytes ends: never between the backslash and
// the n of a line-break escape (one byte earlier then), and in a Unicode
// dictionary never inside a UTF-8 character.
size_t cutPoint(std::string_view text, size_t limit, bool unicode = g_settings.unicode != 0) {
  if (limit >= text.size()) return text.size();
  size_t cut = unicode ? utf8BoundaryAtOrBefore(text, limit) : limit;
  if (cut > 0 && text[cut - 1] == kLineBreakEscape[0] && text[cut] == kLineBreakEscape[1]) --cut;
  return cut;
}

// An entry over a limit in cut mode. False when it cannot be cut (the report
// has then been made).
bool LengthPass::cutEntry(std::string_view line, size_t tab) {
  const bool shortened = tab > kHeadwordLimit;
  const std::string_view head = line.substr(0, tab);
  const size_t headLength = shortened ? cutPoint(head, kHeadwordLimit) : tab;
  std::string moved;
  std::string_view definition = line.substr(tab + 1);
  if (shortened) {
    moved.reserve(tab + 2 * kLineBreakEscapeLength + definition.size());
    moved.append(head);
    moved.append(kLineBreakEscape);
    moved.append(kLineBreakEscape);
    moved.append(definition);
    definition = moved;
  }
  WorkLine mapped = {authorLine_, 0};
  if (shortened) {
    std::vector<uint64_t>& hashes = g_diagnostics.shortenedHashes;
    hashes.push_back(headwordHash(line.data(), tab));
    mapped.shortened = static_cast<uint32_t>(hashes.size());
    g_diagnostics.add(Change::HeadwordShortened, authorLine_);
  }
  const size_t defLength = definition.size();
  if (defLength <= kDefinitionLimit) {
    addLine(head.substr(0, headLength), definition);
    workLines_.push_back(mapped);
    return true;
  }

  // Each part but the last ends at the cut point at or before its 8000th
  // byte, so a part may be a few bytes shorter; nothing is lost or repeated.
  std::vector<size_t> ends;
  for (size_t start = 0; start < defLength;) {
    const size_t end = start + cutPoint(definition.substr(start), kDefinitionLimit);
    ends.push_back(end);
    if (ends.size() > kMaxParts) {
      setFatalLine(authorLine_);
      fail("word definition length is more than %zu bytes, line %ld\n",
           kMaxParts * kDefinitionLimit, lineNumber_);
      return false;
    }
    start = end;
  }
  const size_t baseLength =
      shortened ? cutPoint(head, kHeadwordLimit - kPartLabelWidth) : headLength;
  std::string headword(head.substr(0, baseLength));
  size_t start = 0;
  for (size_t k = 1; k <= ends.size(); ++k) {
    headword.resize(baseLength);
    headword.append(partLabel(k));
    addLine(headword, definition.substr(start, ends[k - 1] - start));
    start = ends[k - 1];
    workLines_.push_back(mapped);
  }
  g_diagnostics.add(Change::DefinitionCut, authorLine_, static_cast<uint32_t>(ends.size()));
  return true;
}

bool LengthPass::readList(FILE* in) {
  // The author's TAB word list may be a pipe; a converted working file is
  // held to the bound by the scanner.
  ListRead read = ListRead::ReadError;
  try {
    read = list_.read(in, fromCsv_ ? -1 : kWordListLimit);
  } catch (const std::bad_alloc&) {
    std::fclose(in);
    throw;
  }
  const int readError = errno;
  std::fclose(in);
  if (read == ListRead::OverLimit) {
    list_.release();
    discardFiles();
    reportWordListTooLong(path_.c_str());
    return false;
  }
  if (read == ListRead::ReadError) {
    list_.release();
    setFatalReason(readError);
    return fail("could not read file %s\n", printableBytes(path_).c_str());
  }
  return true;
}

bool LengthPass::makeCopy() {
  if (!list_.writeFiles) {
    if (g_memory.noWorkingFiles) return true;
    // Only the name is made: a build needs a working folder it can write
    // to, in debug mode or not, and says so before any work is done.
    const int fd = createTempFile(g_settings.workFolder, "csv_cut_out", &copyPath_);
    if (fd < 0) return false;
    ::close(fd);
    removeWorkingFile(copyPath_);
    return true;
  }
  out_ = createTempStream(g_settings.workFolder, "csv_cut_out", &copyPath_);
  if (out_ == nullptr) return false;
  // The copy is as large as the list: written in large blocks, not in the
  // stream's pages of a few kilobytes.
  outBuffer_.resize(kOutBlock);
  std::setvbuf(out_, outBuffer_.data(), _IOFBF, outBuffer_.size());
  return true;
}

bool LengthPass::begin() {
  FILE* in = nullptr;
  if (!list_.isRead()) {
    in = openInputFile(path_.c_str());
    // The sort reports the missing file.
    if (in == nullptr) {
      missing_ = true;
      return true;
    }
  }
  if (copying_ && !makeCopy()) {
    if (in != nullptr) std::fclose(in);
    discardFiles();
    reportNoWorkingFile(g_settings.workFolder);
    return false;
  }
  return in == nullptr || readList(in);
}

void LengthPass::cleanTabLine(ListLine& read) {
  if (fromCsv_) return;
  if (lineNumber_ == 1 && startsWithUtf8Bom(read.text, read.length)) {
    read.text += kUtf8BomLength;
    read.length -= kUtf8BomLength;
  }
  if (std::memchr(read.text, '\0', read.length) != nullptr) {
    std::string kept(read.text, read.length);
    kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
    g_diagnostics.zeroBytes += read.length - kept.size();
    read = list_.keep(std::move(kept));
  }
}

bool LengthPass::holdToLimits(bool longHead, bool longDef) {
  if (cut_ || (!longHead && !longDef)) return true;
  char message[kReportWidth];
  if (longHead)
    std::snprintf(message, sizeof message, "word length is more than %zu bytes, line %ld\n",
                  kHeadwordLimit, lineNumber_);
  else
    std::snprintf(message, sizeof message,
                  "word definition length is more than %zu bytes, line %ld\n", kDefinitionLimit,
                  lineNumber_);
  // --check lists every such entry; a build stops at the first.
  if (!g_diagnostics.checking) {
    setFatalLine(authorLine_);
    return fail("%s", message);
  }
  g_diagnostics.overLimit.push_back({authorLine_, authorLine_, message});
  return true;
}

bool LengthPass::passLine(const ListLine& read) {
  ++lineNumber_;
  // A TAB word list is the author's own file; a converted one carries the
  // map from its lines to the author's.
  authorLine_ = fromCsv_ ? g_diagnostics.authorLine(static_cast<size_t>(lineNumber_ - 1))
                         : static_cast<uint32_t>(lineNumber_);
  // What the scanner drops from a CSV word list is dropped here from a TAB
  // word list: a byte-order mark at its start, and zero bytes, which would
  // end a line for the loader and hide the rest of its entry.
  ListLine clean = read;
  cleanTabLine(clean);
  const std::string_view line(clean.text, clean.length);
  const size_t tab = line.find('\t');
  // A line without a TAB yields no entry: the sort puts it after the
  // entries and the loader drops it, so it is neither held to the limits
  // nor counted into the next headword.
  const bool entry = tab != std::string_view::npos;
  const bool longHead = entry && tab > kHeadwordLimit;
  const bool longDef = entry && line.size() - tab - 1 > kDefinitionLimit;
  if (!holdToLimits(longHead, longDef)) return false;
  noteLine(line, tab);
  if (cut_ && (longHead || longDef)) return cutEntry(line, tab);
  addLine(clean);
  if (copying_) workLines_.push_back({authorLine_, 0});
  return true;
}

bool LengthPass::finish() {
  if (!g_diagnostics.overLimit.empty()) {
    const QuotingError& first = g_diagnostics.overLimit.front();
    setFatalLine(first.line);
    return fail("%s", first.message.c_str());
  }
  if (!fromCsv_) g_diagnostics.linesRead = static_cast<uint32_t>(lineNumber_);
  list_.lines().swap(lines_);
  list_.setHeld();
  if (!copying_) return true;
  g_diagnostics.workLines.swap(workLines_);
  if (out_ == nullptr) return true;

  const bool written = std::ferror(out_) == 0;
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (!written || !closed) setFatalReason(errno);
  if (!written || !closed)
    return fail("could not write file %s\n", printableBytes(copyPath_).c_str());

  if (fromCsv_) removeWorkingFile(path_);
  path_ = copyPath_;
  return setWorkingInput(path_);
}

// Parts smaller than this are not worth a thread.
constexpr size_t kMinPartBytes = size_t{1} << 20;

// A part of the list as its thread read it. Its lines that the pass takes
// as they stand are its plain lines, with the notes they give; every other
// line (the list's first, which may start with a byte-order mark, the
// part's first entry, which may be a column header, a line with a zero byte
// or over a limit) is left to the pass itself, in line order.
struct PassPart {
  size_t begin = 0;  // bytes [begin, end) of the list, whole lines
  size_t end = 0;
  uint32_t lines = 0;
  std::vector<ListLine> plain;
  struct Left {
    uint32_t line;  // in the part, 0-based
    ListLine read;
  };
  std::vector<Left> left;
  struct Note {
    uint32_t line;  // in the part, 0-based
    Change kind;
  };
  std::vector<Note> notes;
};

void readPassPart(char* text, bool tabList, bool first, PassPart& part) {
  bool entrySeen = false;
  for (size_t pos = part.begin; pos < part.end; ++part.lines) {
    const LineSpan span = scanLine(text + pos, part.end - pos);
    const ListLine read = {text + pos, span.length};
    pos += span.next;
    const std::string_view line(read.text, read.length);
    const size_t tab = line.find('\t');
    const bool entry = tab != std::string_view::npos;
    if ((first && part.lines == 0) || (entry && !entrySeen) ||
        (tabList && std::memchr(read.text, '\0', read.length) != nullptr) ||
        (entry && (tab > kHeadwordLimit || line.size() - tab - 1 > kDefinitionLimit))) {
      entrySeen = entrySeen || entry;
      part.left.push_back({part.lines, read});
      continue;
    }
    // The notes of noteLine.
    if (!entry) {
      if (line.find_first_not_of(' ') != std::string_view::npos)
        part.notes.push_back({part.lines, Change::NoTab});
    } else if (line.substr(0, tab).find_first_not_of(' ') == std::string_view::npos) {
      part.notes.push_back({part.lines, Change::EmptyHeadword});
    }
    part.plain.push_back(read);
  }
}

// The pass of run, with the lines read in parts on threads, each part
// ending after a LF (a line ends there by every rule of scanLine). Then, in
// line order, each part's plain lines and notes are taken and its other
// lines passed as run passes them, so the copy, the notes and the reports
// are those of one pass.
bool LengthPass::passInParts(char* text, size_t size, unsigned jobs) {
  const size_t count = std::clamp<size_t>(size / kMinPartBytes, 1, jobs);
  std::vector<PassPart> parts;
  size_t at = 0;
  for (size_t p = 1; p < count && at < size; ++p) {
    const size_t from = std::max(at, size * p / count);
    const void* lf = std::memchr(text + from, '\n', size - from);
    if (lf == nullptr) break;
    const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text) + 1;
    parts.push_back({});
    parts.back().begin = at;
    parts.back().end = end;
    at = end;
  }
  parts.push_back({});
  parts.back().begin = at;
  parts.back().end = size;
  // Memory that runs out on a thread runs out for the pass.
  runParts(parts.size(), [&](size_t p) { readPassPart(text, !fromCsv_, p == 0, parts[p]); });

  size_t plain = 0;
  for (const PassPart& part : parts) plain += part.plain.size() + part.left.size();
  lines_.reserve(plain);
  if (copying_) workLines_.reserve(plain);
  // A run of a part's plain lines, and where it goes in the copy: the runs
  // are copied on the threads once every other line has taken its place.
  struct Run {
    const PassPart* part;
    size_t from;  // of its plain lines
    size_t count;
    size_t to;    // in the copy
    long number;  // the copy's line number before the run's first line
  };
  std::vector<Run> runs;
  for (const PassPart& part : parts) {
    const long base = lineNumber_;  // lines before the part
    size_t next = 0;                // of its plain lines
    size_t note = 0;
    uint32_t line = 0;  // its next line
    // Its plain lines before line stop (their room left for now), and
    // their notes.
    auto takePlain = [&](uint32_t stop) {
      for (; note < part.notes.size() && part.notes[note].line < stop; ++note)
        g_diagnostics.add(part.notes[note].kind, authorLineOf(base + part.notes[note].line + 1));
      const size_t n = stop - line;
      if (n > 0) runs.push_back({&part, next, n, lines_.size(), lineNumber_});
      lines_.resize(lines_.size() + n);
      if (copying_) workLines_.resize(workLines_.size() + n);
      next += n;
      lineNumber_ += static_cast<long>(n);
    };
    for (const PassPart::Left& left : part.left) {
      takePlain(left.line);
      if (!passLine(left.read)) return false;
      line = left.line + 1;
    }
    takePlain(part.lines);
  }
  runParts(std::min<size_t>(runs.size(), jobs), [&](size_t t) {
    for (size_t r = t; r < runs.size(); r += jobs) {
      const Run& run = runs[r];
      std::copy_n(run.part->plain.begin() + static_cast<long>(run.from), run.count,
                  lines_.begin() + static_cast<long>(run.to));
      if (!copying_) continue;
      for (size_t i = 0; i < run.count; ++i)
        workLines_[run.to + i] = {authorLineOf(run.number + static_cast<long>(i) + 1), 0};
    }
  });
  return true;
}

bool LengthPass::run() {
  if (!begin()) return false;
  if (missing_) return true;
  char* const text = list_.data();
  const size_t size = list_.size();
  const unsigned jobs =
      g_settings.jobs > 0 ? static_cast<unsigned>(g_settings.jobs) : defaultJobs();
  // The copy's file, when one is written, is written line by line.
  if (out_ == nullptr && size >= 2 * kMinPartBytes && jobs > 1)
    return passInParts(text, size, jobs) && finish();
  for (size_t pos = 0; pos < size;) {
    const LineSpan span = scanLine(text + pos, size - pos);
    const ListLine read = {text + pos, span.length};
    pos += span.next;
    if (!passLine(read)) return false;
  }
  return finish();
}

}  // namespace

void reportWordListTooLong(const char* path) {
  reportFatal(
      "the word list %s is longer than %lld bytes, more than a database can hold; split "
      "the word list\n",
      printableBytes(path).c_str(), static_cast<long long>(kWordListLimit));
}

bool checkEntryLengths(std::string& path, WorkingList& list) {
  LengthPass pass(path, list);
  try {
    return pass.run();
  } catch (const std::bad_alloc&) {
    // The list read whole, its index and the lines cut from it grow with it.
    list.release();
    pass.discardFiles();
    reportOutOfMemory("hold to the length limits the entries of");
    return false;
  }
}

bool checkEntryLengths(std::string& path) {
  WorkingList list;
  list.writeFiles = true;
  return checkEntryLengths(path, list);
}

std::string firstCutHeadword(std::string_view headword, size_t definitionLength, bool unicode) {
  // As cutEntry makes the first line of an entry.
  const bool shortened = headword.size() > kHeadwordLimit;
  const size_t moved = shortened ? headword.size() + 2 * kLineBreakEscapeLength : 0;
  if (definitionLength + moved <= kDefinitionLimit)
    return std::string(headword.substr(0, cutPoint(headword, kHeadwordLimit, unicode)));
  const size_t base =
      shortened ? cutPoint(headword, kHeadwordLimit - kPartLabelWidth, unicode) : headword.size();
  return std::string(headword.substr(0, base)) + partLabel(1);
}

}  // namespace qv
