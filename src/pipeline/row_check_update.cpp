/*
 * Keeps the outcome of a full check of a word list and, after edits, checks the changed rows alone
 * and merges them in. A full check fills the kept state: the findings that rest on one row, a byte
 * of flags per row and the sorted entries. Each batch of edits must then be noted, which renumbers
 * that state and marks rows as dirty. An update rechecks the dirty rows as a small list, splices
 * the result in, and assembles a whole report from the kept state. Whatever can't be followed this
 * way clears the state, and the update then returns nothing, so that the caller runs a full check.
 */
#include "pipeline/row_check_update.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/diagnostics.h"
#include "input/utf8_scan.h"

namespace qv {

namespace {

// Bits of the one byte kept per row; a row can carry several at once.
constexpr uint8_t kInvalid = 1;
constexpr uint8_t kBeyondAscii = 2;
constexpr uint8_t kNoHeadword = 4;  // a definition without a headword: left out

// Fewer changed rows than this are checked on their own; more are a full
// check's work.
constexpr size_t kMaxUpdatedRows = 20000;

// The kinds a row's own line decides. The UTF-8 kinds depend on the whole
// list too (a code page's list with a line that is not UTF-8 has none of
// the other kind), so they are made from the rows' flags.
bool isLocal(Finding kind) {
  // Kinds that compare rows with each other, and the missing headword, are false here because
  // assemble() makes them anew from the entries and flags.
  switch (kind) {
    case Finding::LineSkipped:
    case Finding::EmptyHeadword:
    case Finding::HeadwordShortened:
    case Finding::DefinitionCut:
    case Finding::FieldsFolded:
    case Finding::ColumnHeader:
    case Finding::NotCommaSeparated:
    case Finding::OverLimit: return true;
    default: return false;
  }
}

// The saved line puts only ASCII around and between the two texts (a
// separator, quotes, the line end), so each text is scanned on its own.
uint8_t flagsOf(std::string_view word, std::string_view definition) {
  // A row with both texts empty gets no flag, so it is not reported as lacking a headword.
  uint8_t flags = word.empty() && !definition.empty() ? kNoHeadword : 0;
  for (std::string_view text : {word, definition}) {
    // A new scan for each text keeps a sequence broken off at the end of the headword from running
    // on into the definition.
    Utf8Scan scan;
    scan.feed(text.data(), text.size(), true);
    if (!scan.invalidLines().empty()) flags |= kInvalid;
    if (!scan.beyondAsciiLines().empty()) flags |= kBeyondAscii;
  }
  return flags;
}

// The view points into the entry's own string, so it must not outlive the entry or a move of it.
std::string_view keyOf(const RowCheckCapture::Entry& e) {
  return std::string_view(e.keyAndHeadword).substr(0, e.keyLength);
}

std::string_view headwordOf(const RowCheckCapture::Entry& e) {
  return std::string_view(e.keyAndHeadword).substr(e.keyLength);
}

// The sort's order: keys byte by byte, then the author's order.
bool sortsBefore(const RowCheckCapture::Entry& a, const RowCheckCapture::Entry& b) {
  // With equal keys, row 4 part 0 comes before row 4 part 1, and both before row 7. The merge in
  // update() needs this to be the very order the captured entries arrive in.
  const int byKey = keyOf(a).compare(keyOf(b));
  if (byKey != 0) return byKey < 0;
  return a.row != b.row ? a.row < b.row : a.part < b.part;
}

// Compares rows only, so the stable sorts and merges that use it keep the findings of one row in
// the order they were made.
bool byRow(const RowFinding& a, const RowFinding& b) { return a.row < b.row; }

}  // namespace

// Assigning a fresh object resets every member together, so no part of an older state can be left
// beside a newer one.
void KeptRowCheck::clear() { *this = KeptRowCheck(); }

size_t KeptRowCheck::heldBytes() const {
  const auto text = [](const std::string& s) {
    // A capacity that would fit inside the string object counts as nothing, since the object is
    // already counted with its container. A capacity of 40 counts as 41, with the terminator.
    return s.capacity() > sizeof(std::string) - 1 ? s.capacity() + 1 : 0;
  };
  const auto finding = [&](const RowFinding& f) {
    size_t n = text(f.text) + f.rows.capacity() * sizeof(int64_t) +
               f.stored.capacity() * sizeof(std::string);
    for (const std::string& s : f.stored) n += text(s);
    return n;
  };
  // Capacities are counted, not sizes: the figure is an estimate of the memory held, spare room
  // included.
  size_t n = entries_.capacity() * sizeof(Entry) + flags_.capacity() +
             (local_.capacity() + header_.capacity()) * sizeof(RowFinding) +
             dirty_.capacity() * sizeof(int64_t);
  for (const Entry& e : entries_) n += text(e.keyAndHeadword);
  for (const RowFinding& f : local_) n += finding(f);
  for (const RowFinding& f : header_) n += finding(f);
  return n;
}

RowCheck KeptRowCheck::full(const MemoryList& list, const CancelFlag* cancel) {
  RowCheckCapture capture;
  RowCheck check = checkRows(list, cancel, &capture);
  // A check that was stopped leaves the kept state as it was: it still
  // follows the rows, with the changed ones to be checked.
  if (check.cancelled || check.refused) return check;
  // Cleared before keep(), which can return early: the state then stays invalid and the next
  // update asks for a full check. The check itself is returned either way.
  clear();
  keep(list, check, capture);
  return check;
}

// Sets valid_ only as its last step, so each early return leaves a state that update() refuses.
// Takes the entries out of capture by moving them.
void KeptRowCheck::keep(const MemoryList& list, const RowCheck& check, RowCheckCapture& capture) {
  if (!check.failure.empty() || !capture.sorted || !check.figures.known) return;
  const RowSource& rows = *list.rows;
  rows_ = rows.rowCount();
  utf8Target_ = capture.utf8Target;
  for (const RowFinding& f : check.findings) {
    // A quoting error can take the lines after it into its record.
    if (f.kind == Finding::QuotingError) return;
    // These are left out because assemble() derives them again; keeping them too would report them
    // twice.
    if (f.kind == Finding::EqualHeadwords || f.kind == Finding::NoHeadword ||
        f.kind == Finding::ShortenedClash)
      continue;
    if (f.row < 0)
      header_.push_back(f);
    else if (isLocal(f.kind))
      local_.push_back(f);
  }
  std::stable_sort(local_.begin(), local_.end(), byRow);
  flags_.resize(rows_);
  bool anyInvalid = false;
  for (size_t r = 0; r < rows_; ++r) {
    flags_[r] = flagsOf(rows.headword(r), rows.definition(r));
    anyInvalid = anyInvalid || (flags_[r] & kInvalid) != 0;
  }
  {
    // Composing the list with an empty row table gives the bytes that stand before the rows, so
    // the header is scanned without them.
    const RowTable none;
    const std::string head = ListComposer::compose({list.form, list.options, &none});
    Utf8Scan scan;
    scan.feed(head.data(), head.size(), true);
    headerInvalid_ = !scan.invalidLines().empty();
    // The header's own UTF-8 findings were hidden by an invalid row: they
    // are not known.
    if (!utf8Target_ && !headerInvalid_ && anyInvalid && !scan.beyondAsciiLines().empty()) return;
  }
  entries_ = std::move(capture.entries);
  figures_ = check.figures;
  // The number of entries the figures were made with; assemble() corrects the entry count by the
  // difference from it.
  figuresEntries_ = entries_.size();
  valid_ = true;
}

// Renumbers findings, entries and dirty rows from first on. The flags are indexed by row, so
// note() inserts or erases them itself.
void KeptRowCheck::shiftRows(int64_t first, int64_t delta) {
  for (RowFinding& f : local_)
    if (f.row >= first) f.row += delta;
  for (Entry& e : entries_)
    if (e.row >= first) e.row = static_cast<int32_t>(e.row + delta);
  for (int64_t& r : dirty_)
    if (r >= first) r += delta;
}

// Edits are applied in order, and each one's row numbers refer to the list as the edits before it
// left it.
void KeptRowCheck::note(const std::vector<RowEdit>& edits) {
  for (const RowEdit& edit : edits) {
    if (!valid_) return;
    const int64_t first = edit.first;
    const int64_t count = edit.count;
    // The first entry's line is the one the column-header test looks at.
    int64_t firstEntry = INT64_MAX;
    // With entries starting at row 2, an edit at row 3 can be followed, but one at row 2 or above
    // it in the list clears the state. With no entries the value stays at the maximum, so any edit
    // clears it.
    for (const Entry& e : entries_) firstEntry = std::min<int64_t>(firstEntry, e.row);
    // An insertion may start just past the last row, which appends; a change or removal must lie
    // wholly within the rows.
    if (first < 0 || count < 0 || first <= firstEntry ||
        (edit.kind != RowEdit::Kind::Inserted && first + count > static_cast<int64_t>(rows_)) ||
        (edit.kind == RowEdit::Kind::Inserted && first > static_cast<int64_t>(rows_))) {
      clear();
      return;
    }
    switch (edit.kind) {
      case RowEdit::Kind::Changed:
        // The row's old findings, entries and flags stay in place until update() has new ones to
        // put there.
        for (int64_t r = first; r < first + count; ++r) dirty_.push_back(r);
        break;
      case RowEdit::Kind::Inserted:
        // Shifting comes before the new rows are marked, or their own marks would move too. Two
        // rows inserted at 5 send the old row 5 to 7, then mark 5 and 6.
        shiftRows(first, count);
        // Zero is only a placeholder; the new rows are dirty, so update() computes their flags
        // before assemble() reads them.
        flags_.insert(flags_.begin() + first, static_cast<size_t>(count), 0);
        rows_ += static_cast<size_t>(count);
        for (int64_t r = first; r < first + count; ++r) dirty_.push_back(r);
        break;
      case RowEdit::Kind::Removed: {
        // What belongs to the removed rows goes before the shift, since later rows then take over
        // their numbers. Removing rows 5 and 6 turns row 7 into row 5.
        const auto gone = [&](int64_t row) { return row >= first && row < first + count; };
        std::erase_if(local_, [&](const RowFinding& f) { return gone(f.row); });
        std::erase_if(entries_, [&](const Entry& e) { return gone(e.row); });
        std::erase_if(dirty_, gone);
        flags_.erase(flags_.begin() + first, flags_.begin() + first + count);
        rows_ -= static_cast<size_t>(count);
        shiftRows(first + count, -count);
        break;
      }
    }
    // update() searches dirty_ by halves and uses positions in it as row numbers of the small
    // list, so it must be ascending and free of duplicates.
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    if (dirty_.size() > kMaxUpdatedRows) clear();
  }
}

std::optional<RowCheck> KeptRowCheck::update(const MemoryList& list, const CancelFlag* cancel) {
  if (list.rows == nullptr) {
    clear();
    return std::nullopt;
  }
  return update(list, nullptr, list.rows->rowCount(), cancel);
}

// Takes only some of the rows: row i of the given list is row rowNumbers[i] of the whole one, and
// rowCount counts the whole list. The numbers must be ascending, and every dirty row must be among
// them.
std::optional<RowCheck> KeptRowCheck::update(const MemoryList& rows,
                                             const std::vector<int64_t>& rowNumbers,
                                             size_t rowCount, const CancelFlag* cancel) {
  if (rows.rows == nullptr || rows.rows->rowCount() != rowNumbers.size()) {
    clear();
    return std::nullopt;
  }
  return update(rows, &rowNumbers, rowCount, cancel);
}

std::optional<RowCheck> KeptRowCheck::update(const MemoryList& list,
                                             const std::vector<int64_t>* numbers, size_t rowCount,
                                             const CancelFlag* cancel) {
  // A row count other than the kept one means that some edit was not noted, so the kept row
  // numbers can't be relied on.
  if (!valid_ || rowCount != rows_) {
    clear();
    return std::nullopt;
  }
  if (!dirty_.empty()) {
    // The changed rows alone, in their order, checked as a list.
    std::vector<std::pair<std::string, std::string>> changed;
    changed.reserve(dirty_.size());
    for (int64_t r : dirty_) {
      size_t at = static_cast<size_t>(r);
      if (numbers != nullptr) {
        const auto it = std::lower_bound(numbers->begin(), numbers->end(), r);
        if (it == numbers->end() || *it != r) {
          clear();
          return std::nullopt;
        }
        at = static_cast<size_t>(it - numbers->begin());
      }
      changed.emplace_back(list.rows->headword(at), list.rows->definition(at));
    }
    const RowTable table(std::move(changed));
    RowCheckCapture capture;
    capture.throughSort = true;
    const RowCheck part = checkRows({list.form, list.options, &table}, cancel, &capture);
    // Nothing kept has been touched yet and dirty_ is still full, so a later update can do the
    // same work again.
    if (part.cancelled || part.refused) {
      RowCheck waiting;
      waiting.cancelled = part.cancelled;
      waiting.refused = part.refused;
      return waiting;
    }
    if (!part.failure.empty() || !capture.sorted) {
      clear();
      return std::nullopt;
    }
    const auto isDirty = [&](int64_t row) {
      return std::binary_search(dirty_.begin(), dirty_.end(), row);
    };
    // Old results of the changed rows are dropped only once the new ones are known to be usable.
    std::erase_if(local_, [&](const RowFinding& f) { return isDirty(f.row); });
    std::erase_if(entries_, [&](const Entry& e) { return isDirty(e.row); });
    std::vector<RowFinding> fresh;
    for (const RowFinding& f : part.findings) {
      if (f.kind == Finding::QuotingError) {
        clear();
        return std::nullopt;
      }
      // The rows are not the list's first: its first entry stands before.
      if (f.row < 0 || !isLocal(f.kind) || f.kind == Finding::ColumnHeader) continue;
      RowFinding moved = f;
      // The small list's row i stands for dirty_[i]: with rows 4 and 9 dirty, its row 1 is row 9.
      // Its line numbers mean nothing in the whole list, hence the zero.
      moved.row = dirty_[static_cast<size_t>(f.row)];
      moved.line = 0;
      fresh.push_back(std::move(moved));
    }
    std::stable_sort(fresh.begin(), fresh.end(), byRow);
    const size_t before = local_.size();
    local_.insert(local_.end(), std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
    // Both halves are sorted by row, the kept findings first, so one merge restores the order
    // assemble() starts from.
    std::inplace_merge(local_.begin(), local_.begin() + static_cast<long>(before), local_.end(),
                       byRow);
    // The changed rows' entries are in the sort's order already, and rows
    // keep their order: one merge.
    const size_t kept = entries_.size();
    for (Entry& e : capture.entries) {
      e.row = static_cast<int32_t>(dirty_[static_cast<size_t>(e.row)]);
      entries_.push_back(std::move(e));
    }
    std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<long>(kept), entries_.end(),
                       sortsBefore);
    for (size_t i = 0; i < dirty_.size(); ++i)
      flags_[static_cast<size_t>(dirty_[i])] = flagsOf(table.headword(i), table.definition(i));
    // Emptied last, because the steps above still translate row numbers through it.
    dirty_.clear();
  }
  return assemble();
}

// Builds the findings kind by kind, in the order of Change, then entries over a limit, groups of
// equal headwords and rows without a headword. It changes nothing kept, so it can be run again
// with the same result.
RowCheck KeptRowCheck::assemble() const {
  RowCheck check;
  std::vector<RowFinding> byKind[kChangeKinds];
  std::vector<RowFinding> overLimit;
  for (const RowFinding& f : header_) {
    const int k = static_cast<int>(f.kind);
    // The header's UTF-8 lines are named when the rows let them be.
    if (k < kChangeKinds) byKind[k].push_back(f);
  }
  for (const RowFinding& f : local_) {
    const int k = static_cast<int>(f.kind);
    if (k < kChangeKinds)
      byKind[k].push_back(f);
    else
      overLimit.push_back(f);
  }

  // The UTF-8 kinds, from the rows' flags.
  const auto rowFinding = [](int64_t row, Finding kind) {
    RowFinding f;
    f.row = row;
    f.kind = kind;
    f.text = changeName(static_cast<Change>(kind));
    return f;
  };
  bool anyInvalid = headerInvalid_;
  for (uint8_t flags : flags_) anyInvalid = anyInvalid || (flags & kInvalid) != 0;
  const Finding utf8Kind = utf8Target_ ? Finding::NotUtf8ForUnicode : Finding::Utf8ForCodePage;
  auto& utf8 = byKind[static_cast<int>(utf8Kind)];
  // For a code page, one invalid text anywhere hides this kind for the whole list, the header's
  // findings included.
  if (!utf8Target_ && anyInvalid) utf8.clear();
  if (utf8Target_ || !anyInvalid) {
    // A UTF-8 dictionary names the invalid rows; a code page's names the rows beyond ASCII, and
    // only when nothing is invalid. If row 1 alone is beyond ASCII it is named, until an edit
    // makes row 2 invalid.
    const uint8_t wanted = utf8Target_ ? kInvalid : kBeyondAscii;
    for (size_t r = 0; r < flags_.size(); ++r)
      if ((flags_[r] & wanted) != 0) utf8.push_back(rowFinding(static_cast<int64_t>(r), utf8Kind));
  }

  // Runs of equal keys: the groups of equal headwords, and the shortened
  // headwords that now equal another.
  std::vector<RowFinding> groups;
  std::vector<int64_t> clashes;
  std::vector<int64_t> previousRows;
  // Entries are sorted by key, so equal keys are neighbours: i to j, with j excluded, is one run.
  for (size_t i = 0; i < entries_.size();) {
    size_t j = i + 1;
    while (j < entries_.size() && keyOf(entries_[j]) == keyOf(entries_[i])) ++j;
    if (j - i > 1) {
      for (size_t a = i; a < j; ++a) {
        // A shortened headword clashes when its run holds an entry with another hash; entries that
        // share its hash, such as itself, don't count.
        if (!entries_[a].shortened) continue;
        for (size_t b = i; b < j; ++b) {
          if (entries_[b].hash != entries_[a].hash) {
            clashes.push_back(entries_[a].row);
            break;
          }
        }
      }
      RowFinding group;
      group.kind = Finding::EqualHeadwords;
      std::vector<std::string_view> headwords;
      for (size_t a = i; a < j; ++a) {
        group.rows.push_back(entries_[a].row);
        const std::string_view h = headwordOf(entries_[a]);
        // Each spelling is listed once, byte for byte, in the order of the run.
        if (std::find(headwords.begin(), headwords.end(), h) == headwords.end())
          headwords.push_back(h);
      }
      // Parts of one row can share a key, so a run may name a row twice. A run made of row 4 alone
      // shrinks to one row and forms no group.
      std::sort(group.rows.begin(), group.rows.end());
      group.rows.erase(std::unique(group.rows.begin(), group.rows.end()), group.rows.end());
      // The parts of cut entries repeat the group of their first parts.
      if (group.rows.size() > 1 && group.rows != previousRows) {
        previousRows = group.rows;
        group.row = group.rows.front();
        group.text = "headwords equal under the language:";
        for (size_t h = 0; h < headwords.size(); ++h)
          group.text += (h > 0 ? ", \"" : " \"") + std::string(headwords[h]) + "\"";
        groups.push_back(std::move(group));
      }
    }
    i = j;
  }
  // A row with several shortened parts may have been added more than once; it is reported once.
  std::sort(clashes.begin(), clashes.end());
  clashes.erase(std::unique(clashes.begin(), clashes.end()), clashes.end());
  for (int64_t row : clashes)
    byKind[static_cast<int>(Finding::ShortenedClash)].push_back(
        rowFinding(row, Finding::ShortenedClash));

  for (auto& kind : byKind) {
    std::stable_sort(kind.begin(), kind.end(), byRow);
    check.findings.insert(check.findings.end(), kind.begin(), kind.end());
  }
  check.findings.insert(check.findings.end(), overLimit.begin(), overLimit.end());
  check.findings.insert(check.findings.end(), groups.begin(), groups.end());
  for (size_t r = 0; r < flags_.size(); ++r)
    if ((flags_[r] & kNoHeadword) != 0)
      check.findings.push_back({static_cast<int64_t>(r),
                                Finding::NoHeadword,
                                0,
                                "a definition without a headword: the row is left out",
                                0,
                                {},
                                {}});

  check.figures = figures_;
  // If the figures said 120 entries when 118 were placed, and 121 are held now, the count becomes
  // 123. The other figures remain those of the last full check.
  check.figures.entries = static_cast<int32_t>(static_cast<int64_t>(figures_.entries) +
                                               static_cast<int64_t>(entries_.size()) -
                                               static_cast<int64_t>(figuresEntries_));
  // Only a skipped line makes the check fail here; other findings are reported without affecting
  // it.
  check.passed = byKind[static_cast<int>(Finding::LineSkipped)].empty();
  return check;
}

}  // namespace qv
