// The reader's part for the chunks: each decoded with its whole stream and
// split into exactly its entries.
#include <algorithm>
#include <string>
#include <vector>

#include "format/compressor.h"
#include "reader/database_reader.h"
#include "reader/reader_text.h"

namespace qv {

using namespace reader_text;

bool splitChunk(ChunkKind kind, const uint8_t* data, size_t size, size_t count,
                std::vector<std::string>& texts, std::string* error) {
  size_t p = 0;
  size_t taken = 0;
  while (p < size) {
    size_t length;
    size_t prefix;
    if (kind == ChunkKind::Word || data[p] != 0) {
      length = data[p];
      prefix = 1;
      if (length == 0) {
        if (error) *error = "decoded byte " + num(p) + ": headword record of length 0";
        return false;
      }
    } else {
      if (size - p < 3) {
        if (error) *error = "decoded byte " + num(p) + ": long definition record cut short";
        return false;
      }
      length = getBE16(data + p + 1);
      prefix = 3;
      if (length < 3) {
        if (error)
          *error = "decoded byte " + num(p) + ": long definition record of length " + num(length);
        return false;
      }
    }
    if (length > size - p) {
      if (error)
        *error = "decoded byte " + num(p) + ": record of " + num(length) + " bytes, only " +
                 num(size - p) + " left";
      return false;
    }
    if (taken == count) {
      if (error)
        *error = "decoded byte " + num(p) + ": more than " + num(count) + " records in the chunk";
      return false;
    }
    texts.emplace_back(reinterpret_cast<const char*>(data + p + prefix), length - prefix);
    ++taken;
    p += length;
  }
  if (taken != count) {
    if (error) *error = "holds " + num(taken) + " records, its descriptor says " + num(count);
    return false;
  }
  return true;
}

bool DatabaseReader::decodeChunk(ChunkKind kind, size_t chunk, std::vector<std::string>& texts,
                                 std::string* error, size_t* decodedSize) const {
  const auto& list = chunks(kind);
  if (chunk >= list.size()) {
    if (error) *error = "no such chunk";
    return false;
  }
  const DbChunk& c = list[chunk];
  if (!c.inRecord) {
    if (error) *error = "its descriptor does not locate it inside its record";
    return false;
  }
  // Only the chunk's own bytes are read, not the rest of its record.
  const size_t number = dataRecordNumber(kind, c.dataRecord);
  const std::string_view rec = recordBytes(number);
  if (rec.size() < size_t{c.offset} + c.storedSize ||
      !readPiece(records_[number].offset + size_t{c.offset}, c.storedSize)) {
    if (error) *error = "cannot be read: the file is shorter than when it was opened";
    return false;
  }
  const uint8_t* stream = reinterpret_cast<const uint8_t*>(rec.data()) + c.offset;
  std::vector<uint8_t> out;
  size_t consumed = 0;
  std::string why;
  if (!decodeStream(stream, c.storedSize, out, &consumed, &why, db::kMaxChunkSize)) {
    if (error) *error = "does not decode within " + num(db::kMaxChunkSize) + " bytes: " + why;
    return false;
  }
  const bool padded = consumed % 2 == 1;
  if (consumed + (padded ? 1 : 0) != c.storedSize) {
    if (error)
      *error = "its stream ends after " + num(consumed) + " of its " + num(c.storedSize) + " bytes";
    return false;
  }
  if (padded && stream[consumed] != 0) {
    if (error) *error = "pad byte after its stream is " + hexByte(stream[consumed]) + ", not 0";
    return false;
  }
  // Sized once and handed over whole where it can be: a fresh process's
  // every reallocation is new pages.
  std::vector<std::string> split;
  split.reserve(c.count);
  if (!splitChunk(kind, out.data(), out.size(), c.count, split, error)) return false;
  if (texts.empty())
    texts.swap(split);
  else
    texts.insert(texts.end(), std::make_move_iterator(split.begin()),
                 std::make_move_iterator(split.end()));
  if (decodedSize) *decodedSize = out.size();
  return true;
}

namespace {

// Heap bytes a decoded text holds beyond its string object (short texts live
// inside it).
size_t heapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace

uint64_t DatabaseReader::entryMemoryBudget() const {
  return kEntryMemoryBase + kEntryMemoryPerFileByte * uint64_t{bytes_.size};
}

void DatabaseReader::decodeAll() {
  // A chunk of 8191 one-byte records is about 100 bytes stored, so a small
  // file can claim tens of millions of entries: what the entries take is
  // counted as they are decoded and held to a budget that grows with the
  // file, and the decoding stops there rather than exhaust the memory.
  const uint64_t budget = entryMemoryBudget();
  uint64_t held = 0;
  auto overBudget = [&] {
    if (held <= budget) return false;
    entriesTooLarge_ = true;
    std::vector<DbEntry>().swap(entries_);
    return true;
  };
  size_t decodedTexts[2] = {0, 0};
  std::vector<char> hasDefinition;
  // Room for the entries claimed, up to what the budget allows, so that the
  // vector never doubles past it.
  uint64_t claimed = 0;
  for (const DbChunk& c : wordChunks_) claimed += c.count;
  const uint64_t room = std::min<uint64_t>(claimed, budget / (sizeof(DbEntry) + 1) + 1);
  entries_.reserve(static_cast<size_t>(room));
  hasDefinition.reserve(static_cast<size_t>(room));
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition}) {
    const bool words = kind == ChunkKind::Word;
    auto& list = words ? wordChunks_ : definitionChunks_;
    // Definitions are joined to the headwords by entry index, so that a
    // chunk that could not be read never shifts one kind against the other.
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      DbChunk& c = list[i];
      // A chunk its descriptor misplaces has its fault already.
      if (!c.inRecord || c.count == 0) continue;
      std::string error;
      std::vector<std::string> texts;
      size_t decodedSize = 0;
      if (!decodeChunk(kind, i, texts, &error, &decodedSize)) {
        fault(DbFaultKind::Chunk, static_cast<int>(dataRecordNumber(kind, c.dataRecord)), c.offset,
              std::string(kindName(kind)) + " chunk " + num(c.slot) + " (entries " + num(c.first) +
                  " to " + num(uint64_t{c.first} + c.count - 1) + ") " + error,
              "", "");
        continue;
      }
      c.decoded = true;
      c.decodedSize = static_cast<uint32_t>(decodedSize);
      decodedTexts[words ? 0 : 1] += texts.size();
      for (size_t k = 0; k < texts.size(); ++k) {
        const uint32_t index = static_cast<uint32_t>(c.first + k);
        held += heapBytes(texts[k]);
        if (words) {
          held += sizeof(DbEntry) + 1;
          entries_.push_back({std::move(texts[k]), std::string(), index});
          hasDefinition.push_back(0);
          continue;
        }
        while (w < entries_.size() && entries_[w].index < index) ++w;
        if (w < entries_.size() && entries_[w].index == index && !hasDefinition[w]) {
          entries_[w].definition = std::move(texts[k]);
          hasDefinition[w] = 1;
          ++w;
        }
      }
      if (overBudget()) return;
    }
  }
  const bool allDecoded = std::all_of(wordChunks_.begin(), wordChunks_.end(),
                                      [](const DbChunk& c) { return c.decoded; }) &&
                          std::all_of(definitionChunks_.begin(), definitionChunks_.end(),
                                      [](const DbChunk& c) { return c.decoded; });
  entriesComplete_ = allDecoded && decodedTexts[0] == entryCount_ && decodedTexts[1] == entryCount_;
  // Only entries whose headword and definition could both be read.
  size_t kept = 0;
  for (size_t e = 0; e < entries_.size(); ++e)
    if (hasDefinition[e]) {
      if (kept != e) entries_[kept] = std::move(entries_[e]);
      ++kept;
    }
  entries_.resize(kept);
}

}  // namespace qv
