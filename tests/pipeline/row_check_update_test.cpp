// The kept check after edits of rows against a full check of the rows as
// they stand, state by state.
#include "pipeline/row_check_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "input/list_rows.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;
using Kind = qv::RowEdit::Kind;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

qv::EditorOptions options(const char* language, bool unicode = false) {
  qv::EditorOptions o;
  o.language = language;
  o.unicode = unicode;
  o.id = "Edits";
  return o;
}

// One edit: Changed puts rows at first on, Inserted inserts them there,
// Removed takes count rows from first.
struct Step {
  Kind kind;
  int64_t first;
  Rows rows;
  int64_t count = 0;
};

struct EditCase {
  const char* name;
  qv::ListForm form;
  qv::EditorOptions options;
  Rows rows;
  // Applied one after another to the same table, so each step's row numbers are those left by the
  // steps before it.
  std::vector<Step> steps;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongWord = "a" + repeat("b", 30);
const std::string kLongDefinition = repeat("word ", 3000);

std::vector<EditCase> editCases() {
  // No step touches row 0: an edit of the list's first entry needs a full check, which a test of
  // its own covers, while here each update has to succeed.
  const Rows fruit{{"apple", "1"}, {"banana", "2"}, {"cherry", "3"},
                   {"date", "4"},  {"elder", "5"},  {"fig", "6"}};
  // In the first case row 2 becomes Apple and clashes with row 0, row 3 then makes it a clash of
  // rows 0, 2 and 3, and the last two steps shrink it to 0 and 3 and then to nothing. In the third
  // the row count runs 6, 8, 9, 8, 9, 7, 7, 4; its insertion at 8 comes when the table has eight
  // rows, so it appends.
  return {
      {"headword made equal to another and back",
       qv::ListForm::Csv,
       options("English"),
       fruit,
       {{Kind::Changed, 2, {{"Apple", "3"}}},
        {Kind::Changed, 3, {{"apple", "4"}}},
        {Kind::Changed, 2, {{"cherry", "3"}}},
        {Kind::Changed, 3, {{"date", "4"}}}}},
      {"definition made too long and cut, then short again",
       qv::ListForm::Csv,
       options("English"),
       fruit,
       {{Kind::Changed, 2, {{"cherry", kLongDefinition}}},
        {Kind::Changed, 4, {{"cherry", kLongDefinition}}},
        {Kind::Changed, 2, {{"cherry", "3"}}}}},
      {"rows inserted and removed",
       qv::ListForm::Csv,
       options("English"),
       fruit,
       {{Kind::Inserted, 2, {{"banana", "again"}, {kLongWord, "long"}}},
        {Kind::Inserted, 6, {{kLongWord + "z", "clashes once shortened"}}},
        {Kind::Removed, 1, {}, 1},
        {Kind::Inserted, 8, {{"zebra", "appended"}}},
        {Kind::Removed, 1, {}, 2},
        {Kind::Changed, 3, {{"", "no headword"}, {"  ", "blank headword"}}},
        {Kind::Removed, 2, {}, 3}}},
      {"tab list: a row without a definition, a long headword",
       qv::ListForm::Tab,
       options("English"),
       fruit,
       {{Kind::Changed, 1, {{"banana", ""}}},
        {Kind::Inserted, 3, {{kLongWord, kLongDefinition}}},
        {Kind::Changed, 1, {{"banana", "2"}}},
        {Kind::Removed, 3, {}, 1}}},
      {"code page: UTF-8 rows, then one that is not UTF-8",
       qv::ListForm::Csv,
       options("French"),
       fruit,
       {{Kind::Changed, 1, {{"caf\xC3\xA9", "coffee"}}},
        {Kind::Inserted, 4, {{"\xE9t\xE9", "not UTF-8"}}},
        {Kind::Removed, 4, {}, 1}}},
      {"Unicode: a row that is not UTF-8, Cyrillic equal headwords",
       qv::ListForm::Tab,
       options("Russian", true),
       {{"a", "first"}, {"\xD0\xBA\xD0\xBE\xD1\x82", "cat"}, {"dog", "x"}},
       {{Kind::Inserted, 2, {{"\xEA\xEE\xF2", "code page bytes"}}},
        {Kind::Changed, 3, {{"\xD0\x9A\xD0\xBE\xD1\x82", "Cat"}}},
        {Kind::Removed, 2, {}, 1}}},
  };
}

qv::MemoryList listOf(const EditCase& c, const qv::RowTable& table) {
  return {c.form, c.options, &table};
}

void apply(qv::RowTable& table, const Step& s) {
  auto& rows = table.rows();
  switch (s.kind) {
    // Overwrites in place and never grows the table, so first plus the number of new rows must not
    // pass its end.
    case Kind::Changed: std::copy(s.rows.begin(), s.rows.end(), rows.begin() + s.first); break;
    case Kind::Inserted: rows.insert(rows.begin() + s.first, s.rows.begin(), s.rows.end()); break;
    case Kind::Removed: rows.erase(rows.begin() + s.first, rows.begin() + s.first + s.count); break;
  }
}

// Flattens a finding to text so that a mismatch shows readable strings; stored texts stand in
// brackets, which keeps an empty one visible.
std::string describe(const qv::RowFinding& f) {
  std::string text = std::to_string(static_cast<int>(f.kind)) + " row " + std::to_string(f.row) +
                     " " + f.text + " detail " + std::to_string(f.detail);
  for (const std::string& s : f.stored) text += " [" + s + "]";
  for (int64_t r : f.rows) text += " " + std::to_string(r);
  return text;
}

// Keeps the findings in order, so an update has to list them in the same order as a full check.
std::vector<std::string> describe(const qv::RowCheck& check) {
  std::vector<std::string> out;
  for (const qv::RowFinding& f : check.findings) out.push_back(describe(f));
  return out;
}

class RowCheckUpdateTest : public ::testing::TestWithParam<EditCase> {};

// Makes one full check as the base, then for each step edits the table, notes the edit and
// updates. The edit must be in the table before the update, which is given the rows as they now
// stand, and a fresh full check serves as the reference.
TEST_P(RowCheckUpdateTest, eachStateIsThatOfAFullCheck) {
  const EditCase& c = GetParam();
  qv::RowTable table(c.rows);
  qv::KeptRowCheck kept;
  const qv::RowCheck first = kept.full(listOf(c, table));
  ASSERT_EQ(first.failure, "");
  ASSERT_TRUE(kept.ready());
  for (size_t n = 0; n < c.steps.size(); ++n) {
    SCOPED_TRACE("step " + std::to_string(n + 1));
    const Step& s = c.steps[n];
    apply(table, s);
    kept.note({{s.kind, s.first,
                s.kind == Kind::Removed ? s.count : static_cast<int64_t>(s.rows.size())}});
    ASSERT_TRUE(kept.ready());
    // Every other step with only the changed rows at hand, as the editor
    // hands them over.
    std::optional<qv::RowCheck> updated;
    if (n % 2 == 0) {
      updated = kept.update(listOf(c, table));
    } else {
      // The two run in parallel: entry i of numbers is the row number, in the edited list, of row
      // i of changed. One row inserted at 6 gives the number 6 and that row alone. A removal
      // leaves both empty, and the update gets just the new row count.
      std::vector<int64_t> numbers;
      qv::RowTable changed;
      if (s.kind != Kind::Removed)
        for (size_t i = 0; i < s.rows.size(); ++i) {
          numbers.push_back(s.first + static_cast<int64_t>(i));
          changed.rows().push_back(table.rows()[static_cast<size_t>(numbers.back())]);
        }
      updated = kept.update(listOf(c, changed), numbers, table.rowCount());
    }
    ASSERT_TRUE(updated.has_value());
    const qv::RowCheck full = qv::checkRows(listOf(c, table));
    ASSERT_EQ(full.failure, "");
    EXPECT_EQ(describe(*updated), describe(full));
    EXPECT_EQ(updated->figures.entries, full.figures.entries);
    EXPECT_EQ(updated->passed, full.passed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RowCheckUpdateTest, ::testing::ValuesIn(editCases()), [](const auto& param) {
      std::string n = param.param.name;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
          '_');
      return n;
    });

// An edit of the list's first entry, which the column-header test reads,
// and edits that do not fit the rows, need a full check.
TEST(RowCheckUpdate, editsItCannotFollowAskForAFullCheck) {
  const Rows rows{{"word", "definition"}, {"one", "1"}, {"two", "2"}};
  // The first three touch row 0. The fourth claims rows 2 to 6 of a list of three. In the last,
  // the removal leaves rows 0 and 1, so the change of row 2 that follows points past the end:
  // edits are numbered in turn, each after the one before.
  const std::vector<qv::RowEdit> cases[] = {
      {{Kind::Changed, 0, 1}},
      {{Kind::Inserted, 0, 1}},
      {{Kind::Removed, 0, 2}},
      {{Kind::Changed, 2, 5}},
      {{Kind::Removed, 1, 1}, {Kind::Changed, 2, 1}},
  };
  for (const auto& edits : cases) {
    SCOPED_TRACE(edits.size());
    qv::RowTable table(rows);
    // Made anew for each case, because an edit it cannot follow leaves it not ready.
    qv::KeptRowCheck kept;
    const qv::MemoryList list{qv::ListForm::Csv, options("English"), &table};
    ASSERT_EQ(kept.full(list).failure, "");
    ASSERT_TRUE(kept.ready());
    kept.note(edits);
    EXPECT_FALSE(kept.ready());
    EXPECT_FALSE(kept.update(list).has_value());
  }
}

// The rows at hand must hold every changed row.
TEST(RowCheckUpdate, aChangedRowMissingFromTheRowsAtHandAsksForAFullCheck) {
  qv::RowTable table(Rows{{"word", "definition"}, {"one", "1"}, {"two", "2"}});
  qv::KeptRowCheck kept;
  ASSERT_EQ(kept.full({qv::ListForm::Csv, options("English"), &table}).failure, "");
  kept.note({{Kind::Changed, 1, 2}});
  // Rows 1 and 2 are noted as changed, but only row 2 is handed over, with 3 as the length of the
  // whole list. Without the text of row 1 the update has to give nothing rather than a check built
  // on the old row.
  const qv::RowTable one(Rows{{"two", "2"}});
  EXPECT_FALSE(kept.update({qv::ListForm::Csv, options("English"), &one}, {2}, 3).has_value());
}

}  // namespace
