/*
 * Turns the parts of a StarDict dictionary, already in memory, into the entries of a
 * DictionaryText. readStardictInfo comes first: it parses the .ifo text into the StardictInfo that
 * supplies the sizes, counts, offset width and type sequence used later. readStardict then walks
 * the .idx records, cuts each one's data out of the .dict bytes and converts its fields to text,
 * and after that attaches the .syn words to the entries so made. The first fault stops the work
 * with a message and false, and whatever was already stored in the output stays there.
 */
#include "input/stardict_source.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "base/printable.h"
#include "input/markup_text.h"

namespace qv {

namespace {

constexpr std::string_view kIfoMagic = "StarDict's dict ifo file";

// Returns false whatever happens, so that a reader can report and leave in one return statement. A
// null fault drops the message; one longer than 8191 bytes is cut, since vsnprintf keeps within
// the buffer.
bool formatFault(std::string* fault, const char* format, va_list args) {
  char message[8192];  // paths may be long
  std::vsnprintf(message, sizeof message, format, args);
  if (fault) *fault = message;
  return false;
}

// Every reader's faults are made here, so that each message is written out
// in full where it is made.
class Faults {
 public:
  explicit Faults(std::string* fault) : fault_(fault) {}
  // The attribute counts the implicit this as argument 1, so the format is 2 and its values start
  // at 3.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    formatFault(fault_, format, args);
    va_end(args);
    return false;
  }

 private:
  std::string* fault_;
};

// Accepts digits alone: no sign, no space, not empty. The limit of 18 digits keeps v below 10^18,
// so the multiplication cannot overflow 64 bits. The target is written only on success.
bool decimal(std::string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// Reads n bytes, most significant first: 00 00 01 02 gives 258. The caller must have checked that
// n bytes are there, and n may be at most 8 or the top bytes are shifted out.
uint64_t bigEndian(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

bool isTextType(char type) { return type == 'm' || type == 'l' || type == 't' || type == 'y'; }
bool isMarkupType(char type) { return type == 'h' || type == 'x'; }
// The zero byte is ruled out first because strchr would find it as the string's own terminator.
bool isKnownType(char type) {
  return type != '\0' && std::strchr("mltyhxgkwnrWPX", type) != nullptr;
}

// A type letter as a fault shows it: 'm', or 0x01 for a byte that is none.
std::string typeName(char type) {
  // The cast matters: isalpha is undefined for a negative char, which a byte of 0x80 or more can
  // be.
  if (std::isalpha(static_cast<unsigned char>(type))) return std::string("'") + type + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(type));
  return hex;
}

}  // namespace

// Goes through the lines once, numbering them from 1 for the faults, and checks what depends on
// several lines only at the end. Keys it does not know are passed over. After a fault, info keeps
// the values read so far.
bool readStardictInfo(std::string_view ifo, const std::string& ifoName, StardictInfo& info,
                      std::string* fault) {
  Faults f(fault);
  const std::string name = printableBytes(ifoName);
  // A UTF-8 byte order mark would otherwise make the comparison of the first line fail.
  if (ifo.size() >= 3 && std::memcmp(ifo.data(), "\xEF\xBB\xBF", 3) == 0) ifo.remove_prefix(3);
  bool haveWordCount = false;
  bool haveIdxSize = false;
  bool haveOffsetBits = false;
  uint32_t number = 0;
  // The test on number lets an empty file through once, so that it is refused for its first line
  // and not for a missing key.
  for (size_t start = 0; start < ifo.size() || number == 0;) {
    size_t end = ifo.find('\n', start);
    if (end == std::string_view::npos) end = ifo.size();
    std::string_view line = ifo.substr(start, end - start);
    // When the last line has no LF, end is the file's size and start becomes one more than that,
    // which is what the breaks below look for.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    if (number == 1) {
      if (line != kIfoMagic)
        return f.fail("%s is not a StarDict .ifo file: its first line is not \"%s\"\n",
                      name.c_str(), std::string(kIfoMagic).c_str());
      if (start > ifo.size()) break;
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // Only the first = divides the line, so a value may contain more of them. Nothing is trimmed
    // around it: "wordcount =5" has the key "wordcount " with a space, matches no branch and
    // leaves the count missing.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return f.fail("%s line %u is not a key=value line\n", name.c_str(), number);
    const std::string_view key = line.substr(0, eq);
    // What a fault shows of a value or a key: enough to find it.
    auto shown = [](std::string_view text) {
      return printableBytes(std::string(text.substr(0, 40)));
    };
    const std::string_view value = line.substr(eq + 1);
    auto number64 = [&](uint64_t* into) {
      if (decimal(value, into)) return true;
      return f.fail("%s line %u: the value of %s= is not a number\n", name.c_str(), number,
                    shown(key).c_str());
    };
    if (key == "version") {
      info.version = std::string(value);
      if (value != "2.4.2" && value != "3.0.0")
        return f.fail("%s line %u: version %s is not one this compiler reads (2.4.2, 3.0.0)\n",
                      name.c_str(), number, shown(value).c_str());
    } else if (key == "wordcount") {
      if (!number64(&info.wordCount)) return false;
      haveWordCount = true;
    } else if (key == "idxfilesize") {
      if (!number64(&info.idxFileSize)) return false;
      haveIdxSize = true;
    } else if (key == "synwordcount") {
      uint64_t n = 0;
      if (!number64(&n)) return false;
      info.synWordCount = n;
    } else if (key == "idxoffsetbits") {
      uint64_t bits = 0;
      if (!number64(&bits)) return false;
      // Checked while still 64 bits wide, before the cast to unsigned could cut a large number
      // down to an accepted one.
      if (bits != 32 && bits != 64)
        return f.fail("%s line %u: idxoffsetbits= is neither 32 nor 64\n", name.c_str(), number);
      info.offsetBits = static_cast<unsigned>(bits);
      haveOffsetBits = true;
    } else if (key == "bookname") {
      info.bookName = std::string(value);
    } else if (key == "description") {
      info.description = std::string(value);
    } else if (key == "author") {
      info.author = std::string(value);
    } else if (key == "website") {
      info.website = std::string(value);
    } else if (key == "sametypesequence") {
      info.sameTypeSequence = std::string(value);
      // Letters only, because entryText decides by case how a field is delimited; a letter that is
      // not a known type passes here and is counted as skipped later.
      for (const char type : value) {
        if (!std::isalpha(static_cast<unsigned char>(type)))
          return f.fail("%s line %u: sametypesequence= holds a character that is no type\n",
                        name.c_str(), number);
      }
    }
    if (start > ifo.size()) break;
  }
  const char* missing = info.version.empty() ? "version"
                        : !haveWordCount     ? "wordcount"
                        : !haveIdxSize       ? "idxfilesize"
                                             : nullptr;
  if (missing != nullptr) return f.fail("%s has no %s= line\n", name.c_str(), missing);
  // Has to wait until all lines are read, as version= may come after idxoffsetbits=.
  if (haveOffsetBits && info.offsetBits == 64 && info.version != "3.0.0")
    return f.fail("%s: idxoffsetbits=64 needs version 3.0.0\n", name.c_str());
  return true;
}

namespace {

// Holds references and views, not copies, so info, names, the dict bytes and the output must
// outlive it. index() must run before synonyms(), which finds its targets through placeOf_.
class StardictReader {
 public:
  StardictReader(const StardictInfo& info, std::string_view dict, const StardictNames& names,
                 Synonyms synonyms, DictionaryText& out, std::string* fault)
      : info_(info), dict_(dict), names_(names), synonyms_(synonyms), out_(out), f_(fault) {}

  bool index(std::string_view idx);
  bool synonyms(std::string_view syn);

 private:
  // The text of one entry's data, or false after a fault.
  bool entryText(std::string_view data, uint32_t number, std::string& text, bool* hasText);
  void take(char type, std::string_view field, std::string& text, bool* hasText);

  const StardictInfo& info_;
  std::string_view dict_;
  const StardictNames& names_;
  const Synonyms synonyms_;
  DictionaryText& out_;
  Faults f_;
  // Per .idx entry: its place in out_.entries, or -1 when it was left out.
  std::vector<long> placeOf_;
  // Offset and size of the data in .dict, mapped to the place in out_.entries of the first entry
  // made from it.
  std::map<std::pair<uint64_t, uint64_t>, size_t> first_;
};

// Converts one field and appends it to text on a new line. Types that are neither text nor markup
// are only counted, under their letter or under '?' when unknown, and leave hasText alone.
void StardictReader::take(char type, std::string_view field, std::string& text, bool* hasText) {
  std::string piece;
  if (isTextType(type))
    piece = articleText(field, "", &out_.zeroBytes);
  else if (type == 'h')
    piece = htmlToText(field);
  else if (type == 'x')
    piece = xdxfToText(field);
  if (!isTextType(type) && !isMarkupType(type)) {
    ++out_.skippedTypes[isKnownType(type) ? type : '?'];
    return;
  }
  *hasText = true;
  // hasText is set by now, so an entry whose text field is empty is still kept, with empty text.
  if (piece.empty()) return;
  if (!text.empty()) text += '\n';
  text += piece;
}

bool StardictReader::entryText(std::string_view data, uint32_t number, std::string& text,
                               bool* hasText) {
  const std::string dictName = printableBytes(names_.dict);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t pos = 0;
  const std::string& sequence = info_.sameTypeSequence;
  auto cutShort = [&](char type) {
    return f_.fail("%s entry %u: its field of type %s in %s is cut short\n",
                   printableBytes(names_.idx).c_str(), number, typeName(type).c_str(),
                   dictName.c_str());
  };
  // With a type sequence the data carries no type letters, and the last field has neither closing
  // zero nor size: it takes all that is left. For "tm", the data "ab", zero, "cd" gives t the
  // field "ab" and m the field "cd".
  if (!sequence.empty()) {
    for (size_t k = 0; k < sequence.size(); ++k) {
      const char type = sequence[k];
      const bool last = k + 1 == sequence.size();
      std::string_view field;
      // Lowercase types end at a zero byte; the others have a 4-byte big-endian size in front.
      if (std::islower(static_cast<unsigned char>(type))) {
        const size_t zero = last ? data.size() : data.find('\0', pos);
        if (zero == std::string_view::npos) return cutShort(type);
        field = data.substr(pos, zero - pos);
        pos = last ? data.size() : zero + 1;
      } else {
        size_t size = data.size() - pos;
        if (!last) {
          if (data.size() - pos < 4) return cutShort(type);
          size = static_cast<size_t>(bigEndian(bytes + pos, 4));
          pos += 4;
          // Compared with what remains and not added to pos, so a huge size cannot wrap; pos never
          // exceeds data.size(), so the subtraction cannot either.
          if (size > data.size() - pos) return cutShort(type);
        }
        field = data.substr(pos, size);
        pos += size;
      }
      take(type, field, text, hasText);
    }
    return true;
  }
  // Without a sequence each field starts with its own type byte. Any byte that is not a lowercase
  // letter is read as a type with a size.
  while (pos < data.size()) {
    const char type = data[pos++];
    std::string_view field;
    if (std::islower(static_cast<unsigned char>(type))) {
      const size_t zero = data.find('\0', pos);
      // A last text field without its zero byte is taken whole.
      const size_t end = zero == std::string_view::npos ? data.size() : zero;
      field = data.substr(pos, end - pos);
      pos = zero == std::string_view::npos ? data.size() : zero + 1;
    } else {
      if (data.size() - pos < 4) return cutShort(type);
      const size_t size = static_cast<size_t>(bigEndian(bytes + pos, 4));
      pos += 4;
      if (size > data.size() - pos) return cutShort(type);
      field = data.substr(pos, size);
      pos += size;
    }
    take(type, field, text, hasText);
  }
  return true;
}

// Reads records of headword, zero byte, offset and 4-byte size. Each one that passes its checks
// adds exactly one element to placeOf_, even when it makes no entry, because .syn refers to
// records by their position.
bool StardictReader::index(std::string_view idx) {
  const std::string idxName = printableBytes(names_.idx);
  if (idx.size() != info_.idxFileSize)
    return f_.fail("%s is %zu bytes, not the %llu its .ifo's idxfilesize= says\n", idxName.c_str(),
                   idx.size(), static_cast<unsigned long long>(info_.idxFileSize));
  const size_t offsetBytes = info_.offsetBits / 8;
  const auto* bytes = reinterpret_cast<const unsigned char*>(idx.data());
  uint32_t number = 0;
  for (size_t pos = 0; pos < idx.size();) {
    ++number;
    ++out_.itemsRead;
    const size_t zero = idx.find('\0', pos);
    // npos must be tested first, or the subtraction would be meaningless. With 32-bit offsets,
    // "cat" at position 0 has its zero at 3, needs 8 bytes after it, and the next record starts at
    // 12.
    if (zero == std::string_view::npos || idx.size() - zero - 1 < offsetBytes + 4)
      return f_.fail("%s entry %u is cut short: the file ends inside it\n", idxName.c_str(),
                     number);
    std::string headword(idx.substr(pos, zero - pos));
    const uint64_t offset = bigEndian(bytes + zero + 1, offsetBytes);
    const uint64_t size = bigEndian(bytes + zero + 1 + offsetBytes, 4);
    pos = zero + 1 + offsetBytes + 4;
    // Written without offset + size, which could wrap with 64-bit offsets. In 100 bytes, offset 90
    // allows size 10 but not 11.
    if (offset > dict_.size() || size > dict_.size() - offset)
      return f_.fail("%s entry %u points past the end of %s (%zu bytes)\n", idxName.c_str(), number,
                     printableBytes(names_.dict).c_str(), dict_.size());
    // A TAB ends the headword in a word list line and a line break ends the line, so neither may
    // stay inside it.
    for (char& c : headword)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    DictionaryEntry entry;
    entry.headword = out_.hold(std::move(headword));
    entry.number = number;
    const auto key = std::make_pair(offset, size);
    const auto first = first_.find(key);
    // Data already read is not converted again: the same headword is a repeat and is dropped,
    // another one becomes an alternate that refers to the first entry or shares its text.
    if (first != first_.end()) {
      const DictionaryEntry& earlier = out_.entries[first->second];
      placeOf_.push_back(static_cast<long>(out_.entries.size()));
      if (earlier.headword == entry.headword) {
        // The place noted above was for a new entry; as none is made, synonyms of this record go
        // to the earlier one.
        placeOf_.back() = static_cast<long>(first->second);
        ++out_.repeatedLines;
        continue;
      }
      ++out_.alternates;
      entry.text =
          synonyms_ == Synonyms::Refer ? out_.hold(referenceTo(earlier.headword)) : earlier.text;
      out_.entries.push_back(entry);
      continue;
    }
    bool hasText = false;
    std::string text;
    if (!entryText(dict_.substr(offset, size), number, text, &hasText)) return false;
    if (!hasText) {
      ++out_.emptyEntries;
      placeOf_.push_back(-1);
      continue;
    }
    entry.text = out_.hold(std::move(text));
    // Recorded only once the entry is certain to be stored, so first_ never leads to a record left
    // out for lack of text.
    first_[key] = out_.entries.size();
    placeOf_.push_back(static_cast<long>(out_.entries.size()));
    out_.entries.push_back(entry);
  }
  if (number != info_.wordCount)
    return f_.fail("%s holds %u entries, not the %llu its .ifo's wordcount= says\n",
                   idxName.c_str(), number, static_cast<unsigned long long>(info_.wordCount));
  return true;
}

// Reads records of word, zero byte and 4-byte index into .idx, counted from 0. An empty syn is
// fine unless the .ifo gives a synwordcount= other than 0.
bool StardictReader::synonyms(std::string_view syn) {
  const std::string synName = printableBytes(names_.syn);
  const auto* bytes = reinterpret_cast<const unsigned char*>(syn.data());
  uint32_t number = 0;
  // Synonyms are numbered on from the .idx records: after 100 of those, the first .syn record is
  // 101.
  const auto base = static_cast<uint32_t>(placeOf_.size());
  for (size_t pos = 0; pos < syn.size();) {
    ++number;
    ++out_.itemsRead;
    const size_t zero = syn.find('\0', pos);
    if (zero == std::string_view::npos || syn.size() - zero - 1 < 4)
      return f_.fail("%s entry %u is cut short: the file ends inside it\n", synName.c_str(),
                     number);
    std::string word(syn.substr(pos, zero - pos));
    const uint64_t target = bigEndian(bytes + zero + 1, 4);
    pos = zero + 5;
    if (target >= placeOf_.size())
      return f_.fail("%s entry %u names entry %llu of %s, which has %zu\n", synName.c_str(), number,
                     static_cast<unsigned long long>(target), printableBytes(names_.idx).c_str(),
                     placeOf_.size());
    const long place = placeOf_[target];
    if (place < 0) continue;  // its entry has no text
    for (char& c : word)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    // A reference into the vector, valid only until the push_back below, which may move the
    // entries; all uses of it must come before.
    const DictionaryEntry& main = out_.entries[static_cast<size_t>(place)];
    if (main.headword == word) {
      ++out_.repeatedLines;
      continue;
    }
    DictionaryEntry entry;
    entry.text = synonyms_ == Synonyms::Refer ? out_.hold(referenceTo(main.headword)) : main.text;
    entry.headword = out_.hold(std::move(word));
    entry.number = base + number;
    ++out_.synonyms;
    out_.entries.push_back(entry);
  }
  // number also counts the records skipped above, so the comparison is with what the file holds
  // and not with the synonyms made.
  if (info_.synWordCount && number != *info_.synWordCount)
    return f_.fail("%s holds %u entries, not the %llu its .ifo's synwordcount= says\n",
                   synName.c_str(), number, static_cast<unsigned long long>(*info_.synWordCount));
  return true;
}

}  // namespace

// Sets the title and description before any entry is read. Only info.description goes through
// htmlToText; author and website are added as they are, each on its own line, and empty ones leave
// no blank line.
bool readStardict(const StardictInfo& info, std::string_view idx, std::string_view dict,
                  std::string_view syn, const StardictNames& names, Synonyms synonyms,
                  DictionaryText& out, std::string* fault) {
  out.utf8 = true;
  out.title = info.bookName;
  std::string description = htmlToText(info.description);
  for (const std::string* extra : {&info.author, &info.website}) {
    if (extra->empty()) continue;
    if (!description.empty()) description += '\n';
    description += *extra;
  }
  out.description = description;
  StardictReader reader(info, dict, names, synonyms, out, fault);
  if (!reader.index(idx)) return false;
  return reader.synonyms(syn);
}

}  // namespace qv
