// convertCsv over a generated word list: quoted and unquoted fields, doubled
// quotes, line breaks inside quotes and a header line, at three sizes, so that
// the bytes per second show the pass stays linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/files.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "input/csv_scanner.h"

namespace {

// The fixed seed gives the same rows on each run. Size is tested before a row is added, so the
// list ends on a whole row and runs past bytes by less than one row.
std::string wordList(size_t bytes) {
  std::mt19937 rng(20240601);
  std::string list = qv::kHeaderMarker;
  list += "-VERSION=[1.3.5]-ID=[Bench]-ABOUT=[a\\nb]\r\n";
  while (list.size() < bytes) {
    // One letter repeated 3 to 12 times: draws of 4 and 2 give "ccccccc".
    std::string word(3 + rng() % 10, 'a' + static_cast<char>(rng() % 26));
    switch (rng() % 4) {
      case 0: list += word + ",a plain definition of moderate length\r\n"; break;
      case 1: list += "\"" + word + "\",\"a quoted one, with a comma\"\r\n"; break;
      case 2: list += word + ",\"two \"\"quoted\"\" lines\r\nof text\"\r\n"; break;
      // Nothing is quoted here, so the extra commas split the row into four fields.
      default: list += word + ",first,second,third\r\n"; break;
    }
  }
  return list;
}

void ignoreFatal(const char*) {}

void BM_ConvertCsv(benchmark::State& state) {
  char folder[] = "/tmp/qvbench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  ::setenv("TEMP", folder, 1);
  if (!qv::setDefaultSettings()) {
    state.SkipWithError("no settings");
    return;
  }
  qv::g_host = qv::Host::Editor;
  qv::setFatalSink(ignoreFatal);
  const std::string list = wordList(static_cast<size_t>(state.range(0)));
  const std::string listPath = std::string(folder) + "/list.csv";
  if (std::FILE* f = std::fopen(listPath.c_str(), "wb")) {
    std::fwrite(list.data(), 1, list.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    // Set again on every pass, so that each conversion starts from the CSV whatever the one before
    // left in the settings.
    if (!qv::setText(qv::g_settings.inputPath, listPath.c_str())) std::abort();
    std::string path;
    if (!qv::convertCsv(path)) state.SkipWithError("conversion failed");
    // Removed on each pass, within the timed part, so that outputs do not pile up; rmdir below
    // only removes an empty folder.
    qv::removeWorkingFile(path);
  }
  // Counts the list's real length, not the size asked for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.size()));
  std::remove(listPath.c_str());
  ::rmdir(folder);
  qv::setFatalSink(nullptr);
}

BENCHMARK(BM_ConvertCsv)->Arg(1 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
