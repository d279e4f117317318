// Writing the files of the open dictionary forms (reader/open_dictionary_export.h)
// beside each other. Each file is replaced as replaceFile (base/files.h)
// does it: a new file renamed over the old one when complete, no link of
// another user followed. None is renamed into place before all are
// written, and the index that names the others is renamed last, so a
// program that finds it finds the files it names complete, and an export
// that fails leaves none of its files (those already renamed are removed
// again).
#pragma once

#include <string>
#include <vector>

#include "reader/open_dictionary_export.h"

namespace qv {

inline constexpr char kStardictSuffix[] = ".ifo";
inline constexpr char kDictdSuffix[] = ".index";
inline constexpr char kDictzipProgram[] = "dictzip";

struct WrittenFiles {
  std::vector<std::string> written;  // in the order written
  // Files of an earlier dictionary of the same name that the programs would
  // read in place of, or together with, the new ones; removed.
  std::vector<std::string> removed;
  std::string error;  // "cannot write PATH: why"; empty when every file was written
};

// The path of program as the shell finds it on PATH; empty when none.
std::string findProgram(const char* program);

// NAME.ifo (ifoPath, which ends in ".ifo"), NAME.idx and NAME.dict, or
// NAME.dict.dz made by the dictzip program when dictzip is its path.
// dictzip works in a private folder made beside ifoPath and removed again.
WrittenFiles writeStardict(const std::string& ifoPath, const StardictFiles& files,
                           const std::string& dictzip);

// NAME.index (indexPath, which ends in ".index") and NAME.dict.
WrittenFiles writeDictd(const std::string& indexPath, const DictdFiles& files);

// The files a form writes for the given index path, in the order written.
std::vector<std::string> stardictPaths(const std::string& ifoPath, bool dictzip);
std::vector<std::string> dictdPaths(const std::string& indexPath);

}  // namespace qv
