#include "input/dictionary_source.h"

#include <fcntl.h>     // O_RDONLY
#include <sys/stat.h>  // fstat
#include <unistd.h>    // access

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/file_env.h"
#include "base/files.h"
#include "base/printable.h"
#include "base/text_encoding.h"
#include "engine/build_files.h"
#include "engine/diagnostics.h"
#include "engine/jobs.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "format/db_format.h"
#include "input/dictd_source.h"
#include "input/gzip_input.h"
#include "input/parallel_for.h"
#include "input/stardict_source.h"
#include "input/word_list_encoding.h"

namespace qv {

namespace {

// More than any dictionary a database can take; a file that unpacks to
// more is refused before memory runs out.
constexpr size_t kUnpackLimit = size_t{1} << 30;

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// As many threads as the build's others (--jobs=).
unsigned buildThreads() {
  return g_settings.jobs > 0 ? static_cast<unsigned>(g_settings.jobs) : defaultJobs();
}

// The first of the names that is there; the last when none is.
std::string firstThere(std::initializer_list<std::string> names) {
  for (const std::string& name : names)
    if (exists(name)) return name;
  return *(names.end() - 1);
}

// The whole file as it stands. False after the report.
bool readRawFile(const std::string& path, std::string& bytes) {
  const ReadResult r = readWholeFile(path.c_str(), bytes);
  if (r == ReadResult::CannotOpen || r == ReadResult::NotARegularFile) {
    if (r == ReadResult::CannotOpen) setFatalReason(errno);
    reportFatal("could not open %s file\nuse the '--help' option for usage information\n",
                printableBytes(path).c_str());
    return false;
  }
  if (r == ReadResult::ReadError) {
    setFatalReason(errno);
    reportFatal("could not read %s file\n", printableBytes(path).c_str());
    return false;
  }
  return true;
}

// The whole file read straight into a block sized to it (the dictd files,
// taken as views later). False after the report, as readRawFile's.
bool readRawBlock(const std::string& path, ByteBlock& bytes) {
  FileEnv& env = fileEnv();
  const int fd = env.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd < 0) setFatalReason(errno);
    if (fd >= 0) env.close(fd);
    reportFatal("could not open %s file\nuse the '--help' option for usage information\n",
                printableBytes(path).c_str());
    return false;
  }
  // One more byte than its size, so that a file that grew is read whole.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  bool read = true;
  for (;;) {
    if (done == bytes.size()) bytes.resize(2 * bytes.size());
    const ssize_t n = env.read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read = false;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int err = errno;
  env.close(fd);
  if (!read) {
    setFatalReason(err);
    reportFatal("could not read %s file\n", printableBytes(path).c_str());
    return false;
  }
  bytes.resize(done);
  return true;
}

// The report of an unpacking that did not succeed; false after it.
bool unpacked(Unpack result, const std::string& path, const std::string& why) {
  switch (result) {
    case Unpack::Done: return true;
    case Unpack::TooLarge:
      reportFatal("%s is more than %zu bytes unpacked, more than a dictionary can be\n",
                  printableBytes(path).c_str(), kUnpackLimit);
      return false;
    case Unpack::Damaged:
      reportFatal("%s could not be unpacked: %s\n", printableBytes(path).c_str(), why.c_str());
      return false;
  }
  return false;
}

// The whole file, unpacked when it is gzip data. False after the report.
bool readSourceFile(const std::string& path, std::string& bytes) {
  if (!readRawFile(path, bytes)) return false;
  if (!isGzip(bytes)) return true;
  std::string out;
  std::string why;
  if (!unpacked(gunzipChunks(bytes, out, kUnpackLimit, &why, buildThreads()), path, why))
    return false;
  bytes.swap(out);
  return true;
}

// The whole file in a block, unpacked when it is gzip data. False after the
// report.
bool readSourceBlock(const std::string& path, ByteBlock& bytes) {
  if (!readRawBlock(path, bytes)) return false;
  const std::string_view packed(bytes.data(), bytes.size());
  if (!isGzip(packed)) return true;
  ByteBlock out;
  std::string why;
  if (!unpacked(gunzipChunks(packed, out, kUnpackLimit, &why, buildThreads()), path, why))
    return false;
  bytes.swap(out);
  return true;
}

// Unpacks gzip data on a thread of its own while the caller goes on.
class BackgroundUnpack {
 public:
  explicit BackgroundUnpack(std::string_view packed)
      : thread_([this, packed] {
          try {
            result_ = gunzipChunks(packed, out_, kUnpackLimit, &why_, buildThreads());
          } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
          }
        }) {}
  ~BackgroundUnpack() {
    if (thread_.joinable()) thread_.join();
  }
  BackgroundUnpack(const BackgroundUnpack&) = delete;
  BackgroundUnpack& operator=(const BackgroundUnpack&) = delete;
  // Waits for it; false after the report. Memory that ran out on the
  // thread runs out here.
  bool wait(const std::string& path) {
    thread_.join();
    if (outOfMemory_) throw std::bad_alloc();
    return unpacked(result_, path, why_);
  }
  ByteBlock& text() { return out_; }

 private:
  ByteBlock out_;
  std::string why_;
  Unpack result_ = Unpack::Damaged;
  bool outOfMemory_ = false;
  std::thread thread_;
};

bool reportFault(const std::string& fault) {
  reportFatal("%s", fault.c_str());
  return false;
}

bool readDictdFiles(const std::string& index, Synonyms synonyms, DictionaryText& text) {
  if (!endsWith(index, ".index")) {
    reportFatal("a dictd dictionary is named by its .index file, not %s\n",
                printableBytes(index).c_str());
    return false;
  }
  const std::string base = index.substr(0, index.size() - 6);
  ByteBlock indexBytes;
  if (!readSourceBlock(index, indexBytes)) return false;
  const std::string data = firstThere({base + ".dict.dz", base + ".dict"});
  ByteBlock dataBytes;
  if (!readRawBlock(data, dataBytes)) return false;
  std::string fault;
  // The entries are views into the index and the data: the text holds them.
  const std::string_view indexText = text.hold(std::move(indexBytes));
  if (!isGzip({dataBytes.data(), dataBytes.size()})) {
    const std::string_view dataText = text.hold(std::move(dataBytes));
    return readDictd(indexText, dataText, index, data, synonyms, text, &fault, buildThreads()) ||
           reportFault(fault);
  }
  // The index is read while the data is unpacked, against the size the
  // gzip trailer gives; unpacking checks that size.
  const auto* trailer = reinterpret_cast<const unsigned char*>(dataBytes.data()) +
                        dataBytes.size() - std::min<size_t>(dataBytes.size(), 4);
  const uint64_t size = dataBytes.size() < 18
                            ? 0
                            : trailer[0] | (trailer[1] << 8u) | (trailer[2] << 16u) |
                                  (static_cast<uint64_t>(trailer[3]) << 24u);
  BackgroundUnpack unpack({dataBytes.data(), dataBytes.size()});
  DictdIndex reader(index, data, synonyms, text, &fault);
  const bool read = reader.read(indexText, size, buildThreads());
  if (!unpack.wait(data)) return false;
  ByteBlock().swap(dataBytes);
  if (unpack.text().size() != size) {
    // Several gzip members: the trailer gave only the last one's size.
    DictionaryText again;
    const std::string_view indexAgain = again.hold(std::string(indexText));
    const std::string_view dataAgain = again.hold(std::move(unpack.text()));
    fault.clear();
    const bool ok =
        readDictd(indexAgain, dataAgain, index, data, synonyms, again, &fault, buildThreads());
    text = std::move(again);
    return ok || reportFault(fault);
  }
  if (!read) return reportFault(fault);
  reader.finish(text.hold(std::move(unpack.text())), buildThreads());
  return true;
}

bool readStardictFiles(const std::string& ifo, Synonyms synonyms, DictionaryText& text) {
  if (!endsWith(ifo, ".ifo")) {
    reportFatal("a StarDict dictionary is named by its .ifo file, not %s\n",
                printableBytes(ifo).c_str());
    return false;
  }
  const std::string base = ifo.substr(0, ifo.size() - 4);
  std::string ifoBytes;
  if (!readSourceFile(ifo, ifoBytes)) return false;
  StardictInfo info;
  std::string fault;
  if (!readStardictInfo(ifoBytes, ifo, info, &fault)) return reportFault(fault);
  StardictNames names;
  names.ifo = ifo;
  names.idx = firstThere({base + ".idx", base + ".idx.gz"});
  names.dict = firstThere({base + ".dict.dz", base + ".dict"});
  names.syn = firstThere({base + ".syn", base + ".syn.dz"});
  std::string idx, dict, syn;
  if (!readSourceFile(names.idx, idx) || !readSourceFile(names.dict, dict)) return false;
  if (exists(names.syn) && !readSourceFile(names.syn, syn)) return false;
  return readStardict(info, idx, dict, syn, names, synonyms, text, &fault) || reportFault(fault);
}

bool beyondAscii(std::string_view s) {
  // Eight bytes at a time: the texts are most of the dictionary.
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) return true;
  }
  for (; i < s.size(); ++i)
    if ((s[i] & 0x80) != 0) return true;
  return false;
}

// The text of each entry in the dictionary's encoding.
class Recoder {
 public:
  Recoder(const char* from, std::string target, std::string sourceName)
      : from_(from), target_(std::move(target)), name_(std::move(sourceName)) {}

  // Makes s a view of its text converted, held by text; a fault is noted
  // against number.
  void convert(std::string_view& s, uint32_t number, DictionaryText& text) {
    // Every encoding a source is in holds ASCII as ASCII.
    if (!beyondAscii(s)) return;
    std::string out;
    std::vector<EncodingFault> faults;
    if (convertText(s, from_, target_.c_str(), out, &faults)) {
      s = text.hold(std::move(out));
      return;
    }
    EncodingFault f = faults.empty() ? EncodingFault{} : faults.front();
    f.line = number;
    if (faults_.empty() || faults_.back().line != number) {
      ++faultyEntries_;
      if (faults_.size() < TextConverter::kMaxListedFaults) faults_.push_back(f);
    }
  }

  // The refusal when anything could not be converted; false after it.
  bool refuseFaults() const {
    if (faultyEntries_ == 0) return true;
    const Diagnostics& d = g_diagnostics;
    for (const EncodingFault& f : faults_)
      reportNotice("qvmakerc: %s %u: %s %s", d.unit, f.line, faultText(f).c_str(),
                   f.invalidBytes ? ("not valid " + std::string(from_)).c_str()
                                  : ("not in " + target_).c_str());
    reportNotice("qvmakerc: %zu %s of %s cannot be converted into %s", faultyEntries_,
                 faultyEntries_ == 1 ? d.unit : d.units, printableBytes(name_).c_str(),
                 target_.c_str());
    const EncodingFault& first = faults_.front();
    if (first.invalidBytes)
      reportFatal(
          "%s %u of %s is not valid %s: bytes %s\nname the encoding it is written in "
          "with --encoding=\n",
          d.unit, first.line, printableBytes(name_).c_str(), from_, faultText(first).c_str());
    else
      reportFatal(
          "%s %u of %s holds %s, which %s cannot hold\n--unicode=1 keeps every "
          "character, or choose a --source_language= whose code page holds it\n",
          d.unit, first.line, printableBytes(name_).c_str(), faultText(first).c_str(),
          target_.c_str());
    return false;
  }

  // The title or description, which no entry number names.
  bool convertText_(std::string& s, const char* what) {
    if (!beyondAscii(s)) return true;
    std::string out;
    std::vector<EncodingFault> faults;
    if (convertText(s, from_, target_.c_str(), out, &faults)) {
      s.swap(out);
      return true;
    }
    const std::string fault = faults.empty() ? std::string("?") : faultText(faults.front());
    reportFatal(
        "the %s of %s holds %s, which %s cannot hold\n--unicode=1 keeps every "
        "character, or give --id= and --aboutfile=\n",
        what, printableBytes(name_).c_str(), fault.c_str(), target_.c_str());
    return false;
  }

 private:
  const char* from_;
  std::string target_;
  std::string name_;
  std::vector<EncodingFault> faults_;
  size_t faultyEntries_ = 0;
};

// The entries whose bytes are taken as they stand, named among the warnings
// as a TAB word list's lines would be.
void noteUnconverted(const DictionaryText& text, bool unicodeTarget, bool sourceSaysUtf8) {
  // Per entry: 0 ASCII, 1 beyond ASCII, 2 not valid UTF-8; found side by
  // side, as the texts are most of the dictionary.
  const std::vector<DictionaryEntry>& entries = text.entries;
  std::vector<char> kind(entries.size(), 0);
  parallelFor(entries.size(), buildThreads(), [&](size_t i) {
    const DictionaryEntry& e = entries[i];
    if (!beyondAscii(e.headword) && !beyondAscii(e.text)) return;
    const bool bad = firstInvalidUtf8(e.headword) != std::string::npos ||
                     firstInvalidUtf8(e.text) != std::string::npos;
    kind[i] = bad ? 2 : 1;
  });
  std::vector<uint32_t> invalid;
  std::vector<uint32_t> beyond;
  for (size_t i = 0; i < entries.size(); ++i)
    if (kind[i] != 0) (kind[i] == 2 ? invalid : beyond).push_back(entries[i].number);
  std::sort(invalid.begin(), invalid.end());
  std::sort(beyond.begin(), beyond.end());
  if (unicodeTarget) {
    for (uint32_t n : invalid) g_diagnostics.add(Change::NotUtf8ForUnicode, n);
  } else if (invalid.empty() && !sourceSaysUtf8) {
    for (uint32_t n : beyond) g_diagnostics.add(Change::Utf8ForCodePage, n);
  }
}

// Joins the entries of one headword into the first, in their order.
std::string mergeEntries(DictionaryText& text) {
  std::vector<DictionaryEntry>& entries = text.entries;
  std::unordered_map<std::string_view, size_t> at;
  std::unordered_map<size_t, std::string> joined;  // by place in merged
  std::vector<DictionaryEntry> merged;
  size_t folded = 0;
  for (const DictionaryEntry& e : entries) {
    const auto it = at.find(e.headword);
    if (it == at.end()) {
      at.emplace(e.headword, merged.size());
      merged.push_back(e);
      continue;
    }
    const auto [into, first] = joined.try_emplace(it->second);
    if (first) {
      into->second = merged[it->second].text;
      ++folded;
    }
    ++folded;
    into->second += "\n\n";
    into->second += e.text;
  }
  for (auto& [place, joinedText] : joined) merged[place].text = text.hold(std::move(joinedText));
  entries.swap(merged);
  if (joined.empty()) return "";
  return "headwords merged: " + std::to_string(joined.size()) + " (from " + std::to_string(folded) +
         " entries)";
}

std::string sourceSummary(const DictionaryText& t, const std::string& merged, bool refer) {
  std::vector<std::string> parts;
  auto add = [&](size_t n, const char* what) {
    if (n > 0) parts.push_back(std::string(what) + ": " + std::to_string(n));
  };
  add(t.databaseEntries, "00-database entries taken as the dictionary's own texts");
  add(t.repeatedLines, "repeated entries dropped");
  add(t.alternates, refer ? "alternate headwords referring to the first"
                          : "alternate headwords with a copy of the article");
  add(t.synonyms,
      refer ? "synonyms referring to their entry" : "synonyms with a copy of the entry");
  if (!merged.empty()) parts.push_back(merged);
  if (!t.skippedTypes.empty()) {
    std::string s = "fields skipped:";
    bool firstType = true;
    for (const auto& [type, n] : t.skippedTypes) {
      s += firstType ? " " : ", ";
      firstType = false;
      s += std::to_string(n) + " of type " +
           (type == '?' ? std::string("unknown") : std::string(1, type));
    }
    parts.push_back(s);
  }
  add(t.emptyEntries, "entries without text left out");
  std::string text;
  for (const std::string& p : parts) text += "; " + p;
  return text;
}

// White space runs as one space, none at either end.
std::string oneLine(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The description as an about file holds it: its lines apart by CR LF, the
// blank lines and white space at either end dropped.
std::string aboutText(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front()) != nullptr) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back()) != nullptr) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size() + s.size() / 32);
  for (const char c : s) {
    if (c == '\n')
      out += "\r\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// The title as the ID, the description as the about record, where no option
// names them. False after a report.
bool takeTexts(BuildSettings& s, std::string title, std::string description) {
  if (s.identifierFromHeader && !title.empty()) {
    std::string id = oneLine(title);
    if (id.size() > kMaxIdentifierLength) {
      reportNotice(
          "qvmakerc warning: the dictionary's title is %zu bytes, more than the %zu of the "
          "database name; it is cut there (--id= names the dictionary)",
          id.size(), kMaxIdentifierLength);
      id.resize(s.unicode ? utf8BoundaryAtOrBefore(id, kMaxIdentifierLength)
                          : kMaxIdentifierLength);
    }
    (void)setText(s.identifier, id.c_str());
  }
  if (s.aboutFromHeader && !description.empty()) {
    // Its lines kept, so that a dictionary written from a database gives
    // back the description it was written with.
    std::string about = aboutText(description);
    const size_t most = db::kMaxRecordSize - 1;  // and its zero byte
    if (about.size() > most) {
      reportNotice(
          "qvmakerc warning: the dictionary's description is %zu bytes, more than the %zu of the "
          "about record; it is cut there (--aboutfile= names another)",
          about.size(), most);
      about.resize(s.unicode ? utf8BoundaryAtOrBefore(about, most) : most);
    }
    about += '\0';
    std::FILE* f = createWorkFile(s.aboutPath);
    if (f == nullptr) {
      setFatalReason(errno);
      reportFatal("could not open %s file", printableBytes(s.aboutPath).c_str());
      return false;
    }
    s.aboutWritten = 1;
    bool written = std::fwrite(about.data(), 1, about.size(), f) == about.size();
    written = std::fclose(f) == 0 && written;
    if (!written) {
      setFatalReason(errno);
      reportFatal("could not write %s file\n", printableBytes(s.aboutPath).c_str());
      return false;
    }
  }
  return true;
}

size_t lineBreaks(std::string_view text) {
  size_t n = 0;
  if (text.empty()) return 0;
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
    ++n;
  return n;
}

// The TAB list: one line per entry, line breaks as the list's escape, and
// the map from its lines to the source's numbers. The lines are made side
// by side, each at its place in one block.
void makeList(const std::vector<DictionaryEntry>& entries, WorkingList& list) {
  const size_t n = entries.size();
  std::vector<size_t> at(n + 1, 0);
  parallelFor(n, buildThreads(), [&](size_t i) {
    const DictionaryEntry& e = entries[i];
    at[i + 1] = e.headword.size() + 1 + e.text.size() + lineBreaks(e.text) + 2;
  });
  for (size_t i = 0; i < n; ++i) at[i + 1] += at[i];
  list.release();
  char* const block = list.appendSpace(at[n]);
  parallelFor(n, buildThreads(), [&](size_t i) {
    const DictionaryEntry& e = entries[i];
    char* p = block + at[i];
    for (const char c : e.headword) *p++ = c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
    *p++ = '\t';
    const std::string_view text = e.text;
    for (size_t start = 0;;) {
      const size_t end = std::min(text.find('\n', start), text.size());
      std::memcpy(p, text.data() + start, end - start);
      p += end - start;
      if (end == text.size()) break;
      *p++ = '\\';
      *p++ = 'n';
      start = end + 1;
    }
    *p++ = '\r';
    *p++ = '\n';
  });
  WorkLines& map = g_diagnostics.workLines;
  map.clear();
  map.reserve(n);
  for (const DictionaryEntry& e : entries) map.push_back({e.number, 0});
  list.markRead();
}

// Debug mode keeps the list as a working file, as the CSV scanner's.
bool writeList(std::string& path, WorkingList& list) {
  std::FILE* out = createTempStream(g_settings.workFolder, "dict_out", &path);
  if (out == nullptr) {
    reportNoWorkingFile(g_settings.workFolder);
    return false;
  }
  bool written = list.size() == 0 || std::fwrite(list.data(), 1, list.size(), out) == list.size();
  written = std::fclose(out) == 0 && written;
  if (!written) {
    setFatalReason(errno);
    reportFatal("could not write %s file\n", printableBytes(path).c_str());
    return false;
  }
  return setWorkingInput(path);
}

}  // namespace

bool isDictionarySource(const char* sourceFormat) {
  return std::strcmp(sourceFormat, ".dictd") == 0 || std::strcmp(sourceFormat, ".stardict") == 0;
}

bool readDictionaryFiles(const char* sourceFormat, const char* path, Synonyms synonyms,
                         DictionaryText& text) {
  if (std::strcmp(sourceFormat, ".stardict") == 0) return readStardictFiles(path, synonyms, text);
  return readDictdFiles(path, synonyms, text);
}

bool readDictionarySource(std::string& path, WorkingList& list) {
  BuildSettings& s = g_settings;
  const std::string source = s.inputPath;
  const bool stardict = std::strcmp(s.sourceFormat, ".stardict") == 0;
  const bool refer = s.synonymsRefer != 0;
  DictionaryText text;
  if (!readDictionaryFiles(s.sourceFormat, source.c_str(), refer ? Synonyms::Refer : Synonyms::Copy,
                           text))
    return false;

  Diagnostics& d = g_diagnostics;
  d.linesRead = text.itemsRead;
  d.zeroBytes += text.zeroBytes;
  if (stardict) {
    // A StarDict index is no text: its entries are named by number and
    // headword.
    d.unit = "entry";
    d.units = "entries";
    auto names = std::make_shared<std::vector<std::pair<uint32_t, std::string>>>();
    names->reserve(text.entries.size());
    for (const DictionaryEntry& e : text.entries)
      names->emplace_back(e.number, std::string(e.headword));
    d.entryText = [names](uint32_t number) {
      const auto it = std::lower_bound(
          names->begin(), names->end(), number,
          [](const std::pair<uint32_t, std::string>& p, uint32_t n) { return p.first < n; });
      if (it == names->end() || it->first != number) return std::string();
      return printableUtf8(it->second.substr(0, kLineNoteBytes));
    };
  }

  if (text.utf8 && s.unicodeFromSource && !s.unicode) {
    s.unicode = 1;
    reportNotice(
        "qvmakerc: %s is in UTF-8: the dictionary is built as Unicode (--unicode=0 converts it "
        "into the code page of the source language)",
        printableBytes(source).c_str());
  }
  const std::string target = dictionaryEncoding();
  const char* from = text.utf8 ? kUtf8Encoding : s.encoding[0] != '\0' ? s.encoding : nullptr;
  if (from != nullptr && !sameEncoding(from, target.c_str())) {
    Recoder recoder(from, target, source);
    for (DictionaryEntry& e : text.entries) {
      recoder.convert(e.headword, e.number, text);
      recoder.convert(e.text, e.number, text);
    }
    if (!recoder.refuseFaults()) return false;
    if (!recoder.convertText_(text.title, "title") ||
        !recoder.convertText_(text.description, "description"))
      return false;
  } else {
    noteUnconverted(text, sameEncoding(target.c_str(), kUtf8Encoding), text.utf8);
  }

  const std::string merged = s.merge ? mergeEntries(text) : std::string();
  d.sourceSummary = sourceSummary(text, merged, refer);
  if (!takeTexts(s, std::move(text.title), std::move(text.description))) return false;
  makeList(text.entries, list);
  // The source's bytes, tens of megabytes, are handed back while the build
  // goes on.
  startDetached([held = std::make_shared<DictionaryText>(std::move(text))] {});
  return !list.writeFiles || writeList(path, list);
}

}  // namespace qv
