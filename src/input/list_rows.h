// A word list held as rows in memory (the editor's grid), and the bytes of
// the list it saves, made a block at a time so that no copy of the whole
// list is needed to build it.
//
// The saved list, in either form:
//   CSV  the settings header line, then one line per row with a headword:
//        the headword field and, when the definition is not empty, a comma
//        and the definition field; a field that holds a double quote or a
//        comma in double quotes with its quotes doubled; CR LF after each.
//   TAB  one line per row with a headword: headword TAB definition CR LF.
// Rows with an empty headword are left out of both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/header_line.h"  // EditorOptions

namespace qv {

// The rows, headword and definition in the dictionary's encoding. Read
// from one thread at a time; unchanged while a call that was given them
// runs.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual size_t rowCount() const = 0;
  virtual std::string_view headword(size_t row) const = 0;
  virtual std::string_view definition(size_t row) const = 0;
  // The saved TAB list's bytes (headword TAB definition CR LF for each row,
  // every row with a headword), when the rows are held so: a build reads
  // them in place. The byte after them is a zero. Empty: composed.
  virtual std::string_view tabListInPlace() const { return {}; }
};

// Rows of their own (tests, a snapshot a worker thread takes).
class RowTable final : public RowSource {
 public:
  RowTable() = default;
  explicit RowTable(std::vector<std::pair<std::string, std::string>> rows)
      : rows_(std::move(rows)) {}
  size_t rowCount() const override { return rows_.size(); }
  std::string_view headword(size_t row) const override { return rows_[row].first; }
  std::string_view definition(size_t row) const override { return rows_[row].second; }
  std::vector<std::pair<std::string, std::string>>& rows() { return rows_; }

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
};

enum class ListForm { Csv, Tab };

// One saved line of a row with a headword, CR LF included, in the form.
void appendListLine(std::string& out, ListForm form, std::string_view word,
                    std::string_view definition);

// The list as the editor would save it: its form, its options (texts in
// the dictionary's encoding, line breaks CR LF) and its rows.
struct MemoryList {
  ListForm form = ListForm::Csv;
  EditorOptions options;
  const RowSource* rows = nullptr;
};

// The saved list's bytes from the start, a block at a time. Counts the
// author's lines as the pipeline counts them in a file (LF, CR LF and a
// lone CR each end one) and keeps the row each line of a row begins.
class ListComposer {
 public:
  explicit ListComposer(const MemoryList& list);

  // Appends up to about n bytes of the list (at least one while any are
  // left) to out; false once the list has ended.
  bool next(std::string& out, size_t n);
  // The rest of the list as next() would go through it, its lines counted
  // and the rows of its lines kept, without making its bytes (a build that
  // reads them where the rows hold them).
  void skipAll();
  // The row whose line is the author's line (1-based), or -1 (the header
  // line, a line a row's line break began, a line past the end).
  int64_t rowOfLine(uint32_t line) const;
  // The author's line a row begins on, 0 for a row left out.
  uint32_t lineOfRow(size_t row) const;
  // The whole list at once (Save writes it).
  static std::string compose(const MemoryList& list);
  // The bytes of the whole list, or a little more (quotes counted as if
  // each field had them): for a buffer made once.
  static size_t sizeHint(const MemoryList& list);

 private:
  // The row's line to out; null: only its lines counted.
  void appendRow(std::string* out, size_t row);
  void countLines(std::string_view bytes);

  const MemoryList& list_;
  std::string header_;
  size_t row_ = 0;
  bool headerDone_ = false;
  uint32_t line_ = 1;  // the author's line the next byte is on
  bool lastCr_ = false;
  // rowLines_[k] = line of row k's start; 0 when left out.
  std::vector<uint32_t> rowLines_;
  // The rows by their first line, for rowOfLine.
  std::vector<std::pair<uint32_t, uint32_t>> lineRows_;
};

}  // namespace qv
