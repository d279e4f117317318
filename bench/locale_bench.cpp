// Collation keys and lower-casing on dictionary-like headwords: the sort
// makes one key per headword (up to 1,000,000), the prefix tree lower-cases
// every headword byte.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/locale_services.h"

namespace {

// Headwords built from syllables of the language, in its code page bytes,
// 1 to 4 syllables, a capital now and then, a few two-word entries.
std::vector<std::string> headwords(const std::vector<std::string>& syllables,
                                   const std::vector<std::pair<char, char>>& capitals,
                                   size_t count) {
  // The seed is fixed and each language passes 20 syllables, so the same draws pick the same
  // positions in each table: word n has as many syllables in French as in Russian.
  std::mt19937 rng(20240601);
  // Both bounds are inclusive, hence the - 1; syllables must not be empty, or the bound would wrap
  // round.
  std::uniform_int_distribution<size_t> pick(0, syllables.size() - 1);
  std::uniform_int_distribution<int> parts(1, 4);
  std::vector<std::string> words;
  words.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string word;
    for (int n = parts(rng); n > 0; --n) word += syllables[pick(rng)];
    if (rng() % 8 == 0) word += " " + syllables[pick(rng)] + syllables[pick(rng)];
    // One word in five is tried, but it changes only if its first byte is listed: an English word
    // starting with "er" stays small, as 'e' has no pair. No capital is itself listed as a small
    // letter, so the loop changes a word at most once.
    if (rng() % 5 == 0) {
      for (const auto& [small, capital] : capitals)
        if (word[0] == small) word[0] = capital;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Built on the first call and shared by later benchmarks. The call is an argument of the benchmark
// function, so the words are made before its timed loop starts.
const std::vector<std::string>& englishWords() {
  static const std::vector<std::string> words =
      headwords({"ab", "ac",   "al", "an",  "ble", "con", "de",  "er", "ing", "ion",
                 "ly", "ment", "o",  "pre", "re",  "st",  "ter", "un", "ver", "wh"},
                {{'a', 'A'}, {'c', 'C'}, {'d', 'D'}, {'r', 'R'}, {'s', 'S'}, {'u', 'U'}}, 10000);
  return words;
}

// windows-1252: é E9, è E8, ê EA, à E0, ç E7, ô F4, É C9
const std::vector<std::string>& frenchWords() {
  // "\xE7" "a" is written as two literals because a hex escape takes every hex digit after it, and
  // 'a' is one; "\xE8re" needs no split, as 'r' is not.
  static const std::vector<std::string> words =
      headwords({"a",
                 "bi",
                 "\xE7"
                 "a",
                 "che",
                 "d\xE9",
                 "en",
                 "\xE8re",
                 "fran",
                 "g\xEA",
                 "i",
                 "l\xE0",
                 "ment",
                 "n\xF4",
                 "ou",
                 "pr\xE9",
                 "que",
                 "r\xE9",
                 "sion",
                 "t\xE9",
                 "vi"},
                {{'a', 'A'}, {'\xE9', '\xC9'}, {'f', 'F'}, {'p', 'P'}, {'l', 'L'}}, 10000);
  return words;
}

// windows-1251 Cyrillic syllables
const std::vector<std::string>& russianWords() {
  // Capitals of the letters E0 to FF lie 0x20 lower, as in E0 to C0. B8 is a letter outside that
  // range.
  static const std::vector<std::string> words = headwords(
      {"\xE0",     "\xE1\xEE", "\xE2\xE0", "\xE3\xEE", "\xE4\xE5",     "\xE6\xE8", "\xE7\xE0",
       "\xEA\xEE", "\xEB\xE8", "\xEC\xE0", "\xED\xEE", "\xEF\xF0\xE8", "\xF0\xE0", "\xF1\xF2",
       "\xF2\xE5", "\xF3",     "\xF7\xE5", "\xF8\xE0", "\xFF",         "\xB8"},
      {{'\xE0', '\xC0'}, {'\xE1', '\xC1'}, {'\xEA', '\xCA'}, {'\xEC', '\xCC'}, {'\xF1', '\xD1'}},
      10000);
  return words;
}

// The selection the benchmarks work on, held as any caller holds one.
qv::Language g_language;

// Selects the language for one benchmark (empty: the C state); a language
// ICU does not offer marks the benchmark skipped.
struct Selection {
  // An empty name never reaches select, so the state left by reset is what gets measured. Callers
  // must test ok and return before their loop when it is false.
  Selection(benchmark::State& state, const char* language) {
    g_language.reset();
    ok = *language == '\0' || g_language.select(language);
    if (!ok) state.SkipWithError("language not available");
  }
  // Runs on the early return too, so no selection is carried into the next benchmark.
  ~Selection() { g_language.reset(); }
  bool ok;
};

void collationKeys(benchmark::State& state, const char* language,
                   const std::vector<std::string>& words) {
  Selection selection(state, language);
  if (!selection.ok) return;
  // Declared outside the loop so that its storage can serve one key after another.
  std::string key;
  size_t i = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string& word = words[i];
    g_language.collationKey(word.data(), word.size(), key);
    benchmark::DoNotOptimize(key.data());
    // Counts the headword's bytes, not the key's, so rates compare across languages whose keys
    // differ in length.
    bytes += word.size();
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void compares(benchmark::State& state, const char* language,
              const std::vector<std::string>& words) {
  Selection selection(state, language);
  if (!selection.ok) return;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& a = words[i];
    // Pairs words far apart in the list: 0 with 1, 1 with 7920, 2 with 5839. 7919 shares no factor
    // with 10000, so one round uses each word once as b, and no index meets itself.
    const std::string& b = words[(i * 7919 + 1) % words.size()];
    benchmark::DoNotOptimize(g_language.collateIgnoreCase(a.data(), a.size(), b.data(), b.size()));
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void lowerBytes(benchmark::State& state, const char* language,
                const std::vector<std::string>& words) {
  Selection selection(state, language);
  if (!selection.ok) return;
  size_t i = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    unsigned sum = 0;
    // The cast keeps bytes from 0x80 up, such as E9, from turning negative where char is signed.
    // The sum gives the compiler a result it cannot drop.
    for (char c : words[i]) sum += g_language.lowerByte(static_cast<uint8_t>(c));
    benchmark::DoNotOptimize(sum);
    bytes += words[i].size();
    if (++i == words.size()) i = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The C state runs on the same words as English, so the difference between the two is the cost of
// the language's collation.
BENCHMARK_CAPTURE(collationKeys, CState, "", englishWords());
BENCHMARK_CAPTURE(collationKeys, English, "English", englishWords());
BENCHMARK_CAPTURE(collationKeys, French, "French", frenchWords());
BENCHMARK_CAPTURE(collationKeys, Russian, "Russian", russianWords());
BENCHMARK_CAPTURE(compares, CState, "", englishWords());
BENCHMARK_CAPTURE(compares, French, "French", frenchWords());
BENCHMARK_CAPTURE(compares, Russian, "Russian", russianWords());
BENCHMARK_CAPTURE(lowerBytes, CState, "", englishWords());
BENCHMARK_CAPTURE(lowerBytes, French, "French", frenchWords());

}  // namespace

BENCHMARK_MAIN();
