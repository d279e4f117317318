/*
 * Turns rows held in memory into the bytes of a saved word list and notes the line each row begins
 * on. The composer goes through the CSV settings header, then the rows in order, keeping its place
 * between calls; next() appends bytes while skipAll() only counts, and both use appendRow(), so
 * their line numbers agree. rowOfLine() and lineOfRow() know only the rows gone through so far.
 * The list is held by reference and must outlive the composer.
 */
#include "input/list_rows.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// A CSV field: in double quotes, with its double quotes doubled, when it
// holds a double quote or a comma; otherwise as it stands.
void appendField(std::string& out, std::string_view field) {
  if (field.find_first_of("\",") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void appendListLine(std::string& out, ListForm form, std::string_view word,
                    std::string_view definition) {
  if (form == ListForm::Tab) {
    // The compiler's TAB form: the cells as they stand.
    out += word;
    out += '\t';
    out += definition;
  } else {
    appendField(out, word);
    if (!definition.empty()) {
      out += ',';
      appendField(out, definition);
    }
  }
  out += "\r\n";
}

ListComposer::ListComposer(const MemoryList& list) : list_(list) {
  if (list.form == ListForm::Csv) header_ = formatSettingsHeader(list.options);
  // Sized once and written by row index, so the number of rows must not grow while the composer is
  // in use.
  rowLines_.assign(list.rows != nullptr ? list.rows->rowCount() : 0, 0);
}

// lastCr_ lives on between calls, so a CR LF split over two calls still ends one line.
void ListComposer::countLines(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n') {
      if (!lastCr_) ++line_;
      lastCr_ = false;
    } else if (c == '\r') {
      ++line_;
      lastCr_ = true;
    } else {
      lastCr_ = false;
    }
  }
}

void ListComposer::appendRow(std::string* out, size_t row) {
  const std::string_view word = list_.rows->headword(row);
  if (word.empty()) return;
  const std::string_view definition = list_.rows->definition(row);
  rowLines_[row] = line_;
  // Each kept row moves line_ on by at least one, so these pairs stand in ascending order, as the
  // binary search in rowOfLine() needs.
  lineRows_.emplace_back(line_, static_cast<uint32_t>(row));
  // Most rows hold no line break of their own: one line each.
  const auto hasBreak = [](std::string_view cell) {
    return std::memchr(cell.data(), '\n', cell.size()) != nullptr ||
           std::memchr(cell.data(), '\r', cell.size()) != nullptr;
  };
  const bool oneLine = !lastCr_ && !hasBreak(word) && !hasBreak(definition);
  if (out == nullptr && oneLine) {
    ++line_;
    return;
  }
  // Without out, a row that holds a line break is still composed, here, so that its lines are
  // counted from the bytes next() would give.
  std::string line;
  std::string& to = out != nullptr ? *out : line;
  const size_t from = to.size();
  appendListLine(to, list_.form, word, definition);
  if (oneLine)
    ++line_;
  else
    countLines(std::string_view(to).substr(from));
}

// n is a threshold, not a cap: the header and each row are appended whole, so a block can run past
// it.
bool ListComposer::next(std::string& out, size_t n) {
  const size_t start = out.size();
  if (!headerDone_) {
    headerDone_ = true;
    out += header_;
    countLines(header_);
  }
  const size_t rows = list_.rows != nullptr ? list_.rows->rowCount() : 0;
  while (row_ < rows && out.size() - start < n) appendRow(&out, row_++);
  return out.size() > start || row_ < rows;
}

void ListComposer::skipAll() {
  if (!headerDone_) {
    headerDone_ = true;
    countLines(header_);
  }
  const size_t rows = list_.rows != nullptr ? list_.rows->rowCount() : 0;
  while (row_ < rows) appendRow(nullptr, row_++);
}

int64_t ListComposer::rowOfLine(uint32_t line) const {
  auto after =
      std::upper_bound(lineRows_.begin(), lineRows_.end(), std::make_pair(line, UINT32_MAX));
  if (after == lineRows_.begin()) return -1;
  const auto& found = *(after - 1);
  // A line past the last row's lines belongs to none.
  if (after == lineRows_.end() && line >= line_) return -1;
  return found.second;
}

uint32_t ListComposer::lineOfRow(size_t row) const {
  return row < rowLines_.size() ? rowLines_[row] : 0;
}

// Quotes doubled inside a field are not counted; compose() only reserves room by this, and its
// string can still grow.
size_t ListComposer::sizeHint(const MemoryList& list) {
  size_t size = list.form == ListForm::Csv ? formatSettingsHeader(list.options).size() : 0;
  const size_t rows = list.rows != nullptr ? list.rows->rowCount() : 0;
  for (size_t row = 0; row < rows; ++row) {
    const size_t word = list.rows->headword(row).size();
    if (word == 0) continue;
    // A TAB or comma, the line end; a CSV list's quotes around both fields.
    size += word + list.rows->definition(row).size() + 3 + (list.form == ListForm::Csv ? 4 : 0);
  }
  return size;
}

std::string ListComposer::compose(const MemoryList& list) {
  ListComposer composer(list);
  std::string out;
  out.reserve(sizeHint(list));
  while (composer.next(out, SIZE_MAX)) {
  }
  return out;
}

}  // namespace qv
