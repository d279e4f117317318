// The dictd and StarDict readers, the gzip reading and the markup text on
// arbitrary bytes. The first byte chooses the reader (its bit 2 the
// references of alternate headwords); the bytes after it are
// cut into the reader's files at length prefixes (two bytes, big-endian),
// the last file taking the rest. Whatever the bytes, a reader either fails
// with a message that ends in a line end, or gives no more entries than it
// read items, each numbered from 1 to that count; the markup text never
// grows beyond its source; dictzip chunks inflated side by side give what
// inflating whole gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/dictd_source.h"
#include "input/dictionary_text.h"
#include "input/gzip_input.h"
#include "input/markup_text.h"
#include "input/stardict_source.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "dictionary reader check failed: %s\n", what);
    std::abort();
  }
}

// The next part: a two-byte length, then that many bytes (fewer at the end).
std::string_view part(std::string_view& rest) {
  if (rest.size() < 2) {
    rest = {};
    return {};
  }
  const size_t n = (static_cast<unsigned char>(rest[0]) << 8) | static_cast<unsigned char>(rest[1]);
  rest.remove_prefix(2);
  const std::string_view p = rest.substr(0, n);
  rest.remove_prefix(p.size());
  return p;
}

void checkRead(bool ok, const std::string& fault, const qv::DictionaryText& t) {
  if (!ok) {
    check(!fault.empty() && fault.back() == '\n', "a fault is one message with its line end");
    return;
  }
  check(t.entries.size() <= t.itemsRead, "no more entries than items read");
  for (const qv::DictionaryEntry& e : t.entries)
    check(e.number >= 1 && e.number <= t.itemsRead, "entry numbers within the items read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto synonyms = (data[0] & 4) != 0 ? qv::Synonyms::Refer : qv::Synonyms::Copy;
  switch (data[0] % 4) {
    case 0: {
      const std::string_view index = part(rest);
      qv::DictionaryText t;
      std::string fault;
      // Read in parts on several threads as well as on one.
      const unsigned threads = (data[0] & 8) != 0 ? 4 : 1;
      const bool ok = qv::readDictd(index, rest, "f.index", "f.dict", synonyms, t, &fault, threads);
      checkRead(ok, fault, t);
      break;
    }
    case 1: {
      const std::string_view ifo = part(rest);
      const std::string_view idx = part(rest);
      const std::string_view syn = part(rest);
      qv::StardictInfo info;
      std::string fault;
      qv::DictionaryText t;
      bool ok = qv::readStardictInfo(ifo, "f.ifo", info, &fault);
      if (ok)
        ok = qv::readStardict(info, idx, rest, syn, {"f.ifo", "f.idx", "f.dict", "f.syn"}, synonyms,
                              t, &fault);
      checkRead(ok, fault, t);
      break;
    }
    case 2: {
      std::string out;
      std::string why;
      const qv::Unpack r = qv::gunzip(rest, out, 1 << 20, &why);
      check(out.size() <= (1u << 20), "never more than the limit");
      check(r != qv::Unpack::Damaged || !why.empty(), "damaged data says why");
      // The chunks inflated side by side give what inflating whole gives.
      std::string chunked;
      const qv::Unpack c = qv::gunzipChunks(rest, chunked, 1 << 20, &why, 3);
      check(c == r, "side by side or whole: the same result");
      check(c != qv::Unpack::Done || chunked == out, "side by side or whole: the same text");
      break;
    }
    default: {
      check(qv::htmlToText(rest).size() <= rest.size(), "HTML text no longer than its source");
      check(qv::xdxfToText(rest).size() <= rest.size(), "XDXF text no longer than its source");
      break;
    }
  }
  return 0;
}
