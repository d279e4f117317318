// memory_jobs: the engine's jobs on rows in memory, timed on a TAB list:
// checkRows and buildDatabaseInMemory, each RUNS times (min and median), and
// the time a set cancel flag takes to stop a check.
//
//   memory_jobs LIST.tab [RUNS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "input/list_rows.h"
#include "pipeline/memory_build.h"

namespace {

double secondsOf(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The times come by value, so sorting them leaves the caller's vector as it was. It must hold at
// least one time for front and back, which main's floor of one run ensures.
void print(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  // With an even count the median is the lower of the middle two: 4 times give index 1, 5 give
  // index 2.
  std::printf("%-28s min %7.3f s  median %7.3f s  max %7.3f s\n", what, times.front(),
              times[(times.size() - 1) / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: memory_jobs LIST.tab [RUNS]\n");
    return 2;
  }
  // Text that is not a number reads as 0, which max raises to 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qv::RowTable table;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    // A last line without a newline runs to the end of the bytes; at then passes the size and the
    // loop ends.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first tab splits, so later tabs stay in the second field; a line without one adds
    // no row.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos)
      table.rows().emplace_back(line.substr(0, tab), line.substr(tab + 1));
    at = end + 1;
  }
  const qv::MemoryList list{qv::ListForm::Tab, qv::EditorOptions{}, &table};
  std::vector<double> check, build;
  size_t findings = 0, databaseBytes = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    // The result lives until the iteration ends, so freeing it falls outside both timed spans.
    const qv::RowCheck r = qv::checkRows(list);
    check.push_back(secondsOf(start));
    findings = r.findings.size();
    start = std::chrono::steady_clock::now();
    const qv::MemoryDatabase db = qv::buildDatabaseInMemory(list);
    build.push_back(secondsOf(start));
    databaseBytes = db.bytes.size();
  }
  std::vector<double> stop;
  for (int i = 0; i < runs; ++i) {
    qv::CancelFlag cancel{false};
    std::chrono::steady_clock::time_point set;
    std::thread worker([&] { (void)qv::checkRows(list, &cancel); });
    // The wait grows by run, 50, 90, 130 ms, so the flag is set at different points of the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + 40 * i));
    set = std::chrono::steady_clock::now();
    cancel = true;
    // The time runs until the thread has ended, not just until the flag is seen.
    worker.join();
    stop.push_back(secondsOf(set));
  }
  std::printf("%zu rows, %zu findings, a database of %zu bytes\n", table.rowCount(), findings,
              databaseBytes);
  print("checkRows", check);
  print("buildDatabaseInMemory", build);
  print("cancel to the check's end", stop);
  return 0;
}
