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
  std::string wordFont;
  if (!workFile(kWordFontSource, wordFont)) return false;
  const char* about = aboutSource();
  const char* abbr = abbrSource();
  if (about != nullptr && !copyOptionalRecord(about, kAboutRecordFile, &b.aboutFound_))
    return false;
  reportProgress(Progress::AboutRecordCopied);
  if (abbr != nullptr && !copyOptionalRecord(abbr, kAbbrRecordFile, &b.abbrFound_)) return false;
  reportProgress(Progress::AbbrRecordCopied);
  if (!copyOptionalRecord(wordFont.c_str(), kWordFontRecordFile, &b.wordFontFound_)) return false;
  reportProgress(Progress::WordFontRecordCopied);
  if (!copyOptionalRecord(g_settings.fontPath, kDefinitionFontRecordFile, &b.definitionFontFound_))
    return false;
  reportProgress(Progress::DefinitionFontRecordCopied);
  if (!copyOptionalRecord(g_settings.kbdPath, kKeyboardRecordFile, &b.keyboardFound_)) return false;
  reportProgress(Progress::KeyboardRecordCopied);
  return true;
}

// Every step returns false after its fatal report; in the editor the report
// returns and the build is abandoned there.
bool runBuild(bool* madeFiles) {
  if (!loadEntries() || !checkChunkIndexLimits()) return false;
  if (!buildPrefixTree()) return false;
  reportProgress(Progress::WordTableBuilt);
  // Chunk and record files that an earlier debug build left would otherwise
  // block renames or reach this database.
  removeBuildFiles();
  beginBuildFiles();
  *madeFiles = true;
  if (!cutWordChunks()) return false;
  reportProgress(Progress::WordChunksCut);
  if (!cutDefinitionChunks()) return false;
  // Everything after the cut works from the chunk files; the stores go now
  // so that they and the database being assembled are never held together.
  releaseStores();
  reportProgress(Progress::DefinitionChunksCut);
  if (!packWordRecords()) return false;
  reportProgress(Progress::WordRecordsPacked);
  if (!packDefinitionRecords()) return false;
  reportProgress(Progress::DefinitionRecordsPacked);
  if (!writePrefixTable()) return false;
  reportProgress(Progress::PrefixTableWritten);
  if (!copyOptionalRecords()) return false;
  if (!writeHeaderRecord()) return false;
  reportProgress(Progress::HeaderRecordWritten);
  return writeDatabase();
}

}  // namespace

bool buildDictionary() {
  bool madeFiles = false;
  const bool built = runBuild(&madeFiles);
  if (!built && madeFiles && !g_settings.debug) {
    removeBuildFiles();
    for (const char* name : {kChunkInput, kChunkOutput}) {
      std::string path;
      if (workFile(name, path)) std::remove(path.c_str());
    }
  }
  endBuildFiles();
  freeBuildState();
  return built;
}

}  // namespace qv
