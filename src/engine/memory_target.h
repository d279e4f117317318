// Where a build from memory (pipeline/memory_build.h) keeps what a build
// from a file keeps in files: the about and abbreviations texts, and the
// database when it is not written to the output path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct MemoryTarget {
  // The two texts below stand for the about and abbreviations files.
  bool texts = false;
  bool aboutGiven = false;
  bool abbrGiven = false;
  std::string about;  // the record's bytes: the text and its zero byte
  std::string abbreviations;
  // No file is made or removed in the working folder: no probe that it
  // takes files, no removal of what an earlier debug build left there.
  bool noWorkingFiles = false;
  // The database goes here instead of the output path.
  std::vector<uint8_t>* database = nullptr;
};

// The session's (engine/state.h); reset by BuildRun, so only the build that
// set it up sees it.
extern MemoryTarget& g_memory;

}  // namespace qv
