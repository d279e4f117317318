// Locale services on ICU: the six operations the engine and the editor use.
//
// The process has one current language, the "C" state until selectLanguage
// succeeds. Headword bytes are read in the language's Windows ANSI code page
// (UTF-8 for a language without one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// Calls back once per installed locale, in ICU's order, with the locale
// identifier as hexadecimal text whose low 16 bits are the identifier.
void enumerateLocales(const std::function<void(const char* hexIdentifier)>& callback);

// The language's name in English (at most 255 characters), and in the user's
// language. Several locales of one language give one English name.
std::string englishLanguageName(uint32_t identifier);
std::string localizedLanguageName(uint32_t identifier);

// Selects the language by its English name, with its default country and
// ANSI code page. The name is one that englishLanguageName gives; letter case
// of A to Z does not matter when no name matches exactly. Returns false,
// leaving the selection unchanged, for a name that is not known.
bool selectLanguage(const char* englishName);

// Back to the "C" state (tests, and the editor between builds).
void resetLanguage();

// True in the "C" state.
bool isCState();

// The code page headword bytes are read in: "windows-1252" and so on,
// "UTF-8", or "" in the "C" state.
std::string currentCodePage();

// The code page a language's headword bytes are read in, as currentCodePage
// gives it once selectLanguage(englishName) has run; "" for a name that is not
// known. Leaves the selection unchanged.
std::string codePageOfLanguage(const char* englishName);

// Text in a code page ("windows-1251", "UTF-8") and UTF-16, for showing and
// editing headword bytes without selecting a language. Decoding never fails
// for a known code page: bytes that are no character of it become the
// converter's substitute (U+FFFD or U+001A).
// Encoding substitutes nothing: it fails at the first character the code
// page cannot hold and gives its index (in UTF-16 units) in failedAt. Both
// return false for a code page that is not known.
bool decodeCodePage(const std::string& codePage, std::string_view bytes, std::u16string& text);
bool encodeCodePage(const std::string& codePage, std::u16string_view text, std::string& bytes,
                    size_t* failedAt = nullptr);

// Case-insensitive collation of two zero-terminated byte strings: negative,
// zero or positive. C state: unsigned bytes after folding A to Z. Otherwise
// the language's collation, case ignored, accents kept, punctuation taking
// part; a failed comparison counts the first string as the greater.
int collateIgnoreCase(const char* a, const char* b);
int collateIgnoreCase(const char* a, size_t aLength, const char* b, size_t bLength);

// A key whose byte order (memcmp, shorter first on a tie) is the order of
// collateIgnoreCase, so that a large list can be sorted on keys computed once.
// Reusing one key string avoids any allocation once it has grown. Should ICU
// fail to make a key, the key is 0xFF followed by the text, after real keys.
void collationKey(const char* text, size_t length, std::string& key);

// The lower-case form of one byte under the current language: the byte's
// character in the code page, its simple lower-case mapping, and back when
// that is one byte of the code page; otherwise the byte itself (so lead bytes
// and UTF-8 bytes above 127 never change). In the C state only A to Z change.
uint8_t lowerByte(uint8_t c);

}  // namespace qv
