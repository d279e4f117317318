// The reader of a StarDict dictionary: NAME.ifo (the first line "StarDict's
// dict ifo file", then key=value lines), NAME.idx (per entry the headword in
// UTF-8 and a zero byte, then the offset and size of its data in .dict,
// big-endian, 32 bits each, or a 64-bit offset with idxoffsetbits=64),
// NAME.dict and, when there is one, NAME.syn (per synonym the word, a zero
// byte and the 32-bit number of its .idx entry).
//
// An entry's data is a sequence of fields, each a type letter and its data:
// with sametypesequence= in the .ifo the letters are given there once and
// the last field has no end mark; without it each field begins with its
// letter. A lower-case type is text ended by a zero byte, an upper-case one
// binary data after its 32-bit size. Taken: m, l, t, y as they are (several
// joined by line breaks), h (HTML) and x (XDXF) as plain text; every other
// field is skipped and counted by type, and an entry left without text is
// left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "input/dictionary_text.h"

namespace qv {

// The .ifo's values that the reader uses.
struct StardictInfo {
  std::string version;
  uint64_t wordCount = 0;
  uint64_t idxFileSize = 0;
  std::optional<uint64_t> synWordCount;
  unsigned offsetBits = 32;
  std::string bookName;
  std::string description;
  std::string author;
  std::string website;
  std::string sameTypeSequence;
};

// Reads the .ifo (named ifoName in a fault). False with *fault set when it
// is not one, or a value the reader needs is missing or malformed.
bool readStardictInfo(std::string_view ifo, const std::string& ifoName, StardictInfo& info,
                      std::string* fault);

// Names of the files in faults.
struct StardictNames {
  std::string ifo, idx, dict, syn;
};

// Reads the unpacked .idx, .dict and .syn (syn empty when there is none)
// after the .ifo's values. False with *fault set at the first malformed
// entry; out then holds what was read before.
bool readStardict(const StardictInfo& info, std::string_view idx, std::string_view dict,
                  std::string_view syn, const StardictNames& names, Synonyms synonyms,
                  DictionaryText& out, std::string* fault);

}  // namespace qv
