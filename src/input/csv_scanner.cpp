// The CSV scanner. Reads the word list once through its own buffer and
// writes the working file as it goes, through a buffer of its own too:
//
//   headword TAB definition CR LF      one line per entry, the last one too
//
// where further CSV fields of a line are joined to the definition with the
// line-break escape (backslash, n), a line break inside quotes becomes the
// same escape, and an entry of one field gets the definition " ".
//
// Line ends of the word list are CR LF, LF, or a lone CR. A lone CR has to be
// a line end here: the loader ends a line at every CR, so one copied into a
// field would split its entry there.
#include "input/csv_scanner.h"

#include <sys/stat.h>   // fstat
#include <sys/types.h>  // off_t
#include <unistd.h>     // ftruncate, read

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/cleanup.h"
#include "base/file_env.h"
#include "base/files.h"
#include "base/printable.h"
#include "base/text_lines.h"
#include "engine/build_files.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "input/header_line.h"
#include "input/length_pass.h"
#include "input/list_rows.h"
#include "input/utf8_scan.h"

namespace qv {

namespace {

constexpr size_t kInputBufferSize = 64 * 1024;
constexpr size_t kOutputBufferSize = 1024 * 1024;

// What each byte means to the scanner. Runs of bytes that mean nothing to the
// current state are copied (or skipped) whole rather than byte by byte.
enum : unsigned char {
  kEndsSkip = 1,        // ends a skipped line: CR, LF
  kEndsQuoted = 2,      // ends a run inside quotes: those, the quote, the zero byte
  kEndsUnquoted = 4,    // ends a run outside quotes: those and the comma
  kOtherSeparator = 8,  // a semicolon or TAB, noted outside quotes
};

constexpr auto kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned char c : {'\r', '\n'}) table[c] = kEndsSkip | kEndsQuoted | kEndsUnquoted;
  for (unsigned char c : {'"', '\0'}) table[c] = kEndsQuoted | kEndsUnquoted;
  table[','] = kEndsUnquoted;
  for (unsigned char c : {';', '\t'}) table[c] = kOtherSeparator;
  return table;
}();

// 16 bytes tested at once; the compiler maps the operations to the vector
// instructions the machine has.
using Block = unsigned char __attribute__((vector_size(16)));

Block loadBlock(const unsigned char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

// 0xFF in the bytes of b equal to c.
Block equal(Block b, unsigned char c) { return reinterpret_cast<Block>(b == c); }

bool any(Block b) {
  uint64_t half[2];
  std::memcpy(half, &b, sizeof half);
  return (half[0] | half[1]) != 0;
}

// The index of the first byte of b that is not zero (one is).
size_t firstSet(Block b) {
  uint64_t half[2];
  std::memcpy(half, &b, sizeof half);
  if constexpr (std::endian::native == std::endian::little)
    return half[0] != 0 ? std::countr_zero(half[0]) / 8 : 8 + std::countr_zero(half[1]) / 8;
  else
    return half[0] != 0 ? std::countl_zero(half[0]) / 8 : 8 + std::countl_zero(half[1]) / 8;
}

constexpr Block kByteIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The length of the run at p (at most n bytes) before the first byte of
// class End; other tells whether the run holds a semicolon or a TAB.
template <unsigned char End>
size_t runLength(const unsigned char* p, size_t n, bool& other) {
  size_t i = 0;
  Block others{};
  for (; i + sizeof(Block) <= n; i += sizeof(Block)) {
    const Block b = loadBlock(p + i);
    Block stop = equal(b, '\r') | equal(b, '\n');
    if constexpr (End != kEndsSkip) stop |= equal(b, '"') | equal(b, '\0');
    if constexpr (End == kEndsUnquoted) stop |= equal(b, ',');
    const Block found = equal(b, ';') | equal(b, '\t');
    if (any(stop)) {
      const size_t k = firstSet(stop);
      others |= found & reinterpret_cast<Block>(kByteIndex < static_cast<unsigned char>(k));
      other = any(others);
      return i + k;
    }
    others |= found;
  }
  // The last few bytes of the window, one at a time.
  unsigned char classes = 0;
  for (; i < n; ++i) {
    const unsigned char k = kByteClass[p[i]];
    if (k & End) break;
    classes |= k;
  }
  other = any(others) || (classes & kOtherSeparator) != 0;
  return i;
}

// The working file written in large blocks. A write error stays in the
// stream's error flag, which convertCsv checks at the end.
class OutputBuffer {
 public:
  OutputBuffer(std::FILE* file, unsigned char* buffer) : file_(file), data_(buffer) {}
  // Into the bytes of a list in memory instead of a file.
  OutputBuffer(WorkingList& list, unsigned char* buffer, size_t sizeHint)
      : file_(nullptr), list_(&list), sizeHint_(sizeHint), data_(buffer) {}

  void put(unsigned char c) {
    if (size_ == kOutputBufferSize) flush();
    data_[size_++] = c;
  }
  void put(const unsigned char* p, size_t n) {
    while (n > 0) {
      if (size_ == kOutputBufferSize) flush();
      const size_t k = std::min(n, kOutputBufferSize - size_);
      std::memcpy(data_ + size_, p, k);
      size_ += k;
      p += k;
      n -= k;
    }
  }
  // Hands the buffered bytes to the stream.
  void flush() {
    if (size_ > 0 && list_ != nullptr)
      list_->append(reinterpret_cast<const char*>(data_), size_, sizeHint_);
    else if (size_ > 0)
      std::fwrite(data_, 1, size_, file_);
    written_ += static_cast<off_t>(size_);
    size_ = 0;
  }
  // Where the next byte goes in the working file.
  off_t position() const { return written_ + static_cast<off_t>(size_); }
  // After the stream was cut back to at (buffer flushed).
  void restartAt(off_t at) { written_ = at; }
  std::FILE* file() const { return file_; }
  WorkingList* list() const { return list_; }

 private:
  std::FILE* file_;
  WorkingList* list_ = nullptr;
  size_t sizeHint_ = 0;
  unsigned char* data_;
  size_t size_ = 0;
  off_t written_ = 0;
};

// The word list seen through a window that always holds the longest pattern
// (the header marker) when the file still has that many bytes.
class InputWindow {
 public:
  InputWindow(std::FILE* file, unsigned char* buffer, const char* path)
      : file_(file), data_(buffer), path_(path) {}
  // The list as the composer makes it; scan, when given, sees every byte.
  InputWindow(ListComposer& composer, Utf8Scan* scan, unsigned char* buffer, const char* path)
      : file_(nullptr), composer_(&composer), scan_(scan), data_(buffer), path_(path) {}

  // Bytes available from the current position, at least n unless the file
  // ends first.
  size_t ensure(size_t n) {
    if (end_ - pos_ >= n || eof_) return end_ - pos_;
    std::memmove(data_, data_ + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    while (end_ < n && !eof_) {
      // What a pipe holds now, rather than a whole buffer's worth: the
      // header line and the first entries of a pipe are taken as they come.
      const ssize_t read = composer_ != nullptr ? pull(data_ + end_, kInputBufferSize - end_)
                                                : fileEnv().read(::fileno(file_), data_ + end_,
                                                                 kInputBufferSize - end_);
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) {
        // The failure mark carries the report to convertCsv.
        reportScannerFailure("qvmakerc: could not read %s: %s", printableBytes(path_).c_str(),
                             std::strerror(errno));
        eof_ = true;
        break;
      }
      size_t got = static_cast<size_t>(read);
      if (got == 0) eof_ = true;
      total_ += static_cast<int64_t>(got);
      if (total_ > kWordListLimit) {
        // A returning report (the editor) ends the scan here.
        reportWordListTooLong(path_);
        eof_ = true;
        got = 0;
      }
      end_ += got;
    }
    return end_ - pos_;
  }

  // Bytes available from the current position once they hold a line end or
  // n bytes, or the file has ended.
  size_t ensureLine(size_t n) {
    for (size_t have = ensure(1);; have = ensure(have + 1)) {
      if (have >= n || std::memchr(here(), '\n', have) != nullptr ||
          std::memchr(here(), '\r', have) != nullptr || eof_)
        return have;
    }
  }

  unsigned char at(size_t k) const { return data_[pos_ + k]; }
  const unsigned char* here() const { return data_ + pos_; }
  void skip(size_t n) { pos_ += n; }

 private:
  // Up to room bytes from the composer; 0 once the list has ended.
  ssize_t pull(unsigned char* into, size_t room) {
    while (pendingAt_ == pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
      if (!composer_->next(pending_, kInputBufferSize)) {
        if (scan_ != nullptr && !scanEnded_) scan_->feed(pending_.data(), 0, true);
        scanEnded_ = true;
        return 0;
      }
      if (scan_ != nullptr) scan_->feed(pending_.data(), pending_.size(), false);
    }
    const size_t n = std::min(room, pending_.size() - pendingAt_);
    std::memcpy(into, pending_.data() + pendingAt_, n);
    pendingAt_ += n;
    return static_cast<ssize_t>(n);
  }

  std::FILE* file_;
  ListComposer* composer_ = nullptr;
  Utf8Scan* scan_ = nullptr;
  std::string pending_;
  size_t pendingAt_ = 0;
  bool scanEnded_ = false;
  unsigned char* data_;
  const char* path_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  int64_t total_ = 0;
};

// Besides the working file, the scanner tells the diagnostics the author's
// line of every line it writes, the lines whose further fields it folded,
// the lines that have a semicolon or a TAB but no comma, and (for --check)
// each quoting error, after which it goes on with the next line.
class Scanner {
 public:
  Scanner(InputWindow& in, OutputBuffer& out, const std::string& outPath)
      : in_(in), out_(out), outPath_(outPath), s_(g_conversion), d_(g_diagnostics) {}

  void run() {
    s_.state = ScanState::FieldStart;
    s_.inQuotes = 0;
    s_.fieldCount = 0;
    for (;;) {
      const size_t have = in_.ensure(1);
      if (have == 0) {
        endOfInput();
        d_.linesRead = physicalLine_ - (lineHasBytes_ ? 0 : 1);
        decideSeparator();
        out_.flush();
        return;
      }
      unsigned char c = in_.at(0);
      if (c == '\r' || c == '\n') {
        in_.skip(c == '\r' && in_.ensure(2) >= 2 && in_.at(1) == '\n' ? 2 : 1);
        lineEnd();
        if (physicalLine_ < UINT32_MAX) ++physicalLine_;
        lineHasBytes_ = false;
        continue;
      }
      lineHasBytes_ = true;
      switch (s_.state) {
        case ScanState::FieldStart: fieldStart(c); break;
        case ScanState::InField: {
          // Bytes up to the next one that matters here are copied as they
          // stand; only the one that ends the run takes the step below.
          bool other;
          const size_t n = s_.inQuotes ? runLength<kEndsQuoted>(in_.here(), have, other)
                                       : runLength<kEndsUnquoted>(in_.here(), have, other);
          if (n == 0) {
            inField(c);
            break;
          }
          if (!s_.inQuotes && other) hadOther_ = true;
          out_.put(in_.here(), n);
          in_.skip(n);
          break;
        }
        case ScanState::SkipLine:
        case ScanState::SkipRest: {
          bool other;
          in_.skip(runLength<kEndsSkip>(in_.here(), have, other));
          break;
        }
      }
    }
  }

 private:
  void put(unsigned char c) {
    if (c != '\0')
      out_.put(c);
    else
      ++g_diagnostics.zeroBytes;
  }
  void putEscape() {
    out_.put(kLineBreakEscape[0]);
    out_.put(kLineBreakEscape[1]);
  }
  void putLineEnd() {
    out_.put('\r');
    out_.put('\n');
    s_.fieldCount = 0;
    if (s_.lineCounter < INT32_MAX) ++s_.lineCounter;
    d_.workLines.push_back({recordLine_, 0});
    ++records_;
    if (!hadComma_ && hadOther_) otherSeparatorLines_.push_back(recordLine_);
    hadComma_ = hadOther_ = folded_ = false;
    if (d_.checking) recordStart_ = out_.position();
  }
  // Between the first two fields a TAB; every later field is folded into the
  // definition.
  void putSeparator(bool firstSeparator) {
    hadComma_ = true;
    if (firstSeparator) {
      out_.put('\t');
    } else {
      putEscape();
      s_.layoutChanged = 1;
      if (!folded_) d_.add(Change::FieldsFolded, recordLine_);
      folded_ = true;
    }
  }
  // A field begins: the first one begins a record.
  void fieldBegins() {
    if (s_.fieldCount == 0) recordLine_ = physicalLine_;
    ++s_.fieldCount;
  }
  void noteSeparatorLike(unsigned char c) {
    if (c == ';' || c == '\t') hadOther_ = true;
  }
  bool atMarker() {
    return in_.ensure(kHeaderMarkerLength) >= kHeaderMarkerLength &&
           std::memcmp(in_.here(), kHeaderMarker, kHeaderMarkerLength) == 0;
  }

  // line: the author's line of the quote at fault.
  void conversionError(uint32_t line) {
    if (d_.checking) {
      char message[64];
      std::snprintf(message, sizeof message, "Error parsing at line: %d", s_.lineCounter);
      d_.quotingErrors.push_back({line, recordLine_, message});
      dropRecord();
      return;
    }
    // The working file written so far stays for the author to look at.
    out_.flush();
    if (out_.file() != nullptr) {
      std::fflush(out_.file());
      untrackFile(outPath_.c_str());
    }
    setFatalLine(line);
    reportFatal("Error parsing at line: %d", s_.lineCounter);
    s_.state = ScanState::SkipRest;
  }

  // --check: the record at fault leaves nothing in the working file, and
  // the scan goes on at the next line.
  void dropRecord() {
    out_.flush();
    if (WorkingList* list = out_.list()) {
      list->truncate(static_cast<size_t>(recordStart_));
    } else {
      std::FILE* file = out_.file();
      std::fflush(file);
      if (::ftruncate(::fileno(file), recordStart_) != 0 ||
          fseeko(file, recordStart_, SEEK_SET) != 0)
        reportScannerFailure("qvmakerc: could not write the working file: %s",
                             std::strerror(errno));
    }
    out_.restartAt(recordStart_);
    if (folded_) d_.changes[static_cast<int>(Change::FieldsFolded)].pop_back();
    hadComma_ = hadOther_ = folded_ = false;
    s_.fieldCount = 0;
    s_.inQuotes = 0;
    s_.state = ScanState::SkipLine;
  }

  // Most lines without a comma but with a semicolon or a TAB: the list is
  // probably separated by one of those.
  void decideSeparator() {
    if (otherSeparatorLines_.size() * 2 <= records_) return;
    for (uint32_t line : otherSeparatorLines_) d_.add(Change::NotCommaSeparated, line);
  }

  void fieldStart(unsigned char c) {
    if (c == kHeaderMarker[0] && atMarker()) {
      in_.skip(kHeaderMarkerLength);
      s_.state = ScanState::SkipLine;
      return;
    }
    in_.skip(1);
    if (c == '"') {
      s_.inQuotes = 1;
      quoteLine_ = physicalLine_;
      fieldBegins();
      s_.state = ScanState::InField;
    } else if (c == ',') {
      if (s_.fieldCount == 0) recordLine_ = physicalLine_;
      putSeparator(s_.fieldCount == 0);
      ++s_.fieldCount;
    } else {
      s_.inQuotes = 0;
      noteSeparatorLike(c);
      put(c);
      fieldBegins();
      s_.state = ScanState::InField;
    }
  }

  void inField(unsigned char c) {
    if (c == '"') {
      bool pair = in_.ensure(2) >= 2 && in_.at(1) == '"';
      in_.skip(pair ? 2 : 1);
      if (!s_.inQuotes)
        conversionError(physicalLine_);
      else if (pair)
        out_.put('"');
      else
        s_.inQuotes = 0;
      return;
    }
    in_.skip(1);
    if (c == ',' && !s_.inQuotes) {
      putSeparator(s_.fieldCount == 1);
      s_.state = ScanState::FieldStart;
    } else {
      if (!s_.inQuotes) noteSeparatorLike(c);
      put(c);
    }
  }

  void lineEnd() {
    switch (s_.state) {
      case ScanState::FieldStart:
        if (s_.fieldCount == 0)
          reportText("\n");
        else
          putLineEnd();
        break;
      case ScanState::InField:
        if (s_.inQuotes) {
          putEscape();
        } else {
          endEntryLine();
          s_.state = ScanState::FieldStart;
        }
        break;
      case ScanState::SkipLine: s_.state = ScanState::FieldStart; break;
      case ScanState::SkipRest: break;
    }
  }

  void endEntryLine() {
    if (s_.fieldCount == 1) {
      out_.put('\t');
      out_.put(' ');
    }
    putLineEnd();
  }

  void endOfInput() {
    switch (s_.state) {
      case ScanState::InField:
        if (s_.inQuotes) {
          conversionError(quoteLine_);
          s_.fieldCount = 0;
        } else {
          endEntryLine();
        }
        break;
      // A header marker that began a later field of the last line drops the
      // rest of the input; the entry begun before it still gets its line end.
      case ScanState::FieldStart:
      case ScanState::SkipLine:
        if (s_.fieldCount > 0) putLineEnd();
        break;
      case ScanState::SkipRest: s_.fieldCount = 0; break;
    }
  }

  InputWindow& in_;
  OutputBuffer& out_;
  const std::string& outPath_;
  ConversionState& s_;
  Diagnostics& d_;
  uint32_t physicalLine_ = 1;  // the author's line being read
  uint32_t recordLine_ = 1;    // the line the current record began on
  uint32_t quoteLine_ = 1;     // the line of the current field's opening quote
  bool lineHasBytes_ = false;
  bool folded_ = false;    // the record's further fields were folded
  bool hadComma_ = false;  // the record has a field separator
  bool hadOther_ = false;  // it has an unquoted semicolon or TAB
  off_t recordStart_ = 0;  // --check: where the record begins in the working file
  size_t records_ = 0;
  std::vector<uint32_t> otherSeparatorLines_;
};

}  // namespace

namespace {

// convertCsv into a working file (list nullptr) or into list's bytes.
bool convertCsvInto(std::string& path, WorkingList* list) {
  BuildSettings& s = g_settings;
  g_conversion.lineCounter = 1;
  g_conversion.layoutChanged = 0;
  g_failureMark = 0;
  path.clear();

  // The word list is opened once: a pipe (--infile=/dev/stdin) cannot be
  // read a second time, so the settings header line is taken from the bytes
  // the scanner is about to read.
  std::FILE* in = openInputFile(s.inputPath);
  // Kept for the report: making the working file below changes errno.
  const int openError = in == nullptr ? errno : 0;
  std::unique_ptr<unsigned char[]> buffer;
  std::optional<InputWindow> window;
  if (in != nullptr) {
    // One block for both buffers: the word list's, then the working file's.
    buffer.reset(new (std::nothrow) unsigned char[kInputBufferSize + kOutputBufferSize]);
    if (!buffer) {
      std::fclose(in);
      reportScannerFailure("qvmakerc: not enough memory to convert %s",
                           printableBytes(s.inputPath).c_str());
      return false;
    }
    window.emplace(in, buffer.get(), s.inputPath);
    // A byte-order mark would otherwise hide a settings header line and
    // begin the first headword.
    if (startsWithUtf8Bom(window->here(), window->ensure(kUtf8BomLength)))
      window->skip(kUtf8BomLength);
    // Before the working file is made, so that a fatal report from the
    // header line leaves no empty working file behind.
    bool ok = g_failureMark == 0;
    if (ok && g_host == Host::Compiler) {
      const size_t n = window->ensureLine(kHeaderLineCapacity + 1);
      const std::string line = firstLineOf(window->here(), n, kHeaderLineCapacity);
      warnAboutLongHeaderLine(line.size() < kHeaderLineCapacity || n == line.size() ||
                              window->here()[line.size()] == '\n' ||
                              window->here()[line.size()] == '\r');
      ok = g_failureMark == 0 && applyHeaderValues(s, line);
    }
    if (!ok) {
      std::fclose(in);
      if (g_failureMark) s.inputPath[0] = '\0';
      return false;
    }
  }

  std::FILE* out = nullptr;
  if (list == nullptr) {
    out = createTempStream(s.workFolder, kCsvWorkPrefix, &path);
    if (out == nullptr) {
      if (in != nullptr) std::fclose(in);
      reportNoWorkingFile(s.workFolder);
      return false;
    }
  }
  if (in == nullptr) {
    if (out != nullptr) {
      std::fclose(out);
      removeWorkingFile(path);
    }
    setFatalReason(openError);
    if (g_host == Host::Compiler)
      reportFatal("could not open %s file\nuse the '--help' option for usage information\n",
                  printableBytes(s.inputPath).c_str());
    else
      reportFatal("could not open %s file\n", printableBytes(s.inputPath).c_str());
    return false;
  }

  g_diagnostics.workLines.clear();
  std::optional<OutputBuffer> output;
  if (list != nullptr) {
    list->release();
    struct stat st {};
    const size_t size = ::fstat(::fileno(in), &st) == 0 && st.st_size > 0
                            ? static_cast<size_t>(std::min<int64_t>(st.st_size, kWordListLimit))
                            : 0;
    output.emplace(*list, buffer.get() + kInputBufferSize, size);
  } else {
    output.emplace(out, buffer.get() + kInputBufferSize);
  }
  Scanner(*window, *output, path).run();
  std::fclose(in);
  if (out != nullptr) {
    bool written = !std::ferror(out);
    written = std::fclose(out) == 0 && written;
    // Entries lost on a full disk must not pass for a finished conversion.
    if (!written) {
      setFatalReason(errno);
      reportFatal("could not write %s file\n", printableBytes(path).c_str());
    }
  }

  if (g_failureMark) {
    s.inputPath[0] = '\0';
    if (list != nullptr) list->release();
    return false;
  }
  if (list == nullptr) return setWorkingInput(path);
  list->markRead();
  return true;
}

}  // namespace

bool convertCsv(std::string& path) { return convertCsvInto(path, nullptr); }

bool convertCsv(WorkingList& list) {
  std::string none;
  return convertCsvInto(none, &list);
}

bool convertCsv(ListComposer& composer, WorkingList& list, Utf8Scan* scan, size_t sizeHint) {
  g_conversion.lineCounter = 1;
  g_conversion.layoutChanged = 0;
  g_failureMark = 0;
  list.release();
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kInputBufferSize + kOutputBufferSize]);
  InputWindow window(composer, scan, buffer.get(), g_settings.inputPath);
  g_diagnostics.workLines.clear();
  OutputBuffer output(list, buffer.get() + kInputBufferSize, sizeHint);
  const std::string noPath;
  Scanner(window, output, noPath).run();
  if (g_failureMark) {
    list.release();
    return false;
  }
  list.markRead();
  return true;
}

}  // namespace qv
