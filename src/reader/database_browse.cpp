/*
 * Lists headwords from the place a prefix leads to, and reads single entries, decoding just the
 * chunks it needs on the way. A list takes its start from the prefix walker's node, or failing
 * that from a binary search over the chunks' first headwords. A cursor then steps over headwords
 * that sort before the prefix and copies out the ones that follow. The cursor keeps one decoded
 * word chunk and writes its decode count and any error straight into the list being built, so the
 * list must outlive it.
 */
#include "reader/database_browse.h"

#include <string>
#include <vector>

#include "reader/database_lookup.h"

namespace qv {

namespace {

// One word chunk at a time, decoded on demand, walked entry by entry.
class HeadwordCursor {
 public:
  HeadwordCursor(const DatabaseReader& reader, HeadwordList& list)
      : reader_(reader), chunks_(reader.chunks(ChunkKind::Word)), list_(list) {}

  // Moves to entry e; false past the last entry or after list_.error.
  bool seek(uint32_t e) {
    const long c = reader_.chunkOf(ChunkKind::Word, e);
    if (c < 0) return false;
    if (!load(static_cast<size_t>(c))) return false;
    at_ = e;
    return true;
  }
  // The current headword.
  const std::string& headword() const { return texts_[at_ - chunks_[chunk_].first]; }
  uint32_t entry() const { return at_; }
  // Moves on by one entry; false at the end or after list_.error.
  bool next() {
    // The sum is widened to 64 bits so that it cannot wrap. In a chunk with first 100 and count
    // 50, entry 148 moves on to 149, and from 149 the next chunk is loaded.
    if (at_ + 1 < uint64_t{chunks_[chunk_].first} + chunks_[chunk_].count) {
      ++at_;
      return true;
    }
    if (chunk_ + 1 >= chunks_.size() || !load(chunk_ + 1)) return false;
    at_ = chunks_[chunk_].first;
    return true;
  }
  // The first headword of chunk c.
  bool firstOf(size_t c, std::string& headword) {
    // Leaves chunk c loaded without moving at_, so seek must follow before headword() or next() is
    // used.
    if (!load(c)) return false;
    headword = texts_.front();
    return true;
  }

 private:
  bool load(size_t c) {
    if (loaded_ && chunk_ == c) return true;
    // decodeChunk appends to texts that are not empty, so the last chunk's headwords must go
    // first.
    texts_.clear();
    std::string error;
    ++list_.wordChunksDecoded;
    if (!reader_.decodeChunk(ChunkKind::Word, c, texts_, &error) || texts_.empty()) {
      list_.error = "word chunk " + std::to_string(c) + " " + error;
      loaded_ = false;
      return false;
    }
    chunk_ = c;
    loaded_ = true;
    return true;
  }

  const DatabaseReader& reader_;
  const std::vector<DbChunk>& chunks_;
  HeadwordList& list_;
  std::vector<std::string> texts_;
  size_t chunk_ = 0;
  bool loaded_ = false;
  uint32_t at_ = 0;
};

bool before(const Language& language, const std::string& headword, std::string_view prefix) {
  return language.collateIgnoreCase(headword.data(), headword.size(), prefix.data(),
                                    prefix.size()) < 0;
}

}  // namespace

HeadwordList listHeadwords(const DatabaseReader& reader, std::string_view prefix,
                           const Language& language, size_t count) {
  if (count == 0 || reader.entryCount() == 0) return {};
  return listHeadwords(PrefixWalker(reader, language), prefix, count);
}

HeadwordList listHeadwords(const PrefixWalker& walker, std::string_view prefix, size_t count) {
  const DatabaseReader& reader = walker.reader();
  const Language& language = walker.language();
  HeadwordList list;
  if (count == 0 || reader.entryCount() == 0) return list;
  HeadwordCursor cursor(reader, list);
  list.node = walker.find(prefix);
  uint32_t start = 0;
  if (list.node >= 0) {
    start = reader.prefixNodes()[static_cast<size_t>(list.node)].first;
  } else {
    // No node for the first character: the last word chunk whose first
    // headword sorts before the prefix (a binary search, a few chunks).
    const auto& chunks = reader.chunks(ChunkKind::Word);
    // Chunk lo sorts before the prefix or is chunk 0, which is not tested; hi is the end or does
    // not sort before it. With first headwords a, f, m, t and prefix n, lo goes to 2, hi to 3, and
    // the list starts in chunk 2.
    size_t lo = 0, hi = chunks.size();
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      std::string head;
      if (!cursor.firstOf(mid, head)) return list;
      if (before(language, head, prefix))
        lo = mid;
      else
        hi = mid;
    }
    if (!chunks.empty()) start = chunks[lo].first;
  }
  if (!cursor.seek(start)) return list;
  while (before(language, cursor.headword(), prefix))
    if (!cursor.next()) return list;
  list.first = cursor.entry();
  // The size is tested before the cursor moves, so a full list never decodes one more chunk.
  do {
    list.headwords.push_back({cursor.entry(), cursor.headword()});
  } while (list.headwords.size() < count && cursor.next());
  return list;
}

bool readEntry(const DatabaseReader& reader, uint32_t e, DbEntry& entry, std::string* error) {
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    const long c = reader.chunkOf(kind, e);
    std::vector<std::string> texts;
    std::string why = "holds no chunk";
    if (c < 0 || !reader.decodeChunk(kind, static_cast<size_t>(c), texts, &why)) {
      if (error)
        *error = std::string(kind == ChunkKind::Word ? "the word" : "the definition") +
                 " chunk of entry " + std::to_string(e) + " " + why;
      return false;
    }
    // The headword is already stored if the definition then fails, so entry can be half filled
    // when the result is false.
    const std::string& text = texts[e - reader.chunks(kind)[static_cast<size_t>(c)].first];
    (kind == ChunkKind::Word ? entry.headword : entry.definition) = text;
  }
  entry.index = e;
  return true;
}

}  // namespace qv
