// The length pass. The copy it writes holds, per input line and in input
// order, CR LF after each:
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
// A TAB word list loses a UTF-8 byte-order mark at its start and its zero
// bytes on the way, as a CSV word list does in the scanner.
#include "input/length_pass.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/text_lines.h"
#include "engine/build_files.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

namespace {

class LengthPass {
 public:
  explicit LengthPass(std::string& path)
      : path_(path), fromCsv_(std::strcmp(g_settings.sourceFormat, ".tab") != 0) {}
  ~LengthPass() {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
  }
  LengthPass(const LengthPass&) = delete;
  LengthPass& operator=(const LengthPass&) = delete;

  [[nodiscard]] bool run();

 private:
  bool cutEntry(const std::string& line, size_t tab);
  void write(const char* bytes, size_t n);
  void writeLine(const char* headword, size_t headLength, const char* definition, size_t defLength);
  // Drops every file of the pass that will not be read again, then reports.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void discardFiles();

  std::string& path_;
  const bool fromCsv_;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::string copyPath_;
  long lineNumber_ = 0;
};

void LengthPass::write(const char* bytes, size_t n) {
  if (n > 0) std::fwrite(bytes, 1, n, out_);
}

void LengthPass::writeLine(const char* headword, size_t headLength, const char* definition,
                           size_t defLength) {
  write(headword, headLength);
  std::fputc('\t', out_);
  write(definition, defLength);
  write("\r\n", 2);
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
  if (in_ != nullptr) {
    std::fclose(in_);
    in_ = nullptr;
  }
  if (out_ != nullptr) {
    std::fclose(out_);
    out_ = nullptr;
  }
  if (!copyPath_.empty()) removeWorkingFile(copyPath_);
  // The author's TAB word list is never touched; only a working file made by
  // the conversion is ours to delete.
  if (fromCsv_) removeWorkingFile(path_);
}

// An entry over a limit in cut mode. False when it cannot be cut (the report
// has then been made).
bool LengthPass::cutEntry(const std::string& line, size_t tab) {
  const bool shortened = tab > kHeadwordLimit;
  const size_t headLength = shortened ? kHeadwordLimit : tab;
  std::string moved;
  const char* definition = line.data() + tab + 1;
  size_t defLength = line.size() - tab - 1;
  if (shortened) {
    moved.reserve(tab + 2 * kLineBreakEscapeLength + defLength);
    moved.append(line, 0, tab);
    moved.append(kLineBreakEscape);
    moved.append(kLineBreakEscape);
    moved.append(definition, defLength);
    definition = moved.data();
    defLength = moved.size();
  }
  if (defLength <= kDefinitionLimit) {
    writeLine(line.data(), headLength, definition, defLength);
    return true;
  }

  const size_t parts = (defLength + kDefinitionLimit - 1) / kDefinitionLimit;
  if (parts > kMaxParts) {
    fail("word definition length is more than %zu bytes, line %ld\n", kMaxParts * kDefinitionLimit,
         lineNumber_);
    return false;
  }
  const size_t baseLength = shortened ? kHeadwordLimit - kPartLabelWidth : headLength;
  std::string headword(line, 0, baseLength);
  for (size_t k = 1; k <= parts; ++k) {
    headword.resize(baseLength);
    headword.append(partLabel(k));
    const size_t start = (k - 1) * kDefinitionLimit;
    const size_t n = k < parts ? kDefinitionLimit : defLength - start;
    writeLine(headword.data(), headword.size(), definition + start, n);
  }
  return true;
}

bool LengthPass::run() {
  in_ = openInputFile(path_.c_str());
  // The sort reports the missing file.
  if (in_ == nullptr) return true;

  const bool cut = g_settings.cutLong != 0;
  if (cut || !fromCsv_) {
    out_ = createTempStream(g_settings.workFolder, "csv_cut_out", &copyPath_);
    if (out_ == nullptr) {
      discardFiles();
      reportNoWorkingFile(g_settings.workFolder);
      return false;
    }
  }

  LineReader reader(in_);
  // The author's TAB word list may be a pipe; a converted working file is
  // held to the bound by the scanner.
  if (!fromCsv_) reader.setLimit(kWordListLimit);
  std::string line;
  while (reader.next(line)) {
    if (reader.overLimit()) break;
    ++lineNumber_;
    // What the scanner drops from a CSV word list is dropped here from a TAB
    // word list: a byte-order mark at its start, and zero bytes, which would
    // end a line for the loader and hide the rest of its entry.
    if (!fromCsv_) {
      if (lineNumber_ == 1 && startsWithUtf8Bom(line.data(), line.size()))
        line.erase(0, kUtf8BomLength);
      line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    }
    const size_t tab = line.find('\t');
    // A line without a TAB yields no entry: the sort puts it after the
    // entries and the loader drops it, so it is neither held to the limits
    // nor counted into the next headword.
    const bool entry = tab != std::string::npos;
    const bool longHead = entry && tab > kHeadwordLimit;
    const bool longDef = entry && line.size() - tab - 1 > kDefinitionLimit;
    if (!cut) {
      if (longHead)
        return fail("word length is more than %zu bytes, line %ld\n", kHeadwordLimit, lineNumber_);
      if (longDef)
        return fail("word definition length is more than %zu bytes, line %ld\n", kDefinitionLimit,
                    lineNumber_);
    }
    if (out_ == nullptr) continue;
    if (longHead || longDef) {
      if (!cutEntry(line, tab)) return false;
    } else {
      write(line.data(), line.size());
      write("\r\n", 2);
    }
  }
  if (reader.overLimit()) {
    discardFiles();
    reportWordListTooLong(path_.c_str());
    return 0;
  }
  if (reader.failed()) return fail("could not read file %s\n", path_.c_str());
  std::fclose(in_);
  in_ = nullptr;
  if (out_ == nullptr) return true;

  const bool written = std::ferror(out_) == 0;
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (!written || !closed) return fail("could not write file %s\n", copyPath_.c_str());

  if (fromCsv_) removeWorkingFile(path_);
  path_ = copyPath_;
  setText(g_settings.inputPath, path_.c_str());
  return true;
}

}  // namespace

void reportWordListTooLong(const char* path) {
  reportFatal(
      "the word list %s is longer than %lld bytes, more than a database can hold; split "
      "the word list\n",
      path, static_cast<long long>(kWordListLimit));
}

bool checkEntryLengths(std::string& path) {
  LengthPass pass(path);
  return pass.run();
}

}  // namespace qv
