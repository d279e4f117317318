// The reader of a dictd dictionary: NAME.index, one line per headword
// (headword, TAB, offset, TAB, length, and in some a TAB and the headword as
// first written), the offset and length in base 64 (A-Z, a-z, 0-9, + and /),
// pointing into NAME.dict (or NAME.dict.dz, unpacked before).
//
// Every index line is one entry, in the index's order, numbered by its
// line. The lines named 00-database-NAME (00databaseNAME in newer indexes)
// are the dictionary's own texts: short (the title), info and url (the
// description; the url only where the info does not hold it), utf8 (the
// text is UTF-8); they, and every other line that
// points at one of their articles, give no entry. A line that points at the
// article of an earlier line is an alternate headword (see Synonyms); one
// that repeats an earlier line's headword and article is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/dictionary_text.h"

namespace qv {

// The value of a base-64 number of an index line; false when it is empty,
// holds another character or is too large.
bool decodeDictdNumber(std::string_view text, uint64_t* value);

// Reads the index (named indexName in a fault) over the unpacked data
// (dataName). False with *fault set when a line is malformed or points past
// the data; out then holds what was read before.
// The lines are read and the articles made into text on up to threads
// threads. The entries' views point into index, data and out: both must
// stay while out is used.
bool readDictd(std::string_view index, std::string_view data, const std::string& indexName,
               const std::string& dataName, Synonyms synonyms, DictionaryText& out,
               std::string* fault, unsigned threads = 1);

class DictdReader;

// readDictd in two halves, so that the data can be unpacked while the index
// is read: read() holds the index to the data's size, finish() makes the
// articles into text from the data, which must be of that size.
class DictdIndex {
 public:
  DictdIndex(const std::string& indexName, const std::string& dataName, Synonyms synonyms,
             DictionaryText& out, std::string* fault);
  ~DictdIndex();
  DictdIndex(const DictdIndex&) = delete;
  DictdIndex& operator=(const DictdIndex&) = delete;

  // False with *fault set at the first malformed line. The lines are read
  // on up to threads threads.
  [[nodiscard]] bool read(std::string_view index, uint64_t dataSize, unsigned threads);
  // After a read that succeeded; out is complete then.
  void finish(std::string_view data, unsigned threads);

 private:
  const std::string& indexName_;
  const std::string& dataName_;
  const Synonyms synonyms_;
  DictionaryText& out_;
  std::string* fault_;
  std::unique_ptr<DictdReader> reader_;
};

}  // namespace qv
