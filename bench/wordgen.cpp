// wordgen: writes a generated word list of English-like entries on standard
// output, for benchmarks and large tests.
//
//   wordgen COUNT [--format=csv|tab] [--definition=BYTES] [--seed=N]
//           [--shape=plain|dictionary|limits]
//
// Headwords are unique (a syllable stem and a counter-derived suffix), so the
// list sorts and indexes like a real one; definitions are drawn from a small
// vocabulary to an average length of --definition bytes (default 60).
//
// --shape=dictionary makes a large dictionary's shape: headwords whose first
// letters follow English (many s, c and p, few x and z), definitions of 50 to
// 3000 bytes, most short and a few long (about 330 bytes on average, so
// 126000 entries are about 42 MB). --shape=limits spreads the first letters
// evenly over a to z and keeps definitions short (about 40 bytes), so that
// 999999 entries, the most a database holds, stay within every other limit:
// no prefix node holds more than 65535 entries.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

const char* const kSyllables[] = {"ba", "be", "bi", "bo", "ca", "ce", "co",  "da", "de", "di",
                                  "do", "fa", "fe", "fi", "ga", "ge", "la",  "le", "li", "lo",
                                  "ma", "me", "mi", "mo", "na", "ne", "no",  "pa", "pe", "pi",
                                  "ra", "re", "ri", "ro", "sa", "se", "si",  "so", "ta", "te",
                                  "ti", "to", "va", "ve", "vi", "za", "str", "ch", "th", "qu"};
const char* const kWords[] = {
    "the",    "of",    "a",       "to",     "in",     "and",        "that",    "is",        "for",
    "with",   "as",    "on",      "by",     "water",  "small",      "large",   "house",     "used",
    "person", "made",  "place",   "kind",   "part",   "animal",     "tree",    "something", "which",
    "from",   "time",  "when",    "an",     "or",     "especially", "country", "people",    "food",
    "light",  "round", "quickly", "colour", "having", "being",      "state",   "quality"};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: wordgen COUNT [--format=csv|tab] [--definition=BYTES] [--seed=N]\n");
    return 2;
  }
  long count = std::strtol(argv[1], nullptr, 10);
  bool csv = true;
  size_t meanDefinition = 60;
  unsigned seed = 1;
  enum class Shape { Plain, Dictionary, Limits } shape = Shape::Plain;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--format=tab") == 0)
      csv = false;
    else if (std::strncmp(argv[i], "--definition=", 13) == 0)
      meanDefinition = std::strtoul(argv[i] + 13, nullptr, 10);
    else if (std::strncmp(argv[i], "--seed=", 7) == 0)
      seed = static_cast<unsigned>(std::strtoul(argv[i] + 7, nullptr, 10));
    else if (std::strcmp(argv[i], "--shape=dictionary") == 0)
      shape = Shape::Dictionary;
    else if (std::strcmp(argv[i], "--shape=limits") == 0)
      shape = Shape::Limits;
  }
  if (shape == Shape::Limits) meanDefinition = 40;
  // Relative frequency of English headwords by first letter, a to z.
  const double kFirstLetters[26] = {6.0,  5.5, 9.0, 5.5, 4.0, 4.0, 3.0, 3.5, 3.5,
                                    0.8,  1.0, 3.0, 5.0, 2.0, 2.5, 8.0, 0.5, 5.0,
                                    11.0, 5.0, 2.5, 1.5, 2.5, 0.1, 0.3, 0.3};
  std::discrete_distribution<int> firstLetter(kFirstLetters, kFirstLetters + 26);
  // Dictionary definitions: log-normal, median about 200 bytes, 50 to 3000.
  std::lognormal_distribution<double> dictionaryLength(5.42, 0.85);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> syllable(0, sizeof kSyllables / sizeof *kSyllables - 1);
  std::uniform_int_distribution<int> word(0, sizeof kWords / sizeof *kWords - 1);
  std::uniform_int_distribution<size_t> length(meanDefinition / 2,
                                               meanDefinition + meanDefinition / 2);
  std::string line;
  for (long n = 0; n < count; ++n) {
    line.clear();
    if (csv) line += '"';
    if (shape == Shape::Dictionary) line += static_cast<char>('a' + firstLetter(rng));
    if (shape == Shape::Limits) line += static_cast<char>('a' + n % 26);
    int stem = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < stem; ++s) line += kSyllables[syllable(rng)];
    // The suffix keeps headwords unique without making them look numeric.
    for (long v = n; v > 0; v /= 50) line += kSyllables[v % 50];
    line += csv ? "\",\"" : "\t";
    size_t target = length(rng);
    if (shape == Shape::Dictionary)
      target = static_cast<size_t>(std::clamp(dictionaryLength(rng), 50.0, 3000.0));
    size_t start = line.size();
    while (line.size() - start < target) {
      if (line.size() > start) line += ' ';
      line += kWords[word(rng)];
    }
    if (csv) line += '"';
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
