// The word list of the grid: one row per entry, headword and definition, each
// held as the bytes of the word list in the dictionary's encoding. The view
// sees them decoded in the model's code page; changing the code page only
// re-decodes, it never changes a byte.
//
// The bytes live in a few large blocks (an opened file's bytes as they were
// read, then the bytes of edits appended to blocks of their own); a row is
// two spans of them. Nothing is held per cell: a list of 100,000 rows costs
// its bytes and 24 bytes a row. compact() writes the rows' bytes anew once
// edits have left more old bytes than the rows hold.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/locale_services.h"

namespace glosswork {

class WordListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kWordColumn = 0, kDefinitionColumn = 1, kColumnCount = 2 };

  struct Entry {
    std::string word;
    std::string definition;
  };

  explicit WordListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // An edit by the author: line breaks replaced (lineBreaksReplaced), the
  // text is encoded in the code page. Text the
  // code page cannot hold is refused (false). Text equal to what the cell
  // shows keeps the cell's bytes, so bytes that do not decode survive an edit
  // that changes nothing. Emits edited() when the bytes change.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

  // Grows or shrinks to rows entries; new entries are empty. Memory is
  // reserved before the view hears of new rows, so std::bad_alloc leaves the
  // model as it was.
  void resize(int rows);
  // Removes every row whose two cells are empty, in one pass (one model
  // reset); returns how many.
  int removeEmptyRows();
  // Empties every cell, keeping the rows.
  void clearCells();
  // The rows, in place of every row before, moved from rows (one model
  // reset). std::bad_alloc leaves the model as it was.
  void setRows(std::vector<std::pair<std::string, std::string>>& rows);
  // A row as offsets into the bytes given to adoptRows.
  struct RowSpan {
    size_t word = 0;
    size_t wordLength = 0;
    size_t definition = 0;
    size_t definitionLength = 0;
  };
  // The rows of text, in place of every row before (one model reset): text
  // is kept as it is, each row names its two cells' bytes in it, so an
  // opened file's bytes are held once. std::bad_alloc leaves the model as
  // it was.
  void adoptRows(std::string text, const std::vector<RowSpan>& rows);

  // The rows as the TAB form saves them (headword TAB definition CR LF each,
  // every row with a headword), when they stand so, in order, in one block
  // of their own that ends with them: a build can read them there rather
  // than from a copy. Empty when they do not.
  std::string_view tabListInPlace() const;

  // Writes the rows' bytes anew into one block when the blocks hold more
  // than twice the rows' bytes (edits, undone and redone, append): called
  // where no one holds a view of a cell (between steps).
  void compact();
  // The bytes the blocks hold, and the bytes the rows name.
  size_t heldBytes() const { return m_heldBytes; }
  size_t liveBytes() const { return m_liveBytes; }

  // Entries in and out whole, as the undo steps move them. rows is ascending
  // and names each row as it stands after the insertion (insertEntries) or
  // before the removal (takeEntries); a single run tells the view of its
  // rows, scattered runs reset the model in one pass.
  void insertEntries(const std::vector<int>& rows, std::vector<Entry> entries);
  std::vector<Entry> takeEntries(const std::vector<int>& rows);

  // An edit by the author goes to handler (the document's undo step) in
  // place of the cell; empty: into the cell.
  using EditHandler = std::function<void(int row, int column, std::string bytes)>;
  void setEditHandler(EditHandler handler) { m_editHandler = std::move(handler); }

  // A view of the cell's bytes, valid until the model next changes.
  std::string_view bytes(int row, int column) const;
  // A change by the program (loading, clearing): no edited() signal.
  void setBytes(int row, int column, std::string bytes);
  // setBytes that hands back the cell's bytes before, moved, not copied.
  std::string exchangeBytes(int row, int column, std::string bytes);

  // "UTF-8", "windows-1251", ...; a code page that is not known shows and
  // takes UTF-8.
  const std::string& codePage() const { return m_text.codePage(); }
  void setCodePage(const std::string& codePage);

  QString decode(std::string_view bytes) const;
  // The code page shows every byte: the text shown encodes back to them.
  bool showsExactly(std::string_view bytes) const;
  // The bytes of text in the code page; false when a character is missing
  // from it, with its index in failedAt.
  bool encode(const QString& text, std::string& bytes, qsizetype* failedAt = nullptr) const;

  void setHeaderLabels(const QString& word, const QString& definition);

  // Marks on cells (the problems panel's): a background colour and a tooltip
  // for each marked cell, asked for when a cell is shown, so that no cell
  // holds a mark of its own. The marks replace the earlier ones; null: none.
  class CellMarks {
   public:
    virtual ~CellMarks() = default;
    // Whether the cell is marked, and with what (either may be null).
    virtual bool mark(int row, int column, QColor* colour, QString* tooltip) const = 0;
  };
  void setCellMarks(std::shared_ptr<const CellMarks> marks);
  const CellMarks* cellMarks() const { return m_marks.get(); }

 signals:
  void edited();
  // An edit's line breaks were replaced (a definition's by the line-break
  // escape, a headword's by spaces).
  void lineBreaksReplaced(int column);
  // An edit of a cell whose bytes the code page cannot show was refused;
  // row is the grid's row.
  void undecodableEditRefused(int row);

 private:
  // A row's two cells: spans of the blocks' bytes (no pointer when empty).
  struct Cells {
    const char* word = nullptr;
    const char* definition = nullptr;
    uint32_t wordLength = 0;
    uint32_t definitionLength = 0;
  };
  // The bytes into the blocks; returns where they are now.
  const char* store(std::string_view bytes);
  void assign(Cells& cells, int column, std::string_view bytes);
  Cells cellsOf(const Entry& entry);
  Entry entryOf(const Cells& cells) const;
  void replaceBlocks(std::deque<std::string> blocks, std::vector<Cells> rows, size_t held);
  size_t bytesOf(const Cells& cells) const {
    return size_t{cells.wordLength} + cells.definitionLength;
  }

  std::vector<Cells> m_entries;
  // Blocks never move their bytes: a deque keeps each string in place and
  // a block is never grown past the room it was made with.
  std::deque<std::string> m_blocks;
  std::string* m_tail = nullptr;  // the block edits append to, if any
  size_t m_heldBytes = 0;
  size_t m_liveBytes = 0;
  EditHandler m_editHandler;
  qv::CodePageText m_text;
  QString m_headers[kColumnCount];
  std::shared_ptr<const CellMarks> m_marks;
};

}  // namespace glosswork
