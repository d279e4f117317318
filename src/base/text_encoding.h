// Text encodings of word lists and databases: byte-order marks, UTF-8
// character boundaries, and a streaming converter between any two
// encodings ICU knows that stops at nothing and replaces nothing, but
// records every line it could not convert. No process-wide state.
//
// Line numbers are the author's, as a text editor counts them: LF, CR LF
// and a lone CR each end a line; the first line is 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr char kUtf8Encoding[] = "UTF-8";
// What a dictionary without a source language holds.
inline constexpr char kDefaultCodePage[] = "windows-1252";

// True when ICU has a converter by this name (any of its aliases).
bool isKnownEncoding(const char* name);

// The canonical name of two aliases compares equal ("utf8", "UTF-8").
bool sameEncoding(const char* a, const char* b);

// A byte-order mark at the start of bytes: the encoding it declares
// ("UTF-8", "UTF-16LE", "UTF-16BE") and its length; nullptr and 0 for none.
struct ByteOrderMark {
  const char* encoding = nullptr;
  size_t length = 0;
};
ByteOrderMark detectByteOrderMark(const char* bytes, size_t n);

// Bytes that look like UTF-16 without a mark: zero bytes, all at even or
// all at odd offsets, and either in at least half of those offsets (mostly
// ASCII text) or with every line end a whole unit. Text in a single-byte
// code page or UTF-8 holds no zero bytes, or a few stray ones.
bool looksLikeUtf16(const char* bytes, size_t n);
// The byte order such bytes are in: "UTF-16LE" (the zero bytes at odd
// offsets), "UTF-16BE" (at even ones), or nullptr when they do not look
// like UTF-16.
const char* utf16ByteOrder(const char* bytes, size_t n);

// UTF-8: the length of the well-formed sequence starting at s[i] (1 for
// ASCII), or 0 when s[i] starts none (a stray continuation byte, a bad lead,
// a sequence cut short or overlong, a surrogate).
size_t utf8SequenceLength(std::string_view s, size_t i);

// The largest character boundary at or before limit (limit <= s.size()).
// A byte outside every well-formed sequence is a character of its own, so
// the result is never more than 3 bytes before limit.
size_t utf8BoundaryAtOrBefore(std::string_view s, size_t limit);

// The first byte offset at which s is not well-formed UTF-8; npos when it is.
size_t firstInvalidUtf8(std::string_view s);

// The encoding a dictionary's database holds: "UTF-8" when unicode,
// otherwise the code page of the source language, "windows-1252" when the
// language is empty or not known.
std::string dictionaryEncoding(bool unicode, const char* sourceLanguage);

// UTF-8 text shown in a message: printableBytes' rule by character, so
// that the bytes of a multi-byte character stay as they are; a C1 control
// character becomes \uNNNN, a byte outside every well-formed sequence \xNN.
std::string printableUtf8(std::string_view text);

// Text of a database shown on a terminal, which reads UTF-8: converted from
// encoding and shown by printableUtf8; bytes that do not convert are shown
// by printableBytes as they stand. An empty encoding shows the bytes.
std::string displayText(std::string_view bytes, const std::string& encoding);

// One line the converter could not convert: the first fault on it.
struct EncodingFault {
  uint32_t line = 0;
  bool invalidBytes = false;  // bytes not valid in the source encoding ...
  std::string bytes;          // ... these, and the byte after them if any
  uint32_t codePoint = 0;     // otherwise a character the target cannot hold
};

// "U+0416", or "0xC3 0x28" for invalid bytes (0xC3, cut short by 0x28).
std::string faultText(const EncodingFault& fault);

// Converts a stream of bytes from one encoding into another, chunk by
// chunk. A leading U+FEFF (a byte-order mark) is dropped. Nothing is
// substituted: an invalid byte sequence or a character the target lacks
// writes nothing and is recorded with its line; conversion goes on, so every
// faulty line is counted.
class TextConverter {
 public:
  // Keeps the first kMaxListedFaults faulty lines; counts them all.
  static constexpr size_t kMaxListedFaults = 20;

  TextConverter();
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // False (with *error set) when either encoding is unknown to ICU.
  [[nodiscard]] bool open(const char* from, const char* to, std::string* error);

  // Converts bytes, appending the result to out. last: no more input
  // follows (a sequence still open is then invalid).
  void convert(const char* bytes, size_t n, bool last, std::string& out);

  const std::vector<EncodingFault>& faults() const { return faults_; }
  size_t faultyLines() const { return faultyLines_; }
  // A converter failure other than a fault of the text (ICU's own).
  bool failed() const { return failed_; }

 private:
  struct Converters;
  void encodeUnits(const char16_t* units, size_t n, bool last, std::string& out);
  void countLines(const char16_t* units, size_t n);
  void addFault(EncodingFault fault);

  std::unique_ptr<Converters> c_;
  uint32_t line_ = 1;
  bool lastWasCr_ = false;
  bool atStart_ = true;
  uint32_t lastFaultLine_ = 0;
  size_t faultyLines_ = 0;
  bool failed_ = false;
  std::vector<EncodingFault> faults_;
};

// The whole of text converted at once; false when the converter could not
// be opened or any fault was met (out then holds what could be converted).
bool convertText(std::string_view text, const char* from, const char* to, std::string& out,
                 std::vector<EncodingFault>* faults = nullptr);

}  // namespace qv
