// The database reader on arbitrary bytes: it must never read past a buffer
// or crash, and what it reports must hold together. The viewer-style lookup
// and the language-dependent checks run on whatever the reader made of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reader/database_lookup.h"
#include "reader/database_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::DatabaseReader reader;
  reader.parse(data, size);
  if (reader.sound() != reader.faults().empty()) std::abort();
  if (reader.faults().size() > qv::DatabaseReader::kMaxFaults) std::abort();
  for (const qv::DbFault& f : reader.faults()) (void)f.text();
  if (reader.sound()) {
    if (!reader.entriesComplete() || reader.entries().size() != reader.entryCount()) std::abort();
    for (size_t i = 0; i < reader.entries().size(); ++i)
      if (reader.entries()[i].index != i) std::abort();
  }

  const qv::Language cState;
  if (reader.entriesComplete()) (void)qv::verifyLookups(reader, cState);
  // A lookup of the first headword, and of a word that is rarely there.
  const std::string word =
      reader.entries().empty() ? std::string("a") : reader.entries()[0].headword;
  (void)qv::lookupWord(reader, word, cState);
  (void)qv::lookupWord(reader, "zz", cState);
  return 0;
}
