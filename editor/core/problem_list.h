// The problems panel's lines, held compactly: a large list can have tens of
// thousands of them, so each line keeps its row, its kind and a few small
// numbers, with the engine's text and the stored headwords in one byte pool;
// the line's text and a cell's tooltip are made when they are shown. The
// same lines mark the grid's cells and give the preview the current row's
// stored headword and parts.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/memory_build.h"
#include "reader/database_lookup.h"
#include "word_list_model.h"

namespace glosswork {

class ProblemList : public WordListModel::CellMarks {
 public:
  // The marks' colours: pale enough for the text on them.
  static QColor faultColour() { return {255, 205, 210}; }
  static QColor changeColour() { return {255, 236, 179}; }

  ProblemList() = default;
  // The lines of a check of words: a line for each finding (for each row of
  // a group of equal headwords), the failure, the figures. Texts are
  // decoded in words' code page when shown.
  static ProblemList fromCheck(const qv::RowCheck& check, const WordListModel& words);

  // The last line: the headwords only a repeated prefix node reaches; none
  // when reach is null or reaches none.
  void setReach(const qv::RepeatedNodeReach* reach);

  size_t size() const { return m_items.size() + m_notes.size() + (m_reach.isEmpty() ? 0 : 1); }
  bool empty() const { return size() == 0; }
  // The line's row in the model; -1 for a line about the whole list.
  int row(size_t line) const;
  // The model's column the line is about.
  int column(size_t line) const;
  // The entry does not reach the database as it stands.
  bool fault(size_t line) const;
  // The finding's kind; LineSkipped for the lines about the whole list.
  qv::Finding kind(size_t line) const;
  QString text(size_t line) const;
  // The bytes the lines hold (their items, texts and the marks' order).
  size_t heldBytes() const {
    return m_items.capacity() * sizeof(Item) + m_pool.capacity() +
           m_cells.capacity() * sizeof(uint32_t);
  }
  // How many lines name a row: the count the status bar shows.
  int rowLines() const { return m_rowLines; }

  // What the check found for the row: its headword as stored when the build
  // shortens it (empty otherwise), and the labelled headwords of its parts.
  std::string storedHeadword(int row) const;
  QStringList parts(int row) const;

  // The grid's marks: the first line of a cell marks it (red for a fault,
  // amber for a change; red once any of its lines is a fault), the lines
  // after it add to its tooltip.
  bool mark(int row, int column, QColor* colour, QString* tooltip) const override;

 private:
  // The failure's line: not one of the engine's kinds.
  static constexpr uint8_t kFailure = 0xFF;
  enum Flags : uint8_t { kDefinitionColumn = 1, kFault = 2 };
  struct Item {
    int32_t row = -1;
    uint32_t text = 0;  // the engine's text in m_pool
    uint32_t textSize = 0;
    uint32_t stored = 0;  // the stored headwords, each after its 2-byte length
    uint32_t storedSize = 0;
    uint32_t cellBytes = 0;  // the cell's length when checked
    uint16_t detail = 0;     // a cut definition's parts
    uint8_t kind = 0;
    uint8_t flags = 0;
  };

  uint32_t pooled(const std::string& bytes);
  QString tooltip(const Item& item) const;
  std::vector<std::string> storedOf(const Item& item) const;
  // m_cells' range for a cell.
  std::pair<const uint32_t*, const uint32_t*> cell(int row, int column) const;

  const WordListModel* m_words = nullptr;
  std::vector<Item> m_items;
  std::string m_pool;
  // The items that mark a cell, by row, then column, then line.
  std::vector<uint32_t> m_cells;
  QStringList m_notes;  // the figures and a failure that names no row
  QString m_reach;
  int m_rowLines = 0;
};

}  // namespace glosswork
