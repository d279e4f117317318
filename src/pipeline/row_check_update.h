// The check of rows in memory kept from one edit to the next: after a full
// check (checkRows) it holds each row's own findings, two flags of each
// row's bytes and every entry's collation key in the sort's order, so that
// after an edit of a few rows only those rows are checked again (a check of
// those rows alone, through the sort) and the headwords that compare equal,
// and the shortened ones that clash, are found again in the kept order.
//
// The findings and the entries figure of an update are those of a full
// check of the list as it stands; the other figures (records, prefix
// nodes, the largest node) need the whole build and are those of the last
// full check until the next one replaces them.
//
// Threads: one thread at a time; update and full use the engine as
// checkRows does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/memory_build.h"

namespace qv {

// A change of the rows as a table model reports it: rows [first, first +
// count) changed, came or went.
struct RowEdit {
  enum class Kind { Changed, Inserted, Removed };
  Kind kind = Kind::Changed;
  int64_t first = 0;
  int64_t count = 0;
};

class KeptRowCheck {
 public:
  // checkRows(list), and what an update needs kept from it; a cancelled or
  // refused check keeps what was kept.
  RowCheck full(const MemoryList& list, const CancelFlag* cancel = nullptr);

  // The edits made to the rows since the list of the last full check or
  // update, in order. Needs no engine.
  void note(const std::vector<RowEdit>& edits);

  // Whether update can follow the edits: a full check came first and no
  // edit since needs one (a change at or before the first entry, whose
  // column-header test sees the list's start; options are not edits).
  bool ready() const { return valid_; }

  // The check of list after the noted edits: checkRows' findings, failure
  // and passed, and figures.entries; the other figures are the last full
  // check's; no report; the findings' line numbers are 0. cancelled or
  // refused as checkRows, the edits kept for the next try. nullopt when the
  // kept state cannot follow: a full check is needed.
  std::optional<RowCheck> update(const MemoryList& list, const CancelFlag* cancel = nullptr);
  // The same with only some rows at hand: rows' row i is the list's row
  // rowNumbers[i] (ascending), the list has rowCount rows. nullopt also
  // when a changed row is not among them.
  std::optional<RowCheck> update(const MemoryList& rows, const std::vector<int64_t>& rowNumbers,
                                 size_t rowCount, const CancelFlag* cancel = nullptr);

  // Forgets everything: the next check must be a full one.
  void clear();

  // The memory the kept state holds, roughly: its blocks as allocated.
  size_t heldBytes() const;

 private:
  using Entry = RowCheckCapture::Entry;
  void keep(const MemoryList& list, const RowCheck& check, RowCheckCapture& capture);
  // numbers: the list's row of each row of list; nullptr: list is whole.
  std::optional<RowCheck> update(const MemoryList& list, const std::vector<int64_t>* numbers,
                                 size_t rowCount, const CancelFlag* cancel);
  RowCheck assemble() const;
  void shiftRows(int64_t first, int64_t delta);

  bool valid_ = false;
  size_t rows_ = 0;
  // The findings of single rows (their own kinds), by row.
  std::vector<RowFinding> local_;
  // The findings of the header line.
  std::vector<RowFinding> header_;
  // For each row: kInvalid, kBeyondAscii of its saved line, kNoHeadword.
  std::vector<uint8_t> flags_;
  bool utf8Target_ = false;
  bool headerInvalid_ = false;
  // Every entry, in the sort's order (key, row, part).
  std::vector<Entry> entries_;
  // Rows changed since their findings and entries were made.
  std::vector<int64_t> dirty_;
  CheckFigures figures_;
  size_t figuresEntries_ = 0;  // entries_.size() when figures_ were made
};

}  // namespace qv
