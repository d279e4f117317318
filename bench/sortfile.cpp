// sortfile: the headword sort on its own, for bench/sort_vs_gnu.sh.
//
//   sortfile generate COUNT latin|french|russian [SEED]   working file on stdout
//   sortfile sort FILE [LANGUAGE]                         sorts FILE in place
//
// generate writes COUNT entries in the working-file form, headwords in
// ASCII (latin), Windows-1252 with French accents (french) or Windows-1251
// Cyrillic (russian): distinct headwords in random order, some capitalized,
// some with a space or hyphen, and 2 in 100 repeating the one before. sort prints
// the time of sortWorkingFile alone on standard error as "sort_seconds=S".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/report.h"
#include "engine/settings.h"
#include "input/sort.h"
#include "main/compiler_sinks.h"

namespace {

const std::vector<std::string> kLatin = {"ba", "be", "bi", "co", "da", "de",  "fa", "ge", "la",
                                         "le", "ma", "mi", "na", "no", "pa",  "re", "ri", "sa",
                                         "se", "ta", "te", "to", "va", "str", "ch", "th", "qu"};
// Windows-1252: e acute E9, e grave E8, e circumflex EA, a grave E0, c cedilla
// E7, o circumflex F4, oe 9C.
const std::vector<std::string> kFrench = {"ba",
                                          "b\xE9",
                                          "ch\xE8",
                                          "co",
                                          "d\xE9",
                                          "fa",
                                          "ge",
                                          "l\xE0",
                                          "le",
                                          "ma",
                                          "m\xEA",
                                          "na",
                                          "no",
                                          "pa",
                                          "r\xE9",
                                          "sa",
                                          "\xE7"
                                          "a",
                                          "t\xF4",
                                          "te",
                                          "va",
                                          "\x9C"
                                          "u",
                                          "qu",
                                          "tr",
                                          "ou"};
// Windows-1251 Cyrillic syllables.
const std::vector<std::string> kRussian = {
    "\xE1\xE0", "\xE2\xEE", "\xE3\xF0\xE0", "\xE4\xE5", "\xE6\xE8", "\xE7\xE0",
    "\xEA\xEE", "\xEB\xE8", "\xEC\xE0",     "\xED\xE5", "\xEF\xEE", "\xF0\xE0",
    "\xF1\xF2", "\xF2\xEE", "\xF3",         "\xF4\xE8", "\xF5\xE0", "\xF6\xE5",
    "\xF7\xF3", "\xF8\xE0", "\xFD\xF2",     "\xFE",     "\xFF",     "\xB8\xEB"};
const char* const kWords[] = {"the",   "of",    "a",    "to",     "in",   "and",   "small", "large",
                              "house", "water", "used", "person", "made", "place", "kind",  "part"};

// Upper case of the first byte of a syllable in its code page.
char upper(char c, bool cyrillic) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (!cyrillic && u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  if (cyrillic && u >= 0xE0) return static_cast<char>(u - 32);
  if (cyrillic && u == 0xB8) return static_cast<char>(0xA8);
  return c;
}

int generate(long count, const std::string& script, unsigned seed) {
  const std::vector<std::string>* syllables = &kLatin;
  if (script == "french") syllables = &kFrench;
  if (script == "russian") syllables = &kRussian;
  const bool cyrillic = syllables == &kRussian;
  std::mt19937 rng(seed);
  std::string line;
  std::string previous;
  for (long n = 0; n < count; ++n) {
    line.clear();
    if (n > 0 && rng() % 50 == 0) {
      line = previous;  // a homograph
    } else {
      const int stem = 1 + static_cast<int>(rng() % 3);
      for (int p = 0; p < stem; ++p) line += (*syllables)[rng() % syllables->size()];
      if (rng() % 16 == 0) line += rng() % 2 ? " " : "-";
      // A suffix from the counter keeps headwords apart, as in a real list.
      for (long v = n; v > 0; v /= static_cast<long>(syllables->size()))
        line += (*syllables)[static_cast<size_t>(v) % syllables->size()];
      if (rng() % 8 == 0) line[0] = upper(line[0], cyrillic);
    }
    previous = line;
    line += '\t';
    const int words = 4 + static_cast<int>(rng() % 8);
    for (int w = 0; w < words; ++w) {
      if (w > 0) line += ' ';
      line += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int sortFile(const char* path, const char* language) {
  std::memset(&qv::g_settings, 0, sizeof qv::g_settings);
  if (!qv::setText(qv::g_settings.sourceLanguage, language)) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const bool sorted = qv::sortWorkingFile(path);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "sort_seconds=%.3f\n", seconds);
  return sorted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qvc::installCompilerSinks();  // a failed sort is reported as the compiler reports it
  if (argc >= 4 && std::strcmp(argv[1], "generate") == 0)
    return generate(std::strtol(argv[2], nullptr, 10), argv[3],
                    argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1u);
  if (argc >= 3 && std::strcmp(argv[1], "sort") == 0)
    return sortFile(argv[2], argc > 3 ? argv[3] : "");
  std::fprintf(stderr,
               "usage: sortfile generate COUNT latin|french|russian [SEED]\n"
               "       sortfile sort FILE [LANGUAGE]\n");
  return 2;
}
