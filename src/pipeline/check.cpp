/*
 * Runs the build steps on the word list of the settings without writing a database, and turns what
 * they leave in g_diagnostics and g_build into a text report. runCheck copies the settings, sends
 * the working files to a temporary folder and the fatal reports to recordFatal, and puts the
 * settings back at the end. The figures are read in two goes: the chunks can be counted only right
 * after loading, the prefix nodes only once the tree is built. formatCheckReport reads
 * g_diagnostics besides the result, so it must be called before the diagnostics are reset.
 */
#include "pipeline/check.h"

#include <dirent.h>  // opendir
#include <unistd.h>  // rmdir, unlink

#include <algorithm>
#include <cstdio>
#include <cstdlib>  // mkdtemp
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/printable.h"
#include "builder/builder.h"
#include "builder/chunks.h"
#include "builder/prefix_table.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "format/db_format.h"
#include "input/sort.h"  // checkSourceLanguage
#include "pipeline/build_steps.h"
#include "pipeline/pipeline.h"

namespace qv {

namespace {

// The first fatal report of the check, and the line it was about.
std::string g_failure;
std::string g_failureNote;

// Later reports are ignored while g_failure holds text, so the verdict names the cause and not
// what followed from it. The note is taken in the same call because it belongs to this message.
void recordFatal(const char* message) {
  if (!g_failure.empty()) return;
  g_failure = message;
  g_failureNote = takeFatalLineNote();
}

// The private folder of one check, removed with everything in it.
class CheckFolder {
 public:
  // On failure path_ stays empty, which tells the destructor that there is nothing to remove.
  bool make() {
    std::string pattern = g_settings.workFolder;
    if (pattern.empty() || pattern.back() != kPathSeparator) pattern += kPathSeparator;
    pattern += "qvcheck.XXXXXX";
    // mkdtemp writes the name it chose over the six X characters, so it needs a writable buffer
    // with a terminating zero, not the string itself.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return false;
    path_ = buffer.data();
    return true;
  }
  ~CheckFolder() {
    if (path_.empty()) return;
    // rmdir removes only an empty folder, so the entries go first. There is no descent into
    // subfolders.
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        ::unlink((path_ + kPathSeparator + e->d_name).c_str());
      }
      ::closedir(dir);
    }
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Settings of the check: the same, but every working file in its folder.
bool moveIntoFolder(const std::string& folder) {
  BuildSettings& s = g_settings;
  if (!setText(s.workFolder, folder.c_str())) return false;
  // The about and abbreviations paths move only when their texts come from the list's header;
  // otherwise they stay as they were set. A false return can leave some settings changed already,
  // which runCheck undoes from its copy.
  if (s.aboutFromHeader && !joinPath(s.aboutPath, sizeof s.aboutPath, folder.c_str(), "_about.txt"))
    return false;
  if (s.abbrFromHeader && !joinPath(s.abbrPath, sizeof s.abbrPath, folder.c_str(), "_abbr.txt"))
    return false;
  return true;
}

}  // namespace

CheckFigures figuresOfTheBuild() {
  CheckFigures f;
  f.known = true;
  f.entries = g_build.entryCount_;
  // The record open when the chunks run out is always written.
  f.wordRecords = countChunks(ChunkKind::Word) / static_cast<int32_t>(db::kChunksPerRecord) + 1;
  // The division drops the remainder and the open record is added. Were kChunksPerRecord 100, 250
  // chunks would give 2 + 1 = 3 records, and 200 chunks also 3.
  f.definitionRecords =
      countChunks(ChunkKind::Definition) / static_cast<int32_t>(db::kChunksPerRecord) + 1;
  return f;
}

void addPrefixFigures(CheckFigures& f) {
  f.prefixNodes = prefixNodeCount();
  for (int level = 0; level < db::kPrefixLevels; ++level) {
    for (int32_t i = 0; i < g_build.nodeCount_[level]; ++i) {
      const PrefixNode& node = g_build.nodes_[level][i];
      // Of nodes with equal counts the first one met stays, which is the one on the lowest level.
      if (node.count_ <= f.largestNode) continue;
      f.largestNode = node.count_;
      const char* chars = reinterpret_cast<const char*>(node.chars_);
      // A node on level n holds at most n + 1 characters, and a shorter prefix ends at a zero
      // byte. strnlen covers both, so a full prefix needs no terminator.
      f.largestNodePrefix.assign(chars, strnlen(chars, static_cast<size_t>(level) + 1));
    }
  }
}

namespace {

// The steps of a build up to the database, in the check's folder.
void checkSteps(CheckResult& r) {
  size_t format = 0;
  if (!sourceFormatIndex(format)) return;
  // The outcome of the run is dropped below, because a failed step has reported through the sinks
  // by then. For a check runBuildSteps leaves the build state standing, which is why the prefix
  // nodes can still be read after it.
  BuildJob job(format, StepUse::Check);
  (void)runBuildSteps(job, [&](const BuildStep& step) {
    // Before the chunks are cut, while the stores are there to count.
    if (step.builder == &builderSteps()[kLoadStep]) r.figures = figuresOfTheBuild();
  });
  // Also when the chunk index limits or the prefix tree refused the list.
  if (r.figures.known) addPrefixFigures(r.figures);
}

// Memory that runs out while the list is held fails the check as it fails
// a build.
void checkSafely(CheckResult& r) {
  try {
    checkSteps(r);
  } catch (const std::bad_alloc&) {
    // runBuilderStep passes bad_alloc on in a check, so it arrives here. The build state is freed
    // before the report is made, so that the report has memory to work with.
    freeBuildState();
    reportOutOfMemory("check");
  }
}

std::string lineList(const std::vector<uint32_t>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i]);
  }
  return text;
}

// The line ends in a newline, and formatCheckReport relies on that when it inserts the prefix
// before the last character.
std::string figureLine(const char* what, long long value, long long limit) {
  char line[128];
  std::snprintf(line, sizeof line, "  %-30s %8lld of %lld\n", what, value, limit);
  return line;
}

}  // namespace

bool CheckResult::passed() const {
  // This is stricter than asking whether a build would succeed: a line dropped for want of a TAB
  // does not stop a build, yet it fails the check.
  return failure.empty() && g_diagnostics.quotingErrors.empty() &&
         g_diagnostics.of(Change::NoTab).empty();
}

CheckResult runCheck() {
  CheckResult r;
  BuildRun build(true);
  if (!build.begun()) {
    r.failure = kBuildRunning;
    return r;
  }
  // Both strings are globals that outlive a check, and recordFatal would ignore every new message
  // if an old one were left here.
  g_failure.clear();
  g_failureNote.clear();
  // Usage errors end the run as in a build, before anything is made.
  size_t format = 0;
  if (!sourceFormatIndex(format) || !checkSourceLanguage()) {
    r.failure = "the options are wrong";
    return r;
  }

  const BuildSettings saved = g_settings;
  {
    EngineSinks sinks;
    sinks.fatal = recordFatal;
    sinks.scannerFailure = recordFatal;
    SinkScope scope(sinks);
    // Declared after the sink scope and so destroyed before it: the folder is removed while the
    // check's sinks are still in place. The job is gone by then, as it lives in checkSteps.
    CheckFolder folder;
    if (!folder.make() || !moveIntoFolder(folder.path()))
      reportFatal("could not create a working file in %s folder\n",
                  printableBytes(saved.workFolder).c_str());
    else
      checkSafely(r);
    freeBuildState();
    // Also needed after a failed moveIntoFolder, which may have changed the work folder already.
    // For the same reason the report above names the folder from the copy.
    g_settings = saved;
  }
  r.failure = g_failure;
  r.failureNote = g_failureNote;
  return r;
}

std::string formatCheckReport(const CheckResult& r) {
  const Diagnostics& d = g_diagnostics;
  std::string out = "Check of " + printableBytes(d.wordList) + "\n";
  out += "  lines read: " + std::to_string(d.linesRead) + "\n";

  out += "Warnings:\n";
  bool any = false;
  for (int k = 0; k < kChangeKinds; ++k) {
    // SIZE_MAX sets no practical bound on the lines listed. A kind with nothing to say gives an
    // empty text and is skipped.
    const std::string text = changeText(static_cast<Change>(k), SIZE_MAX);
    if (text.empty()) continue;
    out += "  " + text + "\n";
    any = true;
  }
  if (!zeroBytesText().empty()) {
    out += "  " + zeroBytesText() + "\n";
    any = true;
  }
  if (!any) out += "  none\n";

  out += "Quoting errors:\n";
  for (const QuotingError& e : d.quotingErrors) {
    out += "  line " + std::to_string(e.line);
    if (e.recordLine != e.line)
      out += " (its record begins at line " + std::to_string(e.recordLine) + ")";
    out +=
        ": " + e.message + ": " + authorLineText(d.wordList.c_str(), e.line, kLineNoteBytes) + "\n";
  }
  if (d.quotingErrors.empty()) out += "  none\n";

  // Only under --cutlong=0, where each of them fails a build.
  if (!d.overLimit.empty()) out += "Entries over the length limits:\n";
  for (const QuotingError& e : d.overLimit) {
    std::string message = e.message;
    if (!message.empty() && message.back() == '\n') message.pop_back();
    out += "  line " + std::to_string(e.line) + ": " + message + "\n";
  }

  out += "Equal headwords:\n";
  for (const EqualGroup& g : d.equalGroups) {
    out += "  " + lineList(g.lines) + ":";
    for (size_t i = 0; i < g.headwords.size(); ++i)
      out += (i > 0 ? ", \"" : " \"") + printableBytes(g.headwords[i]) + "\"";
    if (g.headwords.size() > 1) out += " (equal except for letter case)";
    out += "\n";
  }
  if (d.equalGroups.empty()) out += "  none\n";

  out += "Format limits:\n";
  const CheckFigures& f = r.figures;
  if (f.known) {
    out += figureLine("entries", f.entries, db::kMaxEntries);
    out += figureLine("word data records", f.wordRecords,
                      static_cast<long long>(db::kMaxDataRecordsPerKind));
    out += figureLine("definition data records", f.definitionRecords,
                      static_cast<long long>(db::kMaxDataRecordsPerKind));
    out += figureLine("prefix nodes", f.prefixNodes, static_cast<long long>(db::kMaxPrefixNodes));
    std::string largest = figureLine("largest prefix node (entries)", f.largestNode,
                                     static_cast<long long>(db::kMaxNodeEntries));
    // The prefix goes in before the newline that figureLine put at the end, so it stands on the
    // same line as the figure.
    if (f.largestNode > 0)
      largest.insert(largest.size() - 1, "  \"" + printableBytes(f.largestNodePrefix) + "\"");
    out += largest;
  } else {
    out += "  not reached\n";
  }

  const size_t dropped = d.of(Change::NoTab).size();
  // The order decides the verdict: a recorded failure comes before quoting errors, and these
  // before dropped lines. A list with both a failure and dropped lines is therefore reported as
  // failing only.
  if (!r.failure.empty()) {
    out += "Result: a build would fail: " + r.failure;
    if (out.back() != '\n') out += '\n';
    if (!r.failureNote.empty()) out += "  " + r.failureNote + "\n";
  } else if (!d.quotingErrors.empty()) {
    out += "Result: a build would fail at the first quoting error\n";
  } else if (dropped > 0) {
    out += "Result: a build would succeed, but " + std::to_string(dropped) +
           (dropped == 1 ? " line" : " lines") + " would not reach the database\n";
  } else {
    out += "Result: a build would succeed, and every line would reach the database\n";
  }
  return out;
}

}  // namespace qv
