#include "builder/builder.h"

#include <cstdio>
#include <string>

#include "builder/chunks.h"
#include "builder/database_writer.h"
#include "builder/entry_store.h"
#include "builder/header_record.h"
#include "builder/prefix_table.h"
#include "engine/build_files.h"
#include "engine/build_state.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

namespace {

bool copyOptionalRecords() {
  BuildState& b = g_build;
  const std::string wordFont = workFile(kWordFontSource);
  if (wordFont.empty()) return false;
  if (!copyOptionalRecord(g_settings.aboutPath, kAboutRecordFile, &b.aboutFound_)) return false;
  reportProgress(9);
  if (!copyOptionalRecord(g_settings.abbrPath, kAbbrRecordFile, &b.abbrFound_)) return false;
  reportProgress(10);
  if (!copyOptionalRecord(wordFont.c_str(), kWordFontRecordFile, &b.wordFontFound_)) return false;
  reportProgress(11);
  if (!copyOptionalRecord(g_settings.fontPath, kDefinitionFontRecordFile, &b.definitionFontFound_))
    return false;
  reportProgress(12);
  if (!copyOptionalRecord(g_settings.kbdPath, kKeyboardRecordFile, &b.keyboardFound_)) return false;
  reportProgress(13);
  return true;
}

// Every step returns false after its fatal report; in the editor the report
// returns and the build is abandoned there.
bool runBuild(bool* madeFiles) {
  if (!loadEntries() || !checkChunkIndexLimits()) return false;
  if (!buildPrefixTree()) return false;
  reportProgress(3);
  // Chunk and record files that an earlier debug build left would otherwise
  // block renames or reach this database.
  removeBuildFiles();
  beginBuildFiles();
  *madeFiles = true;
  if (!cutWordChunks()) return false;
  reportProgress(4);
  if (!cutDefinitionChunks()) return false;
  // Everything after the cut works from the chunk files; the stores go now
  // so that they and the database being assembled are never held together.
  releaseStores();
  reportProgress(5);
  if (!packWordRecords()) return false;
  reportProgress(6);
  if (!packDefinitionRecords()) return false;
  reportProgress(7);
  if (!writePrefixTable()) return false;
  reportProgress(8);
  if (!copyOptionalRecords()) return false;
  if (!writeHeaderRecord()) return false;
  reportProgress(14);
  return writeDatabase();
}

}  // namespace

void buildDictionary() {
  bool madeFiles = false;
  const bool built = runBuild(&madeFiles);
  if (!built && madeFiles && !g_settings.debug) {
    removeBuildFiles();
    std::remove(workFile(kChunkInput).c_str());
    std::remove(workFile(kChunkOutput).c_str());
  }
  endBuildFiles();
  freeBuildState();
}

}  // namespace qv
