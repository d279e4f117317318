// Locale services on ICU.
//
// The installed locales are ICU's available locales, in ICU's order. A
// locale's identifier is its Windows LCID where ICU knows one that no earlier
// locale took; every other locale gets an identifier of its own from a hash
// of its name, in the user-defined primary-language range 0x200 to 0x3FF
// that no real LCID uses.
//
// Selecting a language builds, once, everything the hot paths need: the
// converter of the language's code page, a 256-entry decoding table for
// single-byte code pages, the collator and a 256-entry lower-case table. The
// C state needs none of it.
#include "base/locale_services.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

constexpr size_t kMaxNameLength = 255;
constexpr uint32_t kOwnIdentifierSlots = 512 * 64;  // primary 0x200..0x3FF, sublanguage 0..63
constexpr UChar32 kUndefinedByteBase = 0xF700;      // private use: undefined bytes stay distinct

// ---------------------------------------------------------------------------
// The installed locales.

struct LocaleEntry {
  std::string icuName;
  std::string language;
  uint32_t identifier = 0;
  std::string englishName;
};

struct Catalog {
  std::vector<LocaleEntry> entries;
  std::unordered_map<uint32_t, size_t> byIdentifier;
};

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Cuts at a character boundary, so a long name never ends in half a character.
std::string limitName(std::string name) {
  if (name.size() <= kMaxNameLength) return name;
  size_t end = kMaxNameLength;
  while (end > 0 && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

uint32_t ownIdentifierSlot(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h % kOwnIdentifierSlots;
}

uint32_t identifierOfSlot(uint32_t slot) { return ((slot >> 9) << 10) | (0x200 + (slot & 0x1FF)); }

Catalog buildCatalog() {
  Catalog catalog;
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  catalog.entries.resize(static_cast<size_t>(count));
  std::unordered_set<uint32_t> taken;
  for (int32_t i = 0; i < count; ++i) {
    LocaleEntry& entry = catalog.entries[static_cast<size_t>(i)];
    entry.icuName = locales[i].getName();
    entry.language = locales[i].getLanguage();
    icu::UnicodeString name;
    locales[i].getDisplayLanguage(icu::Locale::getEnglish(), name);
    entry.englishName = limitName(toUtf8(name));
    const uint32_t lcid = uloc_getLCID(entry.icuName.c_str());
    if (lcid != 0 && lcid <= 0xFFFF && taken.insert(lcid).second) entry.identifier = lcid;
  }
  for (LocaleEntry& entry : catalog.entries) {
    if (entry.identifier != 0) continue;
    uint32_t slot = ownIdentifierSlot(entry.icuName);
    while (!taken.insert(identifierOfSlot(slot)).second) slot = (slot + 1) % kOwnIdentifierSlots;
    entry.identifier = identifierOfSlot(slot);
  }
  for (size_t i = 0; i < catalog.entries.size(); ++i)
    catalog.byIdentifier.emplace(catalog.entries[i].identifier, i);
  return catalog;
}

const Catalog& catalog() {
  static const Catalog instance = buildCatalog();
  return instance;
}

const LocaleEntry* findEntry(uint32_t identifier) {
  const Catalog& c = catalog();
  auto it = c.byIdentifier.find(identifier);
  return it == c.byIdentifier.end() ? nullptr : &c.entries[it->second];
}

bool equalsIgnoreAsciiCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The Windows ANSI code page a language uses, after its likely script. A
// language missing here has none and reads its bytes as UTF-8.

struct CodePageRule {
  const char* language;
  const char* script;  // "" for any script
  int codePage;
};

constexpr CodePageRule kCodePages[] = {
    // Central European
    {"bs", "Latn", 1250},
    {"cs", "", 1250},
    {"hr", "", 1250},
    {"hu", "", 1250},
    {"pl", "", 1250},
    {"ro", "", 1250},
    {"sk", "", 1250},
    {"sl", "", 1250},
    {"sq", "", 1250},
    {"sr", "Latn", 1250},
    {"tk", "", 1250},
    // Cyrillic
    {"az", "Cyrl", 1251},
    {"ba", "", 1251},
    {"be", "", 1251},
    {"bg", "", 1251},
    {"bs", "Cyrl", 1251},
    {"kk", "", 1251},
    {"ky", "", 1251},
    {"mk", "", 1251},
    {"mn", "Cyrl", 1251},
    {"ru", "", 1251},
    {"sah", "", 1251},
    {"sr", "Cyrl", 1251},
    {"tg", "Cyrl", 1251},
    {"tt", "", 1251},
    {"uk", "", 1251},
    {"uz", "Cyrl", 1251},
    // Western European
    {"af", "", 1252},
    {"br", "", 1252},
    {"ca", "", 1252},
    {"co", "", 1252},
    {"cy", "", 1252},
    {"da", "", 1252},
    {"de", "", 1252},
    {"dsb", "", 1252},
    {"en", "", 1252},
    {"es", "", 1252},
    {"eu", "", 1252},
    {"fi", "", 1252},
    {"fil", "", 1252},
    {"fo", "", 1252},
    {"fr", "", 1252},
    {"fy", "", 1252},
    {"ga", "", 1252},
    {"gd", "", 1252},
    {"gl", "", 1252},
    {"gsw", "", 1252},
    {"ha", "Latn", 1252},
    {"hsb", "", 1252},
    {"id", "", 1252},
    {"ig", "", 1252},
    {"is", "", 1252},
    {"it", "", 1252},
    {"kl", "", 1252},
    {"lb", "", 1252},
    {"ms", "", 1252},
    {"nb", "", 1252},
    {"nl", "", 1252},
    {"nn", "", 1252},
    {"no", "", 1252},
    {"oc", "", 1252},
    {"pt", "", 1252},
    {"qu", "", 1252},
    {"rm", "", 1252},
    {"rw", "", 1252},
    {"se", "", 1252},
    {"sma", "", 1252},
    {"smj", "", 1252},
    {"smn", "", 1252},
    {"sms", "", 1252},
    {"sv", "", 1252},
    {"sw", "", 1252},
    {"tzm", "Latn", 1252},
    {"wo", "", 1252},
    {"xh", "", 1252},
    {"yo", "", 1252},
    {"zu", "", 1252},
    // Greek, Turkish, Hebrew, Arabic, Baltic, Vietnamese
    {"el", "", 1253},
    {"az", "Latn", 1254},
    {"tr", "", 1254},
    {"uz", "Latn", 1254},
    {"he", "", 1255},
    {"yi", "", 1255},
    {"ar", "", 1256},
    {"fa", "", 1256},
    {"ug", "", 1256},
    {"ur", "", 1256},
    {"et", "", 1257},
    {"lt", "", 1257},
    {"lv", "", 1257},
    {"vi", "", 1258},
    // Thai and East Asian
    {"th", "", 874},
    {"ja", "", 932},
    {"zh", "Hans", 936},
    {"ko", "", 949},
    {"zh", "Hant", 950},
    {"yue", "Hant", 950},
};

int ansiCodePage(const char* language, const char* script) {
  for (const CodePageRule& rule : kCodePages) {
    if (std::strcmp(rule.language, language) != 0) continue;
    if (rule.script[0] == '\0' || std::strcmp(rule.script, script) == 0) return rule.codePage;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The selected language.

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

struct Language::Data {
  std::string codePage;
  std::unique_ptr<UConverter, ConverterCloser> converter;
  std::unique_ptr<icu::Collator> collator;
  bool singleByte = false;
  std::array<UChar, 256> decodeTable{};
  std::array<uint8_t, 256> lowerTable{};
  // Decoding buffers reused by every call of this selection.
  std::vector<UChar> first;
  std::vector<UChar> second;
};

namespace {

inline uint8_t foldAscii(uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

int collateC(const char* a, size_t aLength, const char* b, size_t bLength) {
  const size_t n = aLength < bLength ? aLength : bLength;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = foldAscii(static_cast<uint8_t>(a[i]));
    const uint8_t y = foldAscii(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

// Decodes one byte on its own: the code point, or -1 when the byte is not a
// whole character of the code page (a lead byte, or undefined).
UChar32 decodeSingleByte(UConverter* converter, uint8_t byte) {
  UChar out[4];
  const char in = static_cast<char>(byte);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
  if (U_FAILURE(status) || n != 1 || U16_IS_SURROGATE(out[0])) return -1;
  return out[0];
}

// Encodes one code point: the byte, or -1 when the code page has no
// single-byte form of it.
int encodeSingleByte(UConverter* converter, UChar32 c) {
  UChar in[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(in, length, c);
  char out[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter, out, sizeof out, in, length, &status);
  if (U_FAILURE(status) || n != 1) return -1;
  return static_cast<uint8_t>(out[0]);
}

// The language with its likely script, which picks the code page and the
// collation.
icu::Locale likelyLocale(const LocaleEntry& entry) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale likely(entry.language.c_str());
  likely.addLikelySubtags(status);
  if (U_FAILURE(status)) likely = icu::Locale(entry.icuName.c_str());
  return likely;
}

std::string codePageName(const icu::Locale& likely) {
  const int codePage = ansiCodePage(likely.getLanguage(), likely.getScript());
  return codePage == 0 ? std::string("UTF-8") : "windows-" + std::to_string(codePage);
}

const LocaleEntry* findByEnglishName(const char* englishName) {
  if (englishName == nullptr || *englishName == '\0') return nullptr;
  for (const LocaleEntry& entry : catalog().entries)
    if (entry.englishName == englishName) return &entry;
  for (const LocaleEntry& entry : catalog().entries)
    if (equalsIgnoreAsciiCase(entry.englishName, englishName)) return &entry;
  return nullptr;
}

std::unique_ptr<Language::Data> makeLanguage(const LocaleEntry& entry, Language::Text text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale likely = likelyLocale(entry);

  auto language = std::make_unique<Language::Data>();
  // Read as UTF-8, a byte above 127 is never a character of its own, so the
  // tables below fold only ASCII.
  language->codePage = text == Language::Text::Utf8 ? std::string("UTF-8") : codePageName(likely);

  language->converter.reset(ucnv_open(language->codePage.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  // Stopping on undefined input lets the tables tell a character from a
  // lead byte and keeps the encoder from substituting.
  UConverter* probe = ucnv_open(language->codePage.c_str(), &status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<UConverter, ConverterCloser> probeOwner(probe);
  ucnv_setToUCallBack(probe, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(probe, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;

  language->singleByte = ucnv_getMaxCharSize(probe) == 1;
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    const UChar32 c = decodeSingleByte(probe, byte);
    if (language->singleByte)
      language->decodeTable[byte] = static_cast<UChar>(c < 0 ? kUndefinedByteBase + b : c);
    language->lowerTable[byte] = byte;
    if (c < 0) continue;
    const UChar32 lower = u_tolower(c);
    if (lower == c) continue;
    const int encoded = encodeSingleByte(probe, lower);
    // Only an exact round trip counts: a best-fit byte would be another letter.
    if (encoded >= 0 && decodeSingleByte(probe, static_cast<uint8_t>(encoded)) == lower)
      language->lowerTable[byte] = static_cast<uint8_t>(encoded);
  }

  language->collator.reset(icu::Collator::createInstance(likely, status));
  if (U_FAILURE(status) || !language->collator) return nullptr;
  icu::Collator& collator = *language->collator;
  collator.setStrength(icu::Collator::SECONDARY);
  collator.setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  collator.setAttribute(UCOL_CASE_LEVEL, UCOL_OFF, status);
  // Code pages with combining marks (Vietnamese, Hebrew points) and UTF-8
  // text need not arrive in canonical order.
  collator.setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return language;
}

// Decodes headword bytes into buffer; returns the number of UTF-16 units.
// Returns -1 on a converter failure.
int32_t decode(Language::Data& language, const char* text, size_t length,
               std::vector<UChar>& buffer) {
  if (language.singleByte) {
    if (buffer.size() < length) buffer.resize(length);
    for (size_t i = 0; i < length; ++i)
      buffer[i] = language.decodeTable[static_cast<uint8_t>(text[i])];
    return static_cast<int32_t>(length);
  }
  if (length > static_cast<size_t>(INT32_MAX / 2)) return -1;
  // No supported multi-byte code page gives more UTF-16 units than bytes.
  if (buffer.size() < length + 1) buffer.resize(length + 1);
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        ucnv_toUChars(language.converter.get(), buffer.data(), static_cast<int32_t>(buffer.size()),
                      text, static_cast<int32_t>(length), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      buffer.resize(static_cast<size_t>(n) + 1);
      continue;
    }
    if (U_FAILURE(status)) return -1;
    return n;
  }
}

}  // namespace

void enumerateLocales(const std::function<void(const char* hexIdentifier)>& callback) {
  char hex[16];
  for (const LocaleEntry& entry : catalog().entries) {
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(entry.identifier));
    callback(hex);
  }
}

std::string englishLanguageName(uint32_t identifier) {
  const LocaleEntry* entry = findEntry(identifier);
  return entry ? entry->englishName : std::string();
}

std::string localizedLanguageName(uint32_t identifier) {
  const LocaleEntry* entry = findEntry(identifier);
  if (!entry) return std::string();
  icu::UnicodeString name;
  icu::Locale(entry->icuName.c_str()).getDisplayLanguage(icu::Locale::getDefault(), name);
  return limitName(toUtf8(name));
}

bool isKnownLanguage(const char* englishName) { return findByEnglishName(englishName) != nullptr; }

Language::Language() = default;
Language::~Language() = default;
Language::Language(Language&&) noexcept = default;
Language& Language::operator=(Language&&) noexcept = default;

bool Language::select(const char* englishName, Text text) {
  const LocaleEntry* found = findByEnglishName(englishName);
  if (!found) return false;
  std::unique_ptr<Data> language = makeLanguage(*found, text);
  if (!language) return false;
  data_ = std::move(language);
  return true;
}

void Language::reset() { data_.reset(); }

Language Language::clone() const {
  Language copy;
  if (!data_) return copy;
  auto language = std::make_unique<Data>();
  language->codePage = data_->codePage;
  UErrorCode status = U_ZERO_ERROR;
  language->converter.reset(ucnv_open(language->codePage.c_str(), &status));
  language->collator.reset(data_->collator->clone());
  if (U_FAILURE(status) || !language->converter || !language->collator) throw std::bad_alloc();
  language->singleByte = data_->singleByte;
  language->decodeTable = data_->decodeTable;
  language->lowerTable = data_->lowerTable;
  copy.data_ = std::move(language);
  return copy;
}

bool Language::isCState() const { return data_ == nullptr; }

std::string Language::codePage() const { return data_ ? data_->codePage : std::string(); }

int Language::collateIgnoreCase(const char* a, const char* b) const {
  return collateIgnoreCase(a, std::strlen(a), b, std::strlen(b));
}

int Language::collateIgnoreCase(const char* a, size_t aLength, const char* b,
                                size_t bLength) const {
  if (!data_) return collateC(a, aLength, b, bLength);
  Data& language = *data_;
  const int32_t na = decode(language, a, aLength, language.first);
  const int32_t nb = decode(language, b, bLength, language.second);
  if (na < 0 || nb < 0) return 1;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      language.collator->compare(language.first.data(), na, language.second.data(), nb, status);
  if (U_FAILURE(status)) return 1;
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

void Language::collationKey(const char* text, size_t length, std::string& key) const {
  if (!data_) {
    key.resize(length);
    for (size_t i = 0; i < length; ++i)
      key[i] = static_cast<char>(foldAscii(static_cast<uint8_t>(text[i])));
    return;
  }
  Data& language = *data_;
  const int32_t n = decode(language, text, length, language.first);
  if (n >= 0) {
    // A key rarely needs more than four bytes per character; a reused key
    // string keeps its capacity, so it stops reallocating.
    size_t room = 4 * length + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
      key.resize(room);
      const int32_t needed = language.collator->getSortKey(
          language.first.data(), n, reinterpret_cast<uint8_t*>(key.data()),
          static_cast<int32_t>(key.size() > INT32_MAX ? INT32_MAX : key.size()));
      if (needed <= 0) break;
      if (static_cast<size_t>(needed) <= room) {
        key.resize(static_cast<size_t>(needed) - 1);  // without ICU's closing zero
        return;
      }
      room = static_cast<size_t>(needed);
    }
  }
  // A key that cannot be made sorts after every real key, by its bytes.
  key.assign(1, '\xFF');
  key.append(text, length);
}

uint8_t Language::lowerByte(uint8_t c) const { return data_ ? data_->lowerTable[c] : foldAscii(c); }

std::string codePageOfLanguage(const char* englishName) {
  const LocaleEntry* found = findByEnglishName(englishName);
  return found ? codePageName(likelyLocale(*found)) : std::string();
}

struct CodePageText::Converters {
  std::string codePage;
  std::unique_ptr<UConverter, ConverterCloser> decoder;  // substitutes
  std::unique_ptr<UConverter, ConverterCloser> encoder;  // stops at a missing character
};

CodePageText::CodePageText() = default;
CodePageText::~CodePageText() = default;
CodePageText::CodePageText(CodePageText&&) noexcept = default;
CodePageText& CodePageText::operator=(CodePageText&&) noexcept = default;

bool CodePageText::open(const std::string& codePage) {
  converters_.reset();
  if (codePage.empty()) return false;
  auto converters = std::make_unique<Converters>();
  UErrorCode status = U_ZERO_ERROR;
  converters->decoder.reset(ucnv_open(codePage.c_str(), &status));
  converters->encoder.reset(ucnv_open(codePage.c_str(), &status));
  if (U_FAILURE(status)) return false;
  ucnv_setFromUCallBack(converters->encoder.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr,
                        nullptr, &status);
  if (U_FAILURE(status)) return false;
  converters->codePage = codePage;
  converters_ = std::move(converters);
  return true;
}

const std::string& CodePageText::codePage() const {
  static const std::string kNone;
  return converters_ ? converters_->codePage : kNone;
}

bool CodePageText::decode(std::string_view bytes, std::u16string& text) const {
  text.clear();
  if (!converters_ || bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return false;
  UConverter* decoder = converters_->decoder.get();
  // No supported code page gives more UTF-16 units than bytes.
  text.resize(bytes.size() + 1);
  ucnv_reset(decoder);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(decoder, text.data(), static_cast<int32_t>(text.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    text.clear();
    return false;
  }
  text.resize(static_cast<size_t>(n));
  return true;
}

bool CodePageText::encode(std::u16string_view text, std::string& bytes, size_t* failedAt) const {
  bytes.clear();
  if (!converters_) return false;
  UConverter* encoder = converters_->encoder.get();
  ucnv_reset(encoder);
  // Character by character, so that the one the code page lacks is known.
  char out[16];
  for (size_t i = 0; i < text.size();) {
    const size_t length =
        U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]) ? 2 : 1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(encoder, out, sizeof out, text.data() + i,
                                      static_cast<int32_t>(length), &status);
    if (U_FAILURE(status) || n <= 0) {
      if (failedAt) *failedAt = i;
      bytes.clear();
      return false;
    }
    bytes.append(out, static_cast<size_t>(n));
    i += length;
  }
  return true;
}

}  // namespace qv
