/*
 * Builds or checks a word list held as rows in memory, by feeding its composed bytes to the same
 * build steps that a list in a file goes through. applyOptions turns the list's options into
 * g_settings, memoryFront puts the bytes into the job's list, and runBuildSteps does the rest.
 * Background jobs wrap this in a JobSession, which collects the first fatal report and restores
 * the start state. The work runs on process-wide state such as g_settings, g_memory and
 * g_diagnostics, so runs must not overlap; BackgroundUse and ForegroundUse provide a lock and a
 * cancel flag for taking turns.
 */
#include "pipeline/memory_build.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "base/text_encoding.h"  // detectByteOrderMark
#include "builder/builder.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "engine/working_list.h"
#include "format/word_list_format.h"
#include "input/csv_scanner.h"
#include "input/length_pass.h"  // kWordListLimit
#include "input/sort.h"         // checkSourceLanguage, SortedEntryScope
#include "input/utf8_scan.h"
#include "input/word_list_encoding.h"
#include "pipeline/build_steps.h"
#include "pipeline/pipeline.h"
#include "pipeline/run_guards.h"

namespace qv {

namespace {

// A CSV list's settings header line as the build reads it from a file:
// without its line end, cut at the reader's capacity.
std::string firstLine(const std::string& header) {
  const size_t end = header.find_first_of("\r\n");
  // Without a line end find_first_of gives npos; min then picks the capacity, and substr stops at
  // the end of the text by itself.
  return header.substr(0, std::min(end, kHeaderLineCapacity));
}

// The settings of the build of the saved list, from the list's options:
// those the editor's build has always set. The about and abbreviations
// texts stay in memory.
bool applyOptions(const MemoryList& list) {
  // False as soon as one value cannot be set, with the settings changed up to that point. The
  // callers then give up the run.
  BuildSettings& s = g_settings;
  const EditorOptions& o = list.options;
  if (!setText(s.sourceLanguage, o.language.c_str())) return false;
  s.languageFromHeader = 0;
  s.aboutPath[0] = '\0';
  s.abbrPath[0] = '\0';
  g_memory.texts = true;
  if (list.form == ListForm::Tab) {
    // No header line: the options go in as the command line would give
    // them; an empty text has no record.
    if (!setText(s.identifier, o.id.c_str()) || !setText(s.sourceFormat, ".tab")) return false;
    const std::string line =
        headerLine({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, o.description, o.abbreviations, std::nullopt, std::nullopt});
    s.identifierFromHeader = 0;
    s.largeFontFromHeader = 0;
    s.aboutFromHeader = !o.description.empty();
    s.abbrFromHeader = !o.abbreviations.empty();
    if (!applyHeaderValues(s, line.substr(0, line.size() - 2))) return false;
  } else {
    if (!setText(s.sourceFormat, ".csv")) return false;
    // The header line the editor writes always carries both texts.
    if (!applyHeaderValues(s, firstLine(formatSettingsHeader(o)))) return false;
  }
  // Nothing in a file is the pipeline's to remove.
  s.aboutWritten = 0;
  s.abbrWritten = 0;
  // Set after applyHeaderValues, so that the list's options have the last word over anything the
  // header line put there. The flags are reduced to two values: a compression option of 5 becomes
  // 1.
  s.unicode = o.unicode != 0;
  s.largeFont = o.largeFont != 0;
  s.debug = o.debugMode != 0;
  s.compression = o.compression != 0 ? 1 : 0;
  return true;
}

// The first block of the saved list, as the encoding step reads it.
std::string firstBlock(const MemoryList& list) {
  // A composer of its own, so that looking at the start does not move the one that goes through
  // the list for the build. A list shorter than a block gives what there is.
  ListComposer composer(list);
  std::string block;
  while (block.size() < kListStartBlock && composer.next(block, kListStartBlock - block.size())) {
  }
  // A call to next may add more than it was asked for, so the surplus is cut off.
  if (block.size() > kListStartBlock) block.resize(kListStartBlock);
  return block;
}

// The encoding and conversion steps on the saved list's bytes as the
// composer makes them: the list's bytes in job.list, as the length pass
// would read them from the working file. False after a report.
bool memoryFront(BuildJob& job, const MemoryList& list, ListComposer& composer) {
  // The caller must have set job.fromMemory: with it the encoding and conversion steps of
  // runBuildSteps pass, and they would otherwise look for the list in a file.
  const char* name = g_settings.inputPath;
  {
    // The inner scope frees the block before the whole list is made.
    const std::string block = firstBlock(list);
    if (!checkListStart(name, block.data(), block.size())) return false;
  }
  // Held once, at its size: never grown by copying.
  const size_t size = std::min<size_t>(ListComposer::sizeHint(list), kWordListLimit + 1);
  if (list.form == ListForm::Csv) {
    // The conversion fills the scan as it goes, so the encoding warnings need no second pass over
    // the text. The TAB branch has no conversion and scans the finished list instead.
    Utf8Scan scan;
    if (!convertCsv(composer, job.list, &scan, size)) return false;
    noteEncodingWarnings(scan);
  } else {
    if (size > static_cast<size_t>(kWordListLimit)) {
      reportWordListTooLong(name);
      return false;
    }
    // Read where the rows hold it when they hold it as it is saved;
    // otherwise made straight into the list. The composer goes through the
    // rows either way: it knows the rows of the lines the reports name.
    const std::string_view inPlace = list.rows->tabListInPlace();
    if (!inPlace.empty()) {
      composer.skipAll();
      // The rows' own bytes serve as the list from here on, so the rows must stay alive and
      // unchanged for as long as the job uses them.
      job.list.borrow(inPlace.data(), inPlace.size());
    } else {
      std::string chunk;
      while (composer.next(chunk, kListStartBlock)) {
        job.list.append(chunk.data(), chunk.size(), size);
        // next adds to the end of the chunk; without the clearing, earlier bytes would go into the
        // list again.
        chunk.clear();
      }
    }
    job.list.markRead();
    // An empty list is passed as an empty text, so the scan does not depend on what data() gives
    // when nothing is held.
    noteEncodingWarnings(job.list.size() > 0 ? job.list.data() : "", job.list.size());
  }
  // Both names are the same, which makes lengthsStep treat a TAB list as the author's own and turn
  // off the writing of working files.
  job.wordList = name;
  job.path = name;
  return true;
}

// Returns false in every case, so that a caller can report the error and leave in one statement.
bool failedStep() {
  reportProgress(Progress::Error);
  return false;
}

// The first fatal report of a background job, and its line.
struct JobFailure {
  std::string message;
  std::string note;
  uint32_t line = 0;
};
JobFailure g_jobFailure;

// Only the first message is kept. The line number is stored beside the note because checkRows
// turns it into a row.
void recordJobFatal(const char* message) {
  if (!g_jobFailure.message.empty()) return;
  g_jobFailure.message = message;
  g_jobFailure.line = g_diagnostics.fatalLine;
  g_jobFailure.note = takeFatalLineNote();
}

// A background job's session: the start state, the editor's defaults and
// sinks of its own; the start state again at its end.
class JobSession {
 public:
  JobSession() {
    // The order matters: the state is reset and the last job's failure cleared before the sinks go
    // in, and the default settings come last, so that a report made while setting them already
    // lands in g_jobFailure.
    resetEngineState();
    g_jobFailure = JobFailure{};
    EngineSinks sinks;
    sinks.fatal = recordJobFatal;
    sinks.scannerFailure = recordJobFatal;
    scope_.emplace(sinks);
    g_host = Host::Editor;
    ready_ = setDefaultSettings();
  }
  ~JobSession() {
    // Done by hand because members are destroyed only after the destructor's body: the earlier
    // sinks are to be back before the state is reset.
    scope_.reset();
    resetEngineState();
  }
  JobSession(const JobSession&) = delete;
  JobSession& operator=(const JobSession&) = delete;
  bool ready() const { return ready_; }

 private:
  std::optional<SinkScope> scope_;
  bool ready_ = false;
};

bool cancelled(const CancelFlag* cancel) {
  // A null flag means that the job cannot be cancelled. Relaxed order is enough, as the flag
  // announces no other data.
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The list's name in reports of a background job.
constexpr char kDocumentName[] = "the document";

}  // namespace

// Says no to debug mode, in which the steps write working files, and to a list whose first block
// starts with a byte order mark.
bool listBuildsInMemory(const MemoryList& list) {
  if (list.options.debugMode != 0) return false;
  const std::string block = firstBlock(list);
  return detectByteOrderMark(block.data(), block.size()).encoding == nullptr;
}

bool runMemoryPipeline(const MemoryList& list, std::unique_ptr<ListComposer>* composerOut) {
  if (buildRunning()) return false;
  auto composer = std::make_unique<ListComposer>(list);
  ListComposer& c = *composer;
  // Handed over before the build starts, so the caller has it after a failure too and can find the
  // rows of reported lines. The object stays where it is on the heap, so the reference c remains
  // valid. When a build is running already, composerOut is left untouched.
  if (composerOut) *composerOut = std::move(composer);
  try {
    BuildRun build(false);
    if (!build.begun()) return false;
    if (!applyOptions(list) || !checkSourceLanguage() || !checkOutputPath()) return failedStep();
    WorkFolderLock lock;
    if (lock.givenUp()) return failedStep();
    // Comes after the lock, so that the removal does not meet another run still working in the
    // folder.
    removeStaleTemporaries();
    reportProgress(Progress::Analyzing);
    BuildJob job(list.form == ListForm::Csv ? 0 : 1, StepUse::Build);
    job.fromMemory = true;
    if (!memoryFront(job, list, c)) return failedStep();
    return runBuildSteps(job) || failedStep();
  } catch (const std::bad_alloc&) {
    // Leaving the try block has already destroyed the job with its list, and the folder lock. What
    // is left to free before the report is the global build state.
    freeBuildState();
    reportOutOfMemory("build the dictionary of");
    return failedStep();
  }
}

MemoryDatabase buildDatabaseInMemory(const MemoryList& list, const CancelFlag* cancel) {
  MemoryDatabase result;
  // Asked before the session is made, because JobSession resets the engine state and would pull it
  // from under the running build.
  if (buildRunning()) {
    result.refused = true;
    return result;
  }
  {
    JobSession session;
    if (session.ready() && setText(g_settings.inputPath, kDocumentName)) {
      try {
        BuildRun build(false);
        ListComposer composer(list);
        if (build.begun() && applyOptions(list) && checkSourceLanguage()) {
          // Overrides the debug option that applyOptions has just copied. It must come before the
          // job is made, since the BuildJob constructor reads the setting to decide on working
          // files.
          g_settings.debug = 0;
          g_memory.noWorkingFiles = true;
          // The database goes straight into result, so this pointer must not outlast the call; the
          // end of the session puts the start state back before result is returned.
          g_memory.database = &result.bytes;
          BuildJob job(list.form == ListForm::Csv ? 0 : 1, StepUse::Build);
          job.fromMemory = true;
          const bool done = !cancelled(cancel) && memoryFront(job, list, composer) &&
                            runBuildSteps(job, {}, [cancel] { return cancelled(cancel); });
          // A failure reported before the flag was noticed counts as an error, not as a
          // cancellation. A flag raised after the last step changes nothing, because done is then
          // true.
          result.cancelled = !done && cancelled(cancel) && g_jobFailure.message.empty();
        }
      } catch (const std::bad_alloc&) {
        freeBuildState();
        reportOutOfMemory("build the dictionary of");
      }
    }
    result.error = g_jobFailure.message;
  }
  // A build that broke off may have left part of a database, which must not reach the caller. The
  // next test covers runs that ended without either a report or any bytes.
  if (!result.error.empty() || result.cancelled) result.bytes.clear();
  if (result.error.empty() && !result.cancelled && result.bytes.empty())
    result.error = "the database was not made\n";
  return result;
}

namespace {

// The rows of the findings.
class RowFindings {
 public:
  RowFindings(const ListComposer& composer, const MemoryList& list)
      : composer_(composer), list_(list) {}

  int64_t row(uint32_t line) const { return composer_.rowOfLine(line); }

  // What the length pass stored for each shortened or cut row: read after
  // it, while the lines are in the list's order and their author's lines
  // known.
  void noteStored(WorkingList& working) {
    const Diagnostics& d = g_diagnostics;
    const auto& cut = d.of(Change::DefinitionCut);
    std::vector<uint32_t> cutLines;
    for (const ChangeLine& c : cut) cutLines.push_back(c.line);
    // binary_search needs sorted input, and the changes are not assumed to come in line order.
    std::sort(cutLines.begin(), cutLines.end());
    // Line k of the working list and entry k of workLines describe the same entry, which holds
    // only until the sort moves the lines. The double bound stops at the shorter of the two.
    for (size_t k = 0; k < working.lineCount() && k < d.workLines.size(); ++k) {
      const WorkLine& w = d.workLines[k];
      const bool isCut = std::binary_search(cutLines.begin(), cutLines.end(), w.line);
      if (w.shortened == 0 && !isCut) continue;
      const ListLine& line = working.line(k);
      const std::string_view text(line.text, line.length);
      const std::string headword(text.substr(0, text.find('\t')));
      // Keyed by the author's line, so a definition cut into three parts leaves three headwords
      // under one key.
      std::vector<std::string>& stored = stored_[w.line];
      stored.push_back(headword);
    }
  }

  // The findings come grouped by kind, not in row order. They are read from g_diagnostics, so this
  // must run before the session ends.
  std::vector<RowFinding> findings() const {
    const Diagnostics& d = g_diagnostics;
    std::vector<RowFinding> out;
    for (int k = 0; k < kChangeKinds; ++k) {
      const Change kind = static_cast<Change>(k);
      for (const ChangeLine& c : d.of(kind)) {
        RowFinding f;
        // The number is carried over as it is, so the Finding values for changes must stay in step
        // with those of Change.
        f.kind = static_cast<Finding>(k);
        f.line = c.line;
        f.row = row(c.line);
        f.detail = c.detail;
        f.text = changeName(kind);
        if (kind == Change::HeadwordShortened || kind == Change::DefinitionCut) {
          const auto it = stored_.find(c.line);
          if (it != stored_.end()) f.stored = it->second;
          if (kind == Change::HeadwordShortened && !f.stored.empty()) {
            // The size is that of the row as the author has it, while the quoted headword is the
            // stored one. Without a row for the line the size is given as 0.
            const size_t bytes = f.row >= 0 ? list_.rows->headword(f.row).size() : 0;
            f.text = "headword " + std::to_string(bytes) + " bytes: the viewer keeps " +
                     std::to_string(kHeadwordLimit) + ", stored as \"" + f.stored.front() + "\"";
          } else if (kind == Change::DefinitionCut) {
            const size_t bytes = f.row >= 0 ? list_.rows->definition(f.row).size() : 0;
            f.text = "definition " + std::to_string(bytes) + " bytes: cut into " +
                     std::to_string(c.detail) + " parts of at most " +
                     std::to_string(kDefinitionLimit) + " bytes";
          }
        }
        out.push_back(std::move(f));
      }
    }
    for (const QuotingError& e : d.quotingErrors)
      out.push_back({row(e.line), Finding::QuotingError, e.line, e.message, 0, {}, {}});
    for (const QuotingError& e : d.overLimit) {
      std::string message = e.message;
      if (!message.empty() && message.back() == '\n') message.pop_back();
      out.push_back({row(e.line), Finding::OverLimit, e.line, message, 0, {}, {}});
    }
    for (const EqualGroup& g : d.equalGroups) {
      RowFinding f;
      f.kind = Finding::EqualHeadwords;
      // The group is shown at its first line; rows lists the rows of all its lines, the first
      // included.
      f.line = g.lines.empty() ? 0 : g.lines.front();
      f.row = row(f.line);
      for (uint32_t line : g.lines) f.rows.push_back(row(line));
      f.text = "headwords equal under the language:";
      for (size_t i = 0; i < g.headwords.size(); ++i)
        f.text += (i > 0 ? ", \"" : " \"") + g.headwords[i] + "\"";
      out.push_back(std::move(f));
    }
    // Left out of the saved list, so out of the compiler's sight.
    for (size_t r = 0; r < list_.rows->rowCount(); ++r)
      if (list_.rows->headword(r).empty() && !list_.rows->definition(r).empty())
        out.push_back({static_cast<int64_t>(r),
                       Finding::NoHeadword,
                       0,
                       "a definition without a headword: the row is left out",
                       0,
                       {},
                       {}});
    return out;
  }

 private:
  const ListComposer& composer_;
  const MemoryList& list_;
  std::map<uint32_t, std::vector<std::string>> stored_;
};

}  // namespace

RowCheck checkRows(const MemoryList& list, const CancelFlag* cancel, RowCheckCapture* capture) {
  RowCheck result;
  if (buildRunning()) {
    result.refused = true;
    return result;
  }
  // Lives to the end of the function, because the findings and the report are made from
  // g_diagnostics after the steps have run.
  JobSession session;
  if (!session.ready() || !setText(g_settings.inputPath, kDocumentName)) {
    result.failure = g_jobFailure.message;
    return result;
  }
  ListComposer composer(list);
  RowFindings rows(composer, list);
  CheckResult check;
  bool stopped = false;
  {
    BuildRun build(true);
    if (!build.begun()) {
      result.refused = true;
      return result;
    }
    try {
      if (applyOptions(list) && checkSourceLanguage()) {
        g_settings.debug = 0;
        g_memory.noWorkingFiles = true;
        BuildJob job(list.form == ListForm::Csv ? 0 : 1, StepUse::Check);
        job.fromMemory = true;
        if (cancelled(cancel)) {
          stopped = true;
        } else if (memoryFront(job, list, composer)) {
          // Destroyed with this block, so the callback, which refers to the local composer, is not
          // kept beyond the steps.
          std::optional<SortedEntryScope> keep;
          bool sorted = false;
          if (capture != nullptr) {
            capture->entries.clear();
            capture->sorted = false;
            capture->utf8Target = sameEncoding(dictionaryEncoding().c_str(), kUtf8Encoding);
            keep.emplace([capture, &composer](const SortedEntry& e) {
              const Diagnostics& d = g_diagnostics;
              RowCheckCapture::Entry kept;
              kept.keyAndHeadword.reserve(e.key.size() + e.headword.size());
              kept.keyAndHeadword.append(e.key).append(e.headword);
              // Key and headword share one string, and this length tells where to split it: key
              // "ab" and headword "Ab" are kept as "abAb" with length 2.
              kept.keyLength = static_cast<uint32_t>(e.key.size());
              kept.hash = e.hash;
              kept.shortened = e.shortened;
              const uint32_t line = d.authorLine(e.line);
              kept.row = static_cast<int32_t>(composer.rowOfLine(line));
              // The parts of a cut entry stand one after another.
              for (size_t k = e.line; k > 0 && d.authorLine(k - 1) == line; --k) ++kept.part;
              capture->entries.push_back(std::move(kept));
            });
          }
          // The names "lengths" and "sort" must match those in makeSteps, or the callback passes
          // over these steps without a sign. The stop function is asked before each step, so with
          // throughSort the run ends ahead of the step that follows the sort.
          const bool done = runBuildSteps(
              job,
              [&](const BuildStep& step) {
                if (step.run != nullptr && std::string_view(step.name) == "lengths")
                  rows.noteStored(job.list);
                if (step.run != nullptr && std::string_view(step.name) == "sort") sorted = true;
                if (step.builder == &builderSteps()[kLoadStep]) check.figures = figuresOfTheBuild();
              },
              [&] { return cancelled(cancel) || (sorted && capture && capture->throughSort); });
          if (capture != nullptr) capture->sorted = sorted;
          // A stop asked for by throughSort also leaves done false, but it is no cancellation, so
          // the flag itself is tested.
          stopped = !done && cancelled(cancel) && g_jobFailure.message.empty();
          if (check.figures.known) addPrefixFigures(check.figures);
        }
      }
    } catch (const std::bad_alloc&) {
      freeBuildState();
      reportOutOfMemory("check");
    }
    // runBuildSteps frees the state only for a build. Here it is freed once the prefix figures
    // have been read, and also when the steps were never reached.
    freeBuildState();
  }
  if (stopped) {
    result.cancelled = true;
    return result;
  }
  check.failure = g_jobFailure.message;
  check.failureNote = g_jobFailure.note;
  result.failure = check.failure;
  result.failureNote = check.failureNote;
  // -1 stands for a failure that names no line, and for no failure at all.
  result.failureRow = g_jobFailure.line > 0 ? composer.rowOfLine(g_jobFailure.line) : -1;
  result.figures = check.figures;
  result.findings = rows.findings();
  result.report = formatCheckReport(check);
  result.passed = check.passed();
  return result;
}

namespace {

// Recursive, so a thread that holds the engine already can take it again; each use unlocks once
// for its own lock.
std::recursive_mutex g_engineUse;
CancelFlag g_cancelBackground{false};

}  // namespace

// Does not wait: when another thread has the engine, began_ stays false and the destructor leaves
// the lock alone.
BackgroundUse::BackgroundUse() : began_(g_engineUse.try_lock()) {}

BackgroundUse::~BackgroundUse() {
  if (began_) g_engineUse.unlock();
}

const CancelFlag& BackgroundUse::cancelFlag() { return g_cancelBackground; }

ForegroundUse::ForegroundUse() {
  // The flag goes up before the wait, so that a background job polling it gives the engine up
  // early. It comes down only once the lock is held; lowered sooner, the running job could miss
  // it, and left up, it would cancel the next one.
  g_cancelBackground.store(true);
  g_engineUse.lock();
  g_cancelBackground.store(false);
}

ForegroundUse::~ForegroundUse() { g_engineUse.unlock(); }

}  // namespace qv
