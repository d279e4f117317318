#include "input/word_list_encoding.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/file_env.h"
#include "base/files.h"
#include "base/locale_services.h"
#include "base/printable.h"
#include "base/text_encoding.h"
#include "engine/diagnostics.h"
#include "engine/jobs.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "input/length_pass.h"  // the bound on a word list
#include "input/utf8_scan.h"

namespace qv {

namespace {

constexpr size_t kChunkSize = size_t{1} << 16;

// Where the list goes: raw bytes (nothing converted) and converted bytes.
class Destination {
 public:
  virtual ~Destination() = default;
  virtual void raw(const char* bytes, size_t n) = 0;
  // Called once, before the first converted bytes; false after a report.
  [[nodiscard]] virtual bool begin() = 0;
  virtual void converted(const std::string& bytes) = 0;
  // After the last bytes; false after a report.
  [[nodiscard]] virtual bool finish() = 0;
  // Drops what was converted, before a refusal is reported (the compiler's
  // report ends the program).
  virtual void discard() {}
  // A read error while nothing is converted is left to the next step to
  // report (the pipeline's scanner or length pass reads the same file).
  virtual bool leavesReadErrorsToNextStep() const { return false; }
};

class MemoryDestination final : public Destination {
 public:
  explicit MemoryDestination(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
  void raw(const char* bytes, size_t n) override { bytes_.append(bytes, n); }
  bool begin() override {
    bytes_.clear();
    return true;
  }
  void converted(const std::string& bytes) override { bytes_ += bytes; }
  bool finish() override { return true; }

 private:
  std::string& bytes_;
};

class FileDestination final : public Destination {
 public:
  ~FileDestination() override { discard(); }
  void raw(const char*, size_t) override {}
  void discard() override {
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    if (!path_.empty()) removeWorkingFile(path_);
  }
  bool begin() override {
    out_ = createTempStream(g_settings.workFolder, "enc_out", &path_);
    if (out_ == nullptr) {
      setFatalReason(errno);
      reportFatal("could not create a working file in %s\n",
                  printableBytes(g_settings.workFolder).c_str());
      return false;
    }
    return true;
  }
  void converted(const std::string& bytes) override {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out_);
  }
  bool finish() override {
    if (out_ == nullptr) return true;
    const bool written = std::ferror(out_) == 0;
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (!written || !closed) {
      setFatalReason(errno);
      const std::string path = path_;
      discard();
      reportFatal("could not write file %s\n", printableBytes(path).c_str());
      return false;
    }
    return true;
  }
  bool leavesReadErrorsToNextStep() const override { return out_ == nullptr; }
  bool made() const { return !path_.empty(); }
  // The finished file, now the caller's.
  std::string release() { return std::move(path_); }

 private:
  FILE* out_ = nullptr;
  std::string path_;
};

// The list kept in memory for the steps after this one: the bytes as they
// stand, or as converted. The converted working file is written as well
// when the list's steps write their files.
class ListDestination final : public Destination {
 public:
  ListDestination(WorkingList& list, size_t sizeHint) : list_(list), sizeHint_(sizeHint) {}
  void raw(const char* bytes, size_t n) override { list_.append(bytes, n, sizeHint_); }
  bool begin() override {
    list_.release();
    begun_ = true;
    return !list_.writeFiles || file_.begin();
  }
  void converted(const std::string& bytes) override {
    list_.append(bytes.data(), bytes.size(), sizeHint_);
    if (list_.writeFiles) file_.converted(bytes);
  }
  bool finish() override { return !list_.writeFiles || file_.finish(); }
  void discard() override {
    list_.release();
    file_.discard();
  }
  // Asked on a read error only: the next step reads the file again and
  // reports it, so the bytes so far are not the list.
  bool leavesReadErrorsToNextStep() const override {
    if (begun_) return false;
    incomplete_ = true;
    return true;
  }
  bool incomplete() const { return incomplete_; }
  bool madeFile() const { return file_.made(); }
  std::string releaseFile() { return file_.release(); }

 private:
  WorkingList& list_;
  size_t sizeHint_;
  FileDestination file_;
  bool begun_ = false;
  mutable bool incomplete_ = false;
};

bool isEditor() { return g_host == Host::Editor; }

const char* keepEveryCharacterAdvice() {
  return isEditor() ? "the Unicode box keeps every character, or choose a source language whose "
                      "code page holds it\n"
                    : "--unicode=1 keeps every character, or choose a --source_language= whose "
                      "code page holds it\n";
}

const char* nameEncodingAdvice() {
  return isEditor() ? "open it again with the encoding it is written in\n"
                    : "name the encoding it is written in with --encoding=\n";
}

enum class Read { Chunk, Failed, LeftToNextStep };

// The list, chunk by chunk, held to the bound every step of a build keeps.
class ListReader {
 public:
  ListReader(FILE* in, const char* name, Destination& out) : in_(in), name_(name), out_(out) {}

  // The bound is on the text: a list in an encoding of n bytes for each
  // ASCII character may be n times as long.
  void allowBytesPerCharacter(int64_t n) { limit_ = kWordListLimit * n; }

  // Reads the next chunk. A read error is the scanner's failure report, as
  // it would be in the scanner.
  Read next(std::string& chunk, bool& last) {
    chunk.resize(kChunkSize);
    // Whole chunks, as fread takes them, but through the file seam: the
    // stream, just opened, holds nothing yet.
    size_t n = 0;
    bool failed = false;
    while (n < chunk.size()) {
      const ssize_t got = fileEnv().read(::fileno(in_), chunk.data() + n, chunk.size() - n);
      if (got < 0 && errno == EINTR) continue;
      failed = got < 0;
      if (got <= 0) break;
      n += static_cast<size_t>(got);
    }
    chunk.resize(n);
    if (failed) {
      if (out_.leavesReadErrorsToNextStep()) return Read::LeftToNextStep;
      out_.discard();
      reportScannerFailure("qvmakerc: could not read %s: %s", printableBytes(name_).c_str(),
                           std::strerror(errno));
      return Read::Failed;
    }
    total_ += static_cast<int64_t>(n);
    if (total_ > limit_) {
      out_.discard();
      reportWordListTooLong(name_);
      return Read::Failed;
    }
    last = n < kChunkSize;
    return Read::Chunk;
  }

 private:
  FILE* in_;
  const char* name_;
  Destination& out_;
  int64_t total_ = 0;
  int64_t limit_ = kWordListLimit;
};

// A list taken as it stands whose first chunk looks like UTF-16 is refused.
bool refusedAsUtf16(const char* name, const char* first, size_t n) {
  if (!looksLikeUtf16(first, n)) return false;
  reportFatal("%s looks like UTF-16 without a byte-order mark\n%s", printableBytes(name).c_str(),
              isEditor() ? "open it again with the encoding UTF-16LE (or UTF-16BE)\n"
                         : "--encoding=UTF-16LE (or UTF-16BE) converts the list\n");
  return true;
}

// Kept as they stand, named among the build's warnings. A list that is
// not all valid UTF-8 is taken to be in the code page, as it most likely is.
void noteScannedLines(const std::vector<uint32_t>& invalid,
                      const std::vector<uint32_t>& beyondAscii, const std::string& target) {
  if (sameEncoding(target.c_str(), kUtf8Encoding)) {
    for (uint32_t line : invalid) g_diagnostics.add(Change::NotUtf8ForUnicode, line);
  } else if (invalid.empty()) {
    for (uint32_t line : beyondAscii) g_diagnostics.add(Change::Utf8ForCodePage, line);
  }
}

void noteScannedLines(const Utf8Scan& scan, const std::string& target) {
  noteScannedLines(scan.invalidLines(), scan.beyondAsciiLines(), target);
}

// Parts smaller than this are not worth a thread of their own.
constexpr size_t kMinScanPart = size_t{1} << 20;

// The UTF-8 check of n bytes held whole, in parts on threads: each part but
// the last ends just after a LF, where no sequence is open and a line has
// ended, so each part's lines are those of one pass, numbered on from the
// parts before it.
void scanWhole(const char* bytes, size_t n, const std::string& target) {
  const unsigned jobs =
      g_settings.jobs > 0 ? static_cast<unsigned>(g_settings.jobs) : defaultJobs();
  const size_t count = std::clamp<size_t>(n / kMinScanPart, 1, jobs);
  std::vector<size_t> ends;
  for (size_t p = 1; p < count; ++p) {
    const size_t at = std::max(n * p / count, ends.empty() ? 0 : ends.back());
    const void* lf = std::memchr(bytes + at, '\n', n - at);
    if (lf == nullptr) break;
    ends.push_back(static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1);
  }
  ends.push_back(n);
  std::vector<Utf8Scan> scans(ends.size());
  auto scanPart = [&](size_t p) {
    const size_t begin = p == 0 ? 0 : ends[p - 1];
    scans[p].feed(bytes + begin, ends[p] - begin, true);
  };
  runParts(scans.size(), scanPart);
  std::vector<uint32_t> invalid;
  std::vector<uint32_t> beyondAscii;
  uint32_t before = 0;  // lines of the parts before
  for (const Utf8Scan& scan : scans) {
    for (uint32_t line : scan.invalidLines()) invalid.push_back(before + line);
    for (uint32_t line : scan.beyondAsciiLines()) beyondAscii.push_back(before + line);
    before += scan.lineNumber() - 1;
  }
  noteScannedLines(invalid, beyondAscii, target);
}

// The list taken as it stands: only checked.
bool keepAsItStands(ListReader& reader, const char* name, const std::string& target,
                    std::string chunk, bool last, Destination& out) {
  if (refusedAsUtf16(name, chunk.data(), chunk.size())) return false;
  Utf8Scan scan;
  for (;;) {
    scan.feed(chunk.data(), chunk.size(), last);
    out.raw(chunk.data(), chunk.size());
    if (last) break;
    const Read r = reader.next(chunk, last);
    if (r == Read::LeftToNextStep) return true;
    if (r == Read::Failed) return false;
  }
  noteScannedLines(scan, target);
  return true;
}

enum class Mapped { No, Kept, Refused };

// A large list in a regular file that is taken as it stands is mapped, not
// read (base/file_map.h): its bytes stay where the system caches them. The
// checks are those of keepAsItStands over the same bytes. No: the list is
// read as before (a list with a byte-order mark is converted).
Mapped keepMapped(FILE* in, const char* name, WorkingList& list) {
  struct stat st {};
  const int fd = ::fileno(in);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < static_cast<off_t>(kMappedListBytes) || st.st_size > kWordListLimit)
    return Mapped::No;
  if (!list.map(fd, static_cast<size_t>(st.st_size))) return Mapped::No;
  const char* bytes = list.data();
  const size_t first = std::min(list.size(), kChunkSize);
  if (detectByteOrderMark(bytes, first).encoding != nullptr) {
    list.release();
    return Mapped::No;
  }
  if (refusedAsUtf16(name, bytes, first)) return Mapped::Refused;
  scanWhole(bytes, list.size(), dictionaryEncoding());
  return Mapped::Kept;
}

bool refuse(const TextConverter& converter, const char* name, const char* source,
            const std::string& target) {
  for (const EncodingFault& f : converter.faults())
    reportNotice("qvmakerc: line %u: %s %s", f.line, faultText(f).c_str(),
                 f.invalidBytes ? ("not valid " + std::string(source)).c_str()
                                : ("not in " + target).c_str());
  reportNotice("qvmakerc: %zu %s of %s cannot be converted into %s", converter.faultyLines(),
               converter.faultyLines() == 1 ? "line" : "lines", printableBytes(name).c_str(),
               target.c_str());
  const EncodingFault& first = converter.faults().front();
  if (first.invalidBytes)
    reportFatal("line %u of %s is not valid %s: bytes %s\n%s", first.line,
                printableBytes(name).c_str(), source, faultText(first).c_str(),
                nameEncodingAdvice());
  else
    reportFatal("line %u of %s holds %s, which %s cannot hold\n%s", first.line,
                printableBytes(name).c_str(), faultText(first).c_str(), target.c_str(),
                keepEveryCharacterAdvice());
  return false;
}

// UTF-16 and UTF-32 take two and four bytes for a character of the ASCII
// range, every other encoding one.
int64_t bytesPerAsciiCharacter(const char* encoding) {
  for (const char* wide : {"UTF-32", "UTF-32LE", "UTF-32BE"})
    if (sameEncoding(encoding, wide)) return 4;
  for (const char* wide : {"UTF-16", "UTF-16LE", "UTF-16BE"})
    if (sameEncoding(encoding, wide)) return 2;
  return 1;
}

// The core of both forms: in is open at its start.
bool convertStream(FILE* in, const char* name, const char* sourceEncoding, Destination& out,
                   WordListEncoding* what) {
  const std::string target = dictionaryEncoding();
  std::string chunk;
  bool last = false;
  ListReader reader(in, name, out);
  const Read first = reader.next(chunk, last);
  if (first == Read::LeftToNextStep) return true;
  if (first == Read::Failed) return false;

  const ByteOrderMark mark = detectByteOrderMark(chunk.data(), chunk.size());
  const bool named = sourceEncoding != nullptr && *sourceEncoding != '\0';
  const char* source = named ? sourceEncoding : mark.encoding;
  // UTF-16 without a mark says nothing of its byte order: the text tells
  // it (where the zero bytes of ASCII characters stand), or the author must.
  if (named && mark.encoding == nullptr && sameEncoding(source, "UTF-16")) {
    source = utf16ByteOrder(chunk.data(), chunk.size());
    if (source == nullptr) {
      reportFatal(
          "%s has no byte-order mark and its text does not tell which byte order of UTF-16 it "
          "is in\n%s",
          printableBytes(name).c_str(),
          isEditor() ? "open it again with the encoding UTF-16LE or UTF-16BE\n"
                     : "name it: --encoding=utf-16le or --encoding=utf-16be\n");
      return false;
    }
  }
  WordListEncoding result;
  if (source == nullptr) {
    if (!keepAsItStands(reader, name, target, std::move(chunk), last, out)) return false;
    if (what) *what = result;
    return true;
  }
  result.source = source;
  result.fromMark = !named;

  TextConverter converter;
  std::string error;
  if (!converter.open(source, target.c_str(), &error)) {
    reportFatal("%s (for %s)\n", error.c_str(), printableBytes(name).c_str());
    return false;
  }
  if (!out.begin()) return false;
  reader.allowBytesPerCharacter(bytesPerAsciiCharacter(source));
  std::string converted;
  int64_t convertedTotal = 0;
  for (;;) {
    converted.clear();
    converter.convert(chunk.data(), chunk.size(), last, converted);
    // No more of the converted text is held than a database could take.
    convertedTotal += static_cast<int64_t>(converted.size());
    if (convertedTotal > kWordListLimit) {
      out.discard();
      reportWordListTooLong(name);
      return false;
    }
    out.converted(converted);
    if (last) break;
    if (reader.next(chunk, last) != Read::Chunk) return false;
  }
  if (converter.failed() || converter.faultyLines() > 0) out.discard();
  if (converter.failed()) {
    reportFatal("%s could not be converted from %s into %s\n", printableBytes(name).c_str(), source,
                target.c_str());
    return false;
  }
  if (converter.faultyLines() > 0) return refuse(converter, name, source, target);
  if (!out.finish()) return false;
  result.converted = mark.encoding != nullptr || !sameEncoding(source, target.c_str());
  if (what) *what = result;
  return true;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string dictionaryEncoding() {
  return dictionaryEncoding(g_settings.unicode != 0, g_settings.sourceLanguage);
}

bool convertWordListEncoding(const char* inPath, const char* sourceEncoding, std::string& bytes,
                             WordListEncoding* what) {
  std::unique_ptr<FILE, FileCloser> in(openInputFile(inPath));
  if (!in) {
    setFatalReason(errno);
    reportFatal("could not open %s file\n", printableBytes(inPath).c_str());
    return false;
  }
  // The warnings of this list alone go to the notice sink here; in a build
  // the pipeline reports them with the others.
  for (Change kind : {Change::Utf8ForCodePage, Change::NotUtf8ForUnicode})
    g_diagnostics.changes[static_cast<int>(kind)].clear();
  MemoryDestination out(bytes);
  // As large as the file at once, rather than grown by doubling copies.
  struct stat st {};
  if (::fstat(::fileno(in.get()), &st) == 0 && st.st_size > 0)
    bytes.reserve(static_cast<size_t>(std::min<int64_t>(st.st_size, kWordListLimit)));
  if (!convertStream(in.get(), inPath, sourceEncoding, out, what)) return false;
  for (Change kind : {Change::Utf8ForCodePage, Change::NotUtf8ForUnicode}) {
    const std::string text = changeText(kind, kWarningLineCount);
    if (!text.empty()) reportNotice("qvmakerc warning: %s", text.c_str());
  }
  return true;
}

bool convertInputEncoding(std::string& path, bool* converted, WorkingList* keep) {
  *converted = false;
  // A pipe or a device can be read once only (and opening a FIFO takes its
  // writer's data): unless its encoding is named, it goes to the scanner as
  // it stands, untouched here.
  struct stat info;
  if (g_settings.encoding[0] == '\0' &&
      (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)))
    return true;
  std::unique_ptr<FILE, FileCloser> in(openInputFile(path.c_str()));
  if (!in) return true;  // the next step reports the missing list
  // Steps that write their files may write one over the file they were
  // given, which a mapping would then see cut short: those read a copy.
  if (keep != nullptr && g_settings.encoding[0] == '\0' && !keep->writeFiles) {
    try {
      switch (keepMapped(in.get(), path.c_str(), *keep)) {
        case Mapped::Kept: keep->markRead(); return true;
        case Mapped::Refused: keep->release(); return false;
        case Mapped::No: break;
      }
    } catch (const std::bad_alloc&) {
      keep->release();
      reportOutOfMemory("read");
      return false;
    }
  }
  if (keep != nullptr) {
    struct stat st {};
    // No more is held than the bound lets be read.
    const size_t sizeHint = ::fstat(::fileno(in.get()), &st) == 0 && st.st_size > 0
                                ? static_cast<size_t>(std::min<int64_t>(st.st_size, kWordListLimit))
                                : 0;
    ListDestination out(*keep, sizeHint);
    bool taken = false;
    try {
      taken = convertStream(in.get(), path.c_str(), g_settings.encoding, out, nullptr);
    } catch (const std::bad_alloc&) {
      // The list is held whole from here on: its bytes grow with it.
      keep->release();
      out.discard();
      reportOutOfMemory("read");
      return false;
    }
    if (!taken) {
      keep->release();
      return false;
    }
    if (out.incomplete()) {
      keep->release();
      return true;
    }
    keep->markRead();
    if (!out.madeFile()) return true;
    path = out.releaseFile();
    *converted = true;
    return setWorkingInput(path);
  }
  FileDestination out;
  if (!convertStream(in.get(), path.c_str(), g_settings.encoding, out, nullptr)) return false;
  if (!out.made()) return true;
  path = out.release();
  *converted = true;
  return setWorkingInput(path);
}

bool checkListStart(const char* name, const char* bytes, size_t n) {
  return !refusedAsUtf16(name, bytes, n);
}

void noteEncodingWarnings(const Utf8Scan& scan) { noteScannedLines(scan, dictionaryEncoding()); }

void noteEncodingWarnings(const char* bytes, size_t n) {
  scanWhole(bytes, n, dictionaryEncoding());
}

}  // namespace qv
