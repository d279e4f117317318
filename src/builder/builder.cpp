#include "builder/builder.h"

#include <cstdio>
#include <new>
#include <string>

#include "builder/chunks.h"
#include "builder/database_writer.h"
#include "builder/entry_store.h"
#include "builder/header_record.h"
#include "builder/prefix_table.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/memory_target.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"

namespace qv {

namespace {

bool copyOptionalRecords() {
  BuildState& b = g_build;
  std::string wordFont;
  if (!workFile(kWordFontSource, wordFont)) return false;
  const char* about = aboutSource();
  const char* abbr = abbrSource();
  // A build from memory has the two texts where the files would be.
  const auto fromMemory = [](bool given, const std::string& text, int32_t* found,
                             std::vector<uint8_t>& into) {
    if (!given) return;
    *found = 1;
    into.assign(text.begin(), text.end());
  };
  if (g_memory.texts)
    fromMemory(g_memory.aboutGiven, g_memory.about, &b.aboutFound_, b.optionalRecords_[0]);
  else if (about != nullptr &&
           !copyOptionalRecord(about, kAboutRecordFile, &b.aboutFound_, b.optionalRecords_[0]))
    return false;
  reportProgress(Progress::AboutRecordCopied);
  if (g_memory.texts)
    fromMemory(g_memory.abbrGiven, g_memory.abbreviations, &b.abbrFound_, b.optionalRecords_[1]);
  else if (abbr != nullptr &&
           !copyOptionalRecord(abbr, kAbbrRecordFile, &b.abbrFound_, b.optionalRecords_[1]))
    return false;
  reportProgress(Progress::AbbrRecordCopied);
  if (!copyOptionalRecord(wordFont.c_str(), kWordFontRecordFile, &b.wordFontFound_,
                          b.optionalRecords_[2]))
    return false;
  reportProgress(Progress::WordFontRecordCopied);
  if (!copyOptionalRecord(g_settings.fontPath, kDefinitionFontRecordFile, &b.definitionFontFound_,
                          b.optionalRecords_[3]))
    return false;
  reportProgress(Progress::DefinitionFontRecordCopied);
  if (!copyOptionalRecord(g_settings.kbdPath, kKeyboardRecordFile, &b.keyboardFound_,
                          b.optionalRecords_[4]))
    return false;
  reportProgress(Progress::KeyboardRecordCopied);
  return true;
}

bool loadStep(WorkingList& list) { return loadEntries(list); }
bool someEntriesStep(WorkingList&) { return checkSomeEntries(); }
bool indexLimitsStep(WorkingList&) { return checkChunkIndexLimits(); }

bool prefixTreeStep(WorkingList&) {
  if (!buildPrefixTree()) return false;
  reportProgress(Progress::WordTableBuilt);
  return true;
}

bool chunkRecordsStep(WorkingList&) {
  // Chunk and record files that an earlier debug build left would be taken
  // for this build's by whoever looks into the folder.
  if (!g_memory.noWorkingFiles) removeBuildFiles();
  // Only a debug build writes chunk and record files, and keeps them after a
  // failure too; otherwise they never leave memory.
  return makeChunkRecords();
}

bool prefixTableStep(WorkingList&) {
  if (!writePrefixTable()) return false;
  reportProgress(Progress::PrefixTableWritten);
  return true;
}

bool optionalRecordsStep(WorkingList&) { return copyOptionalRecords(); }

bool headerRecordStep(WorkingList&) {
  if (!writeHeaderRecord()) return false;
  reportProgress(Progress::HeaderRecordWritten);
  return true;
}

bool databaseStep(WorkingList&) { return writeDatabase(); }

constexpr BuilderStep kSteps[] = {
    {"load", loadStep, true},
    {"some entries", someEntriesStep, true},
    {"chunk index limits", indexLimitsStep, true},
    {"prefix tree", prefixTreeStep, true},
    {"chunk records", chunkRecordsStep, true},
    {"prefix table", prefixTableStep, false},
    {"optional records", optionalRecordsStep, false},
    {"header record", headerRecordStep, false},
    {"database", databaseStep, false},
};

}  // namespace

std::span<const BuilderStep> builderSteps() { return kSteps; }

bool buildDictionary(WorkingList& list) {
  bool built = true;
  try {
    for (const BuilderStep& step : kSteps) {
      if (!step.run(list)) {
        built = false;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // The stores, the prefix tree's and the records' buffers grow with the
    // list; the build state is freed before the report.
    list.release();
    freeBuildState();
    reportOutOfMemory("build the database of");
    return false;
  }
  freeBuildState();
  return built;
}

bool buildDictionary() {
  WorkingList list;
  return buildDictionary(list);
}

}  // namespace qv
