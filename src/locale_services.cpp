// Locale services. The C state needs no ICU at all; a selected language
// keeps its converter, collator and lower-case table until the next change.
#include "locale_services.h"

#include <cstring>

namespace qv {

namespace {

struct LanguageState {
  bool cState = true;
  std::string codePage;
};

LanguageState g_language;

// Only A to Z change, by 32 ('A' 65 becomes 'a' 97). Bytes from 128 up come back as they are, so
// the bytes of a UTF-8 character beyond ASCII stay intact.
inline uint8_t foldAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// Compares folded bytes as unsigned values, so bytes from 128 up sort after ASCII. When one text
// begins the other, the shorter comes first: "AB" and "ab" give 0, "Ab" against "abc" gives -1.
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

}  // namespace

void enumerateLocales(const std::function<void(const char*)>&) {}

std::string englishLanguageName(uint32_t) { return std::string(); }

std::string localizedLanguageName(uint32_t) { return std::string(); }

bool selectLanguage(const char*) { return false; }

void resetLanguage() { g_language = LanguageState(); }

bool isCState() { return g_language.cState; }

std::string currentCodePage() { return g_language.codePage; }

int collateIgnoreCase(const char* a, const char* b) {
  return collateIgnoreCase(a, std::strlen(a), b, std::strlen(b));
}

int collateIgnoreCase(const char* a, size_t aLength, const char* b, size_t bLength) {
  return collateC(a, aLength, b, bLength);
}

// Folds as collateC does, so keys compared as unsigned bytes, shorter first on a tie, give the
// order of collateIgnoreCase. Change both together.
void collationKey(const char* text, size_t length, std::string& key) {
  key.resize(length);
  for (size_t i = 0; i < length; ++i)
    key[i] = static_cast<char>(foldAscii(static_cast<uint8_t>(text[i])));
}

uint8_t lowerByte(uint8_t c) { return foldAscii(c); }

}  // namespace qv
