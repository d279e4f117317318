// Locale services on ICU: the operations the engine, the reader and the
// editor use. Headword bytes are read in the selected language's Windows ANSI
// code page (UTF-8 for a language without one), or as UTF-8 in a Unicode
// dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// True for a name that Language::select accepts.
bool isKnownLanguage(const char* englishName);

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

  // How headword bytes are read: in the language's ANSI code page, or as
  // UTF-8 whatever the language (a Unicode dictionary). In UTF-8 only bytes
  // below 128 fold; the bytes of a multi-byte character never change.
  enum class Text { CodePage, Utf8 };

  // Selects the language by its English name, with its default country and
  // ANSI code page. The name is one that englishLanguageName gives; letter
  // case of A to Z does not matter when no name matches exactly. Returns
  // false, leaving the selection unchanged, for a name that is not known.
  [[nodiscard]] bool select(const char* englishName, Text text = Text::CodePage);

  // Back to the "C" state.
  void reset();

  // An independent copy of the selection, with a collator and converter of
  // its own, for another thread: ICU's collators and converters are not to
  // be shared between threads. Throws std::bad_alloc when ICU cannot make
  // the copy.
  Language clone() const;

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

// The code page a language's headword bytes are read in, as codePage()
// gives it once the language is selected; "" for a name that is not known.
std::string codePageOfLanguage(const char* englishName);

// Text in one code page ("windows-1251", "UTF-8") and UTF-16, for showing and
// editing headword bytes without selecting a language. A default-made one,
// or one whose open failed, knows no code page: decode and encode then
// return false. Not for use from two threads at once (the converters keep
// state between calls).
class CodePageText {
 public:
  CodePageText();
  ~CodePageText();
  CodePageText(CodePageText&&) noexcept;
  CodePageText& operator=(CodePageText&&) noexcept;
  CodePageText(const CodePageText&) = delete;
  CodePageText& operator=(const CodePageText&) = delete;

  // False, knowing no code page afterwards, for a code page ICU does not have.
  [[nodiscard]] bool open(const std::string& codePage);
  const std::string& codePage() const;

  // Never fails for an open code page: bytes that are no character of it
  // become the converter's substitute (U+FFFD or U+001A).
  bool decode(std::string_view bytes, std::u16string& text) const;
  // Substitutes nothing: fails at the first character the code page cannot
  // hold and gives its index (in UTF-16 units) in failedAt; bytes is then
  // empty.
  bool encode(std::u16string_view text, std::string& bytes, size_t* failedAt = nullptr) const;

  struct Converters;

 private:
  std::unique_ptr<Converters> converters_;
};

}  // namespace qv
