// The database builder on a generated word list of realistic lengths:
// entries per second, MB of word list per second and peak memory.
//
//   builder_bench [--entries=N] [benchmark options]
//
// The word list (300000 entries unless --entries says otherwise) is made by
// a child process, so that the peak resident memory reported is the build's
// own (plus the small program around it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>  // getrusage
#include <sys/wait.h>      // waitpid
#include <unistd.h>        // fork, mkdtemp

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "builder/entry_store.h"
#include "builder/prefix_table.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace {

size_t g_entries = 300000;
std::string g_folder;
std::string g_wordList;
size_t g_wordListBytes = 0;

const char* const kSyllables[] = {
    "s",   "con", "re", "de",   "pro",  "in",   "ma", "ca", "ba", "tra", "pa", "mo",
    "ter", "an",  "al", "ex",   "un",   "per",  "li", "ne", "ti", "to",  "ra", "ver",
    "ing", "er",  "ly", "tion", "ment", "ness", "a",  "o",  "i",  "e",   "y",  "qu",
    "ch",  "th",  "sh", "gl",   "fr",   "zo",   "wa", "ku", "hi", "jo",  "ve", "x"};
const char* const kWords[] = {
    "the",    "of",    "a",       "to",     "in",      "and",      "that",  "is",     "for",
    "with",   "as",    "on",      "by",     "water",   "small",    "large", "house",  "used",
    "person", "made",  "place",   "kind",   "part",    "animal",   "tree",  "which",  "from",
    "time",   "when",  "or",      "people", "food",    "light",    "round", "colour", "having",
    "being",  "state", "quality", "(fr.)",  "caf\xE9", "\xE9t\xE9"};

std::string fold(const std::string& s) {
  std::string f = s;
  for (char& c : f)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return f;
}

// Headwords of one to four syllables (the first syllables drawn more often),
// a few capitalised; definitions of 20 to 200 bytes of words, one in forty
// from 300 to 2000 bytes.
void writeWordList(const std::string& path, size_t n) {
  std::mt19937 rng(12345);
  const size_t syllables = sizeof kSyllables / sizeof *kSyllables;
  std::vector<std::string> headwords(n);
  for (std::string& h : headwords) {
    const size_t parts = 1 + rng() % 4;
    for (size_t k = 0; k < parts; ++k)
      h += kSyllables[std::min(rng() % syllables, rng() % syllables)];
    if (rng() % 20 == 0) h[0] = static_cast<char>(h[0] - 32);
  }
  std::sort(headwords.begin(), headwords.end(),
            [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::exit(1);
  std::string line;
  for (const std::string& h : headwords) {
    line = h + "\t";
    const size_t target = rng() % 40 == 0 ? 300 + rng() % 1700 : 20 + rng() % 180;
    const size_t start = line.size();
    while (line.size() - start < target) {
      if (line.size() > start) line += ' ';
      line += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
  }
  std::fclose(f);
}

void prepare() {
  char folder[] = "/tmp/qvbench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::exit(1);
  g_folder = folder;
  g_wordList = g_folder + "/words.tab";
  const pid_t child = ::fork();
  if (child == 0) {
    writeWordList(g_wordList, g_entries);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  g_wordListBytes = std::filesystem::file_size(g_wordList);

  ::setenv("TEMP", g_folder.c_str(), 1);
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  if (!qv::setDefaultSettings()) std::exit(1);
  if (!qv::setText(qv::g_settings.inputPath, g_wordList.c_str())) std::abort();
  if (!qv::setText(qv::g_settings.outputPath, (g_folder + "/bench.pdb").c_str())) std::abort();
  if (!qv::setText(qv::g_settings.identifier, "Bench")) std::abort();
  qv::g_host = qv::Host::Editor;  // no itemsCount line
  qv::setProgressSink([](int) {});
}

double peakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void setCounters(benchmark::State& state) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(g_entries) * iterations, benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(g_wordListBytes) * iterations / 1e6, benchmark::Counter::kIsRate);
  state.counters["input_MB"] = static_cast<double>(g_wordListBytes) / 1e6;
  state.counters["peak_MiB"] = peakMiB();
}

void BM_BuildDictionary(benchmark::State& state) {
  for (auto _ : state) {
    if (!qv::buildDictionary()) state.SkipWithError("build failed");
    benchmark::ClobberMemory();
  }
  const auto size = std::filesystem::file_size(g_folder + "/bench.pdb");
  state.counters["database_MB"] = static_cast<double>(size) / 1e6;
  setCounters(state);
}

// The steps before the compressor: loading the stores and the prefix tree.
void BM_LoadAndPrefixTree(benchmark::State& state) {
  for (auto _ : state) {
    if (!qv::loadEntries() || !qv::buildPrefixTree()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(qv::prefixNodeCount());
    qv::freeBuildState();
  }
  state.counters["prefix_nodes"] = qv::prefixNodeCount();
  setCounters(state);
}

}  // namespace

// The full build first, so that its peak memory is not an earlier run's.
// Rates are per wall-clock second: a build waits on its working files too.
BENCHMARK(BM_BuildDictionary)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadAndPrefixTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--entries=", 10) == 0) {
      g_entries = std::strtoul(argv[i] + 10, nullptr, 10);
      argv[i] = argv[argc - 1];
      --argc;
      --i;
    }
  }
  prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_folder);
  return 0;
}
