// Find over a large word list in the editor's model (126,000 rows: GCIDE
// from bench/fetch_dictd.sh when bench/data/gcide.tab is there, otherwise a
// generated list of that size), and the memory of a replace-all's change
// list over the whole list; and the order of Sort by headword.
//
//   build/bench/find_bench [--benchmark_filter=...]
//
// Each find passes through every row (the pattern is nowhere, or Find Next
// starts past the only match), so its time is the whole list's. The
// ReplaceAll runs report the change list's bytes as counters: ChangeList
// (every change with its new text, as the window asks replaceAll for it; the
// bytes before stay in the cells until the step swaps them), UndoStep
// (what the window's undo step holds once applied: one copy of the cells,
// the bytes not in the document now), each against the word list's file
// size (List); and the times of applying and undoing that step, also with
// a table view showing the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "cell_change.h"
#include "find_replace.h"
#include "headword_sort.h"
#include "undo_commands.h"
#include "word_list_model.h"

using glosswork::Finder;
using glosswork::FindScope;
using glosswork::WordListModel;

namespace {

constexpr int kRows = 126000;

struct List {
  WordListModel model;
  size_t fileBytes = 0;
  std::string name;
};

// A generated list: words of syllables, definitions of words, some line
// breaks as the escape.
void generate(List& list) {
  static const char* const kSyllables[] = {"ab", "ac",  "al",  "an", "ble",  "con", "de",
                                           "er", "ing", "ion", "ly", "ment", "o",   "pre",
                                           "re", "st",  "ter", "un", "ver",  "wh"};
  std::mt19937 rng(20261226);
  auto word = [&] {
    std::string w;
    for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) w += kSyllables[rng() % 20];
    return w;
  };
  list.model.resize(kRows);
  for (int row = 0; row < kRows; ++row) {
    std::string definition;
    for (int n = 20 + static_cast<int>(rng() % 60); n > 0; --n) {
      definition += word();
      definition += rng() % 16 == 0 ? "\\n" : " ";
    }
    std::string headword = word();
    list.fileBytes += headword.size() + definition.size() + 3;
    list.model.setBytes(row, WordListModel::kWordColumn, std::move(headword));
    list.model.setBytes(row, WordListModel::kDefinitionColumn, std::move(definition));
  }
  list.name = "generated";
}

bool load(List& list, const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  std::string text;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  list.fileBytes = text.size();
  int rows = 0;
  for (char c : text) rows += c == '\n';
  list.model.resize(rows);
  int row = 0;
  for (size_t at = 0; at < text.size() && row < rows;) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t lineEnd = end > at && text[end - 1] == '\r' ? end - 1 : end;
    const size_t tab = text.find('\t', at);
    if (tab < lineEnd) {
      list.model.setBytes(row, WordListModel::kWordColumn, text.substr(at, tab - at));
      list.model.setBytes(row, WordListModel::kDefinitionColumn,
                          text.substr(tab + 1, lineEnd - tab - 1));
    } else {
      list.model.setBytes(row, WordListModel::kWordColumn, text.substr(at, lineEnd - at));
    }
    ++row;
    at = end + 1;
  }
  list.model.resize(row);
  list.name = "gcide";
  return true;
}

List& theList() {
  static List* list = [] {
    auto* made = new List;
    if (!load(*made, QV_SOURCE_DIR "/bench/data/gcide.tab")) generate(*made);
    return made;
  }();
  return *list;
}

void setLabel(benchmark::State& state) {
  const List& list = theList();
  state.SetLabel(list.name + ", " + std::to_string(list.model.rowCount()) + " rows");
}

// Find Next from the first cell for a pattern that is nowhere.
void BM_FindNextNowhere(benchmark::State& state, QString pattern, FindScope scope, bool matchCase,
                        bool wholeWord) {
  const List& list = theList();
  const Finder finder(list.model, {pattern, scope, matchCase, wholeWord});
  for (auto _ : state) benchmark::DoNotOptimize(finder.next({}).found());
  setLabel(state);
}

BENCHMARK_CAPTURE(BM_FindNextNowhere, both_ignore_case, QStringLiteral("qzxjv"), FindScope::Both,
                  false, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNextNowhere, both_match_case_whole_word, QStringLiteral("Qzxjv"),
                  FindScope::Both, true, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNextNowhere, headwords_ignore_case, QStringLiteral("qzxjv"),
                  FindScope::Headwords, false, false)
    ->Unit(benchmark::kMillisecond);
// A letter beyond ASCII, case ignored, in UTF-8: the byte search cannot
// decide, every cell is decoded.
BENCHMARK_CAPTURE(BM_FindNextNowhere, both_ignore_case_beyond_ascii,
                  QString::fromUtf8("q\xC3\xA9zxj"), FindScope::Both, false, false)
    ->Unit(benchmark::kMillisecond);

// The same list read as Japanese Windows-932 (its bytes are ASCII but for a
// few): the byte search of a double-byte code page.
void BM_FindNextNowhereDoubleByte(benchmark::State& state) {
  List& list = theList();
  const std::string page = list.model.codePage();
  list.model.setCodePage("windows-932");
  {
    const Finder finder(list.model, {QStringLiteral("qzxjv"), FindScope::Both, false, false});
    for (auto _ : state) benchmark::DoNotOptimize(finder.next({}).found());
  }
  list.model.setCodePage(page);
  setLabel(state);
}

BENCHMARK(BM_FindNextNowhereDoubleByte)->Unit(benchmark::kMillisecond);

// Every match of a common word counted (Replace All's search).
void BM_CountAll(benchmark::State& state, QString pattern, bool wholeWord) {
  const List& list = theList();
  const Finder finder(list.model, {pattern, FindScope::Both, false, wholeWord});
  int count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(count = finder.countAll());
  state.counters["matches"] = count;
  setLabel(state);
}

BENCHMARK_CAPTURE(BM_CountAll, the_whole_word, QStringLiteral("the"), true)
    ->Unit(benchmark::kMillisecond);

size_t stringBytes(const std::string& s) {
  // Past the string object: the heap block, when the text does not fit in it.
  return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

void BM_ReplaceAll(benchmark::State& state, QString pattern, QString replacement) {
  const List& list = theList();
  const Finder finder(list.model, {pattern, FindScope::Both, false, false});
  glosswork::ReplaceResult result;
  for (auto _ : state) {
    result = glosswork::replaceAll(finder, replacement, false);
    benchmark::DoNotOptimize(result.count);
  }
  size_t all = result.changes.capacity() * sizeof(glosswork::CellChange);
  const size_t cells = result.changes.size();
  for (const glosswork::CellChange& change : result.changes) {
    all += stringBytes(change.before) + stringBytes(change.after);
  }
  const auto listBytes = static_cast<double>(list.fileBytes);
  // The undo step as the window pushes it, applied and then undone, so that
  // the list stays as it was for the runs after this one.
  const auto started = std::chrono::steady_clock::now();
  glosswork::CellChangesCommand step(theList().model, QStringLiteral("Replace All"),
                                     std::move(result.changes));
  step.redo();
  const auto applied = std::chrono::steady_clock::now();
  const size_t held = step.heldBytes();
  step.undo();
  const auto undone = std::chrono::steady_clock::now();
  using Ms = std::chrono::duration<double, std::milli>;
  state.counters["UndoStep/List"] = static_cast<double>(held) / listBytes;
  state.counters["apply_ms"] = Ms(applied - started).count();
  state.counters["undo_ms"] = Ms(undone - applied).count();
  state.counters["replaced"] = result.count;
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["ChangeList_MB"] = static_cast<double>(all) / 1e6;
  state.counters["ChangeList/List"] = static_cast<double>(all) / listBytes;
  state.counters["List_MB"] = listBytes / 1e6;
  setLabel(state);
}

// A common word, and a letter in nearly every cell: the whole list changes.
BENCHMARK_CAPTURE(BM_ReplaceAll, the, QStringLiteral("the"), QStringLiteral("teh"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ReplaceAll, every_e, QStringLiteral("e"), QStringLiteral("E"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The replace-all step over the whole list applied and undone while a
// table view shows the list, as the grid does.
void BM_ReplaceAllStepUnderAView(benchmark::State& state) {
  List& list = theList();
  QTableView view;
  view.setModel(&list.model);
  view.resize(1000, 700);
  view.show();
  QApplication::processEvents();
  const Finder finder(list.model, {QStringLiteral("e"), FindScope::Both, false, false});
  for (auto _ : state) {
    state.PauseTiming();
    glosswork::ReplaceResult result = glosswork::replaceAll(finder, QStringLiteral("E"), false);
    state.ResumeTiming();
    glosswork::CellChangesCommand step(list.model, QStringLiteral("Replace All"),
                                       std::move(result.changes));
    step.redo();
    QApplication::processEvents();
    step.undo();
    QApplication::processEvents();
  }
  setLabel(state);
}

BENCHMARK(BM_ReplaceAllStepUnderAView)->Unit(benchmark::kMillisecond)->Iterations(2);

// Edit > Sort by headword: the order of the whole list under English.
void BM_SortByHeadword(benchmark::State& state) {
  const List& list = theList();
  std::vector<int> order;
  for (auto _ : state) {
    if (!glosswork::headwordSortOrder(list.model, "English", false, order))
      state.SkipWithError("English is not installed");
    benchmark::DoNotOptimize(order.data());
  }
  setLabel(state);
}

BENCHMARK(BM_SortByHeadword)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A view is made without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
