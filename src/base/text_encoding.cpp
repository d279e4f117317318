/*
 * Recognizes encodings by name, mark or byte pattern, checks and prints UTF-8, and converts text
 * through ICU with UTF-16 as the form in between. In TextConverter, convert decodes bytes into
 * units and passes them to encodeUnits, which encodes them and moves the line count along. Both
 * stop at a fault, record it through addFault and resume behind it. The converters, line count and
 * fault list last from one call to the next, so open has to succeed first, chunks must come in
 * text order, and the final one sets last. convertText wraps this for a whole text, and
 * displayText builds on it.
 */
#include "base/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <cstring>

#include "base/locale_services.h"
#include "base/printable.h"

namespace qv {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Null and empty names are refused here because ICU would open the platform's default converter
// for them, and an unset name would then pass as a known encoding.
ConverterPtr openConverter(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  return c;
}

// Tells faults of the text, after which the conversion loops carry on, from other ICU errors,
// which end them and set failed_.
bool isTextFault(UErrorCode status) {
  return status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND ||
         status == U_TRUNCATED_CHAR_FOUND || status == U_ILLEGAL_ESCAPE_SEQUENCE ||
         status == U_UNSUPPORTED_ESCAPE_SEQUENCE;
}

inline bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool isKnownEncoding(const char* name) { return openConverter(name) != nullptr; }

// Two names ICU does not know are never the same encoding, even when they are spelled alike.
bool sameEncoding(const char* a, const char* b) {
  ConverterPtr x = openConverter(a);
  ConverterPtr y = openConverter(b);
  if (!x || !y) return false;
  UErrorCode status = U_ZERO_ERROR;
  const char* nx = ucnv_getName(x.get(), &status);
  const char* ny = ucnv_getName(y.get(), &status);
  return U_SUCCESS(status) && std::strcmp(nx, ny) == 0;
}

ByteOrderMark detectByteOrderMark(const char* bytes, size_t n) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return {"UTF-8", 3};
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return {"UTF-16LE", 2};
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return {"UTF-16BE", 2};
  return {};
}

bool looksLikeUtf16(const char* bytes, size_t n) { return utf16ByteOrder(bytes, n) != nullptr; }

const char* utf16ByteOrder(const char* bytes, size_t n) {
  if (n < 2) return nullptr;
  size_t zeros[2] = {0, 0};
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == '\0') ++zeros[i & 1];
  const size_t pairs = n / 2;
  // high is the parity of the offsets where the high bytes would stand: 0 for big-endian, 1 for
  // little-endian. Zeros at both parities rule out both orders, and so does having none.
  for (size_t high = 0; high < 2; ++high) {
    if (zeros[1 - high] != 0 || zeros[high] == 0) continue;
    const char* order = high == 0 ? "UTF-16BE" : "UTF-16LE";
    // The bytes 41 00 42 00 have two zeros at odd offsets in two pairs, so 2 * 2 >= 2 gives
    // UTF-16LE. Eight Cyrillic letters and an LF have one zero in nine pairs, 2 < 9, and go on to
    // the line-end test.
    if (zeros[high] * 2 >= pairs) return order;  // mostly ASCII
    // Text mostly beyond ASCII (Cyrillic, Greek): its line ends are whole
    // units, and a CR or LF byte never stands where the high byte goes.
    bool lineEndUnit = false;
    bool strayLineEnd = false;
    for (size_t i = 0; i + 1 < n; i += 2) {
      const char low = bytes[i + 1 - high];
      const char hi = bytes[i + high];
      if (hi == '\r' || hi == '\n') strayLineEnd = true;
      if ((low == '\r' || low == '\n') && hi == '\0') lineEndUnit = true;
    }
    if (lineEndUnit && !strayLineEnd) return order;
  }
  return nullptr;
}

// i must be less than s.size(), as the lead byte is read unchecked.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = b(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  // 0x80 to 0xBF cannot lead, 0xC0 and 0xC1 could only begin overlong forms, and leads from 0xF5
  // up would pass U+10FFFF; these all end in the 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  // Only the second byte can have a narrowed range: E0 80 80 fails here because 0x80 is below
  // 0xA0.
  if (b(i + 1) < low || b(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (!isContinuation(b(i + k))) return 0;
  return length;
}

// For 61 D0 96 and limit 2, the byte at 2 is a continuation; one step back, D0 starts a sequence
// of 2 bytes, longer than the step, so the result is 1. For 61 96 and limit 1, the stray 96
// belongs to nothing and the limit stands.
size_t utf8BoundaryAtOrBefore(std::string_view s, size_t limit) {
  if (limit >= s.size()) return s.size();
  if (!isContinuation(static_cast<uint8_t>(s[limit]))) return limit;
  // A well-formed sequence that begins at most 3 bytes back and runs past
  // limit is not cut; anything else counts byte by byte.
  for (size_t back = 1; back <= 3 && back <= limit; ++back) {
    const size_t start = limit - back;
    const size_t n = utf8SequenceLength(s, start);
    if (n > back) return start;
    // No sequence from further back can run across a byte that is not a continuation, so the
    // search ends here.
    if (!isContinuation(static_cast<uint8_t>(s[start]))) break;
  }
  return limit;
}

size_t firstInvalidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8SequenceLength(s, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

std::string printableUtf8(std::string_view text) {
  std::string s;
  char buf[16];
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8SequenceLength(text, i);
    const auto b = static_cast<uint8_t>(text[i]);
    if (n == 0 || (n == 1 && !isPrintableByte(b))) {
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      s += buf;
      // Only one byte is passed over, so the bytes after a bad lead are tried again as starts of
      // their own.
      ++i;
      continue;
    }
    if (n == 2 && b == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(text[i + 1] & 0xFF));
      s += buf;
    } else {
      s.append(text.substr(i, n));
    }
    i += n;
  }
  return s;
}

std::string dictionaryEncoding(bool unicode, const char* sourceLanguage) {
  if (unicode) return kUtf8Encoding;
  if (sourceLanguage == nullptr || *sourceLanguage == '\0') return kDefaultCodePage;
  std::string codePage = codePageOfLanguage(sourceLanguage);
  return codePage.empty() ? std::string(kDefaultCodePage) : codePage;
}

std::string displayText(std::string_view bytes, const std::string& encoding) {
  if (encoding.empty()) return printableBytes(bytes);
  std::string utf8;
  // A single fault makes convertText return false; the partly converted text is then dropped and
  // the whole input shown as bytes.
  if (convertText(bytes, encoding.c_str(), kUtf8Encoding, utf8)) return printableUtf8(utf8);
  return printableBytes(bytes);
}

std::string faultText(const EncodingFault& fault) {
  char buf[16];
  if (!fault.invalidBytes) {
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(fault.codePoint));
    return buf;
  }
  std::string text;
  for (unsigned char c : fault.bytes) {
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  return text;
}

struct TextConverter::Converters {
  ConverterPtr from;
  ConverterPtr to;
};

// Both are defined here, after Converters, because unique_ptr needs the complete type to delete
// it.
TextConverter::TextConverter() = default;
TextConverter::~TextConverter() = default;

bool TextConverter::open(const char* from, const char* to, std::string* error) {
  auto c = std::make_unique<Converters>();
  c->from = openConverter(from);
  c->to = openConverter(to);
  if (!c->from || !c->to) {
    if (error) *error = std::string("no encoding is known by the name ") + (c->from ? to : from);
    return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Stop at every fault: nothing is substituted, and no best-fit character
  // stands in for one the target lacks.
  ucnv_setToUCallBack(c->from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(c->to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFallback(c->from.get(), false);
  ucnv_setFallback(c->to.get(), false);
  if (U_FAILURE(status)) {
    if (error) *error = "the converter could not be set up";
    return false;
  }
  // Stored only once fully set up, so a failed open leaves c_ as it was.
  c_ = std::move(c);
  return true;
}

// Comparing with the last line alone is enough because faults arrive in line order. Lines start at
// 1, so the initial 0 matches none.
void TextConverter::addFault(EncodingFault fault) {
  if (fault.line == lastFaultLine_) return;  // one fault per line is enough
  lastFaultLine_ = fault.line;
  ++faultyLines_;
  if (faults_.size() < kMaxListedFaults) faults_.push_back(std::move(fault));
}

void TextConverter::countLines(const char16_t* units, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (u == u'\r') {
      ++line_;
    } else if (u == u'\n' && !lastWasCr_) {
      ++line_;
    }
    lastWasCr_ = u == u'\r';
  }
}

// counted marks how far line_ has advanced within units; each unit must pass through countLines
// once, whether or not a fault interrupts the run.
void TextConverter::encodeUnits(const char16_t* units, size_t n, bool last, std::string& out) {
  if (atStart_ && n > 0) {
    atStart_ = false;
    if (units[0] == 0xFEFF) {
      ++units;
      --n;
    }
  }
  const UChar* source = units;
  const UChar* const sourceEnd = units + n;
  const UChar* counted = units;
  char buffer[16384];
  for (;;) {
    char* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(c_->to.get(), &target, buffer + sizeof buffer, &source, sourceEnd, nullptr,
                     last, &status);
    out.append(buffer, static_cast<size_t>(target - buffer));
    // The buffer is full but source has moved on, so the next round continues from there.
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (isTextFault(status)) {
      UChar bad[8];
      int8_t length = 8;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_getInvalidUChars(c_->to.get(), bad, &length, &e);
      // The lines up to the character (it ends at source) decide its line.
      const UChar* badStart = source - (U_SUCCESS(e) ? length : 0);
      // A surrogate pair may have begun in the previous call, which puts its start before this
      // array; those units are already counted.
      if (badStart < counted) badStart = counted;
      countLines(counted, static_cast<size_t>(badStart - counted));
      counted = badStart;
      EncodingFault fault;
      fault.line = line_;
      UChar32 c = U_SUCCESS(e) && length > 0 ? bad[0] : 0xFFFD;
      // D83D DE00 is reported as the one character U+1F600.
      if (U_SUCCESS(e) && length > 1 && U16_IS_LEAD(bad[0]) && U16_IS_TRAIL(bad[1]))
        c = U16_GET_SUPPLEMENTARY(bad[0], bad[1]);
      fault.codePoint = static_cast<uint32_t>(c);
      addFault(std::move(fault));
      continue;
    }
    if (U_FAILURE(status)) failed_ = true;
    break;
  }
  countLines(counted, static_cast<size_t>(sourceEnd - counted));
}

void TextConverter::convert(const char* bytes, size_t n, bool last, std::string& out) {
  if (!c_) {
    failed_ = true;
    return;
  }
  const char* source = bytes;
  const char* const sourceEnd = bytes + n;
  UChar units[8192];
  for (;;) {
    UChar* target = units;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(c_->from.get(), &target, units + 8192, &source, sourceEnd, nullptr, last,
                   &status);
    // While the decoder has more to give, the encoder must not be told that the input ends.
    const bool more = status == U_BUFFER_OVERFLOW_ERROR || isTextFault(status);
    // The units so far go out first, so the line count is the fault's.
    encodeUnits(units, static_cast<size_t>(target - units), last && !more, out);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (isTextFault(status)) {
      char bad[32];
      int8_t length = sizeof bad;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_getInvalidChars(c_->from.get(), bad, &length, &e);
      EncodingFault fault;
      fault.line = line_;
      fault.invalidBytes = true;
      if (U_SUCCESS(e)) fault.bytes.assign(bad, static_cast<size_t>(length));
      // The byte that broke the sequence helps to find the place.
      if (source < sourceEnd) fault.bytes += *source;
      addFault(std::move(fault));
      // Bytes after the fault belong to the text again.
      atStart_ = false;
      // The fault used up the input, so the encoder has not yet been told of the end; this empty
      // call does it.
      if (source == sourceEnd && last) {
        encodeUnits(units, 0, true, out);
        break;
      }
      continue;
    }
    if (U_FAILURE(status)) failed_ = true;
    break;
  }
}

// text must not view out, which is cleared before text is read. When open fails, faults is left
// untouched.
bool convertText(std::string_view text, const char* from, const char* to, std::string& out,
                 std::vector<EncodingFault>* faults) {
  out.clear();
  TextConverter converter;
  if (!converter.open(from, to, nullptr)) return false;
  converter.convert(text.data(), text.size(), true, out);
  if (faults) *faults = converter.faults();
  return converter.faultyLines() == 0 && !converter.failed();
}

}  // namespace qv
