// The fast match search against the exhaustive scan on chunks of the size the
// builder makes: natural-language text (the license texts of the system),
// random bytes and long runs. Before timing, every chunk is checked to give
// identical bytes from every search; at the end the speed ratio of the fast
// search to the reference is printed for each input kind (MB = 10^6 bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "format/compressor.h"
#include "format/match_search.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kChunk = 8191;  // the builder's largest chunk

struct Corpus {
  std::string name;
  std::vector<Bytes> chunks;
  size_t bytes = 0;
};

Corpus chunked(const std::string& name, const Bytes& all) {
  Corpus c{name, {}, 0};
  for (size_t at = 0; at + kChunk <= all.size(); at += kChunk) {
    c.chunks.emplace_back(all.begin() + at, all.begin() + at + kChunk);
    c.bytes += kChunk;
  }
  return c;
}

Corpus licenseText() {
  const char* folder = "/usr/share/common-licenses";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  Bytes all;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return chunked("text", all);
}

Corpus randomBytes() {
  std::mt19937 rng(1);
  Bytes all(8 * kChunk);
  for (auto& b : all) b = static_cast<uint8_t>(rng());
  return chunked("random", all);
}

Corpus longRuns() {
  std::mt19937 rng(2);
  const uint8_t values[] = {' ', 'a', 0, 0xFF};
  Bytes all;
  while (all.size() < 8 * kChunk) all.insert(all.end(), 256 + rng() % 3840, values[rng() % 4]);
  return chunked("runs", all);
}

// Few distinct values make long candidate lists: where the fast search
// leaves its hash chains for the suffix array.
Corpus twoLetters() {
  std::mt19937 rng(3);
  Bytes all(8 * kChunk);
  for (auto& b : all) b = (rng() & 1) ? 'a' : 'b';
  return chunked("two-letters", all);
}

std::vector<Corpus>& corpora() {
  static std::vector<Corpus> all = {licenseText(), randomBytes(), longRuns(), twoLetters()};
  return all;
}

struct Search {
  const char* name;
  qv::SearchKind kind;
};
const Search kSearches[] = {{"fast", qv::SearchKind::Fast},
                            {"hash-chains", qv::SearchKind::HashChains},
                            {"suffix-array", qv::SearchKind::SuffixArray},
                            {"reference", qv::SearchKind::Exhaustive}};

void runCompressor(benchmark::State& state, const Corpus* corpus, qv::SearchKind kind) {
  size_t out = 0;
  for (auto _ : state) {
    for (const Bytes& chunk : corpus->chunks) {
      Bytes stream = qv::compressBufferWith(kind, chunk.data(), chunk.size());
      out += stream.size();
      benchmark::DoNotOptimize(stream.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->bytes));
  state.counters["ratio_out_in"] =
      static_cast<double>(out) / static_cast<double>(state.iterations() * corpus->bytes);
}

// As the builder runs: one compressor for every chunk, so per-chunk state is
// reused rather than allocated.
void runChunkCompressor(benchmark::State& state, const Corpus* corpus) {
  qv::ChunkCompressor compressor;
  Bytes stream;
  for (auto _ : state) {
    for (const Bytes& chunk : corpus->chunks) {
      compressor.compress(chunk.data(), chunk.size(), stream);
      benchmark::DoNotOptimize(stream.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->bytes));
}

// The per-chunk setup of the fast search alone.
void runPrepare(benchmark::State& state, const Corpus* corpus) {
  const std::unique_ptr<qv::MatchSearch> search = qv::makeMatchSearch(qv::SearchKind::Fast);
  for (auto _ : state) {
    for (const Bytes& chunk : corpus->chunks) {
      search->prepare(chunk.data(), chunk.size());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->bytes));
}

// Keeps the rate of every run so that main can print fast / reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rate_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median when the runs were repeated.
  double rate(const std::string& name) const {
    for (const std::string& key : {name + "_median", name}) {
      auto it = rate_.find(key);
      if (it != rate_.end()) return it->second;
    }
    return 0.0;
  }

 private:
  std::map<std::string, double> rate_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Corpus& c : corpora()) {
    if (c.chunks.empty()) {
      std::fprintf(stderr, "no %s chunks\n", c.name.c_str());
      return 1;
    }
    for (const Bytes& chunk : c.chunks) {
      const Bytes expected = qv::compressBufferReference(chunk.data(), chunk.size());
      for (const Search& s : kSearches) {
        if (qv::compressBufferWith(s.kind, chunk.data(), chunk.size()) != expected) {
          std::fprintf(stderr, "%s: %s and the reference differ\n", c.name.c_str(), s.name);
          return 1;
        }
      }
    }
    std::printf("%s: %zu chunks of %zu bytes, identical bytes from every search\n", c.name.c_str(),
                c.chunks.size(), kChunk);
    for (const Search& s : kSearches) {
      const Corpus* corpus = &c;
      const qv::SearchKind kind = s.kind;
      benchmark::RegisterBenchmark(
          (std::string(s.name) + "/" + c.name).c_str(),
          [corpus, kind](benchmark::State& state) { runCompressor(state, corpus, kind); })
          ->Unit(benchmark::kMillisecond);
    }
    const Corpus* corpus = &c;
    benchmark::RegisterBenchmark(("fast-reused/" + c.name).c_str(), [corpus](
                                                                        benchmark::State& state) {
      runChunkCompressor(state, corpus);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("prepare/" + c.name).c_str(), [corpus](benchmark::State& state) {
      runPrepare(state, corpus);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Corpus& c : corpora()) {
    const double fastRate = reporter.rate("fast/" + c.name);
    const double referenceRate = reporter.rate("reference/" + c.name);
    if (fastRate > 0 && referenceRate > 0)
      std::printf("%s: fast %.2f MB/s, reference %.2f MB/s, fast / reference = %.1f\n",
                  c.name.c_str(), fastRate / 1e6, referenceRate / 1e6, fastRate / referenceRate);
  }
  benchmark::Shutdown();
  return 0;
}
