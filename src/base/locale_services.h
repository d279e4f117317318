// Locale services on ICU: the operations the engine, the reader and the
// editor use. Headword bytes are read in the selected language's Windows ANSI
// code page (UTF-8 for a language without one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// Calls back once per installed locale, in ICU's order, with the locale
// identifier as hexadecimal text whose low 16 bits are the identifier.
void enumerateLocales(const std::function<void(const char* hexIdentifier)>& callback);

// The language's name in English (at most 255 characters), and in the user's
// language. Several locales of one language give one English name.
std::string englishLanguageName(uint32_t identifier);
std::string localizedLanguageName(uint32_t identifier);

// A selected language: a value the caller holds and passes; nothing here is
// process-wide but the list of installed locales, read once and never
// changed. A default-made Language is the "C" state. Selecting a language
// builds, once, everything the hot paths need (converter, collator, tables),
// owned by the object. Not for use from two threads at once: the collation
// reuses decoding buffers of its own.
class Language {
 public:
  Language();  // the "C" state
  ~Language();
  Language(Language&&) noexcept;
  Language& operator=(Language&&) noexcept;
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

  // Selects the language by its English name, with its default country and
  // ANSI code page. The name is one that englishLanguageName gives; letter
  // case of A to Z does not matter when no name matches exactly. Returns
  // false, leaving the selection unchanged, for a name that is not known.
  [[nodiscard]] bool select(const char* englishName);

  // Back to the "C" state.
  void reset();

  // True in the "C" state.
  bool isCState() const;

  // The code page headword bytes are read in: "windows-1252" and so on,
  // "UTF-8", or "" in the "C" state.
  std::string codePage() const;

  // Case-insensitive collation of two byte strings: negative, zero or
  // positive. C state: unsigned bytes after folding A to Z. Otherwise the
  // language's collation, case ignored, accents kept, punctuation taking
  // part; a failed comparison counts the first string as the greater.
  int collateIgnoreCase(const char* a, const char* b) const;
  int collateIgnoreCase(const char* a, size_t aLength, const char* b, size_t bLength) const;

  // A key whose byte order (memcmp, shorter first on a tie) is the order of
  // collateIgnoreCase, so that a large list can be sorted on keys computed
  // once. Reusing one key string avoids any allocation once it has grown.
  // Should ICU fail to make a key, the key is 0xFF followed by the text,
  // after real keys.
  void collationKey(const char* text, size_t length, std::string& key) const;

  // The lower-case form of one byte: the byte's character in the code page,
  // its simple lower-case mapping, and back when that is one byte of the
  // code page; otherwise the byte itself (so lead bytes and UTF-8 bytes above
  // 127 never change). In the C state only A to Z change.
  uint8_t lowerByte(uint8_t c) const;

  struct Data;

 private:
  std::unique_ptr<Data> data_;
};

}  // namespace qv
