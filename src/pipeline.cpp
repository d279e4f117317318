#include "pipeline.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "builder.h"
#include "csv_scanner.h"
#include "length_pass.h"
#include "report.h"
#include "settings.h"
#include "sort.h"
#include "workfile.h"

namespace qv {

int sourceFormatIndex() {
  if (std::strcmp(g_settings.sourceFormat, ".csv") == 0) return 0;
  if (std::strcmp(g_settings.sourceFormat, ".tab") == 0) return 1;
  reportFatal("undefined source format\n");
  return -1;
}

// Files that the settings header line wrote are the pipeline's to remove; a
// file the author named on the command line never is.
static void removeHeaderLineFiles() {
  if (g_host != Host::Compiler) return;
  if (g_settings.abbrFromHeader) std::remove(g_settings.abbrPath);
  if (g_settings.aboutFromHeader) std::remove(g_settings.aboutPath);
}

void runCsvPipeline() {
  reportProgress(1);
  std::string path = convertCsv();
  if (path.empty()) return;
  if (checkEntryLengths(path) == 1) {
    reportProgress(2);
    sortWorkingFile(path);
    buildDictionary();
    removeHeaderLineFiles();
  } else {
    reportProgress(23);
  }
  removeWorkingFile(path);
}

void runTabPipeline() {
  reportProgress(1);
  const std::string wordList = g_settings.inputPath;
  std::string path = wordList;
  if (checkEntryLengths(path) == 1) {
    reportProgress(2);
    sortWorkingFile(path);
    buildDictionary();
    // The length pass works on a copy of a TAB word list; the author's own
    // file is never deleted, even when no copy could be made.
    if (path != wordList) removeWorkingFile(path);
  } else {
    reportProgress(23);
  }
}

}  // namespace qv
