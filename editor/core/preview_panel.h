// The handheld preview: the current row as the viewer will show it, and a
// lookup box that lists the headwords from where a typed prefix leads, as
// the handheld does, in a database built in memory from the document and
// read back with the reader (the same code as qvdump lookup --list).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "base/locale_services.h"
#include "reader/database_reader.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace glosswork {

// A database built in memory and a reader over its bytes.
struct PreviewDatabase {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  qv::DatabaseReader reader;  // Mode::Lookup over bytes
  qv::Language language;      // the one it was built with
  std::string codePage;       // its text's encoding
  double buildSeconds = 0;

  // Reads bytes back, their text in codePage; false when the reader finds
  // them unsound.
  bool take(std::vector<uint8_t> built, const std::string& languageName, bool unicode,
            const std::string& textCodePage);
};

// The entry at the current row, as the viewer shows it.
struct PreviewEntry {
  QString headword;       // as stored: shortened to what the viewer keeps
  QString definition;     // the line-break escapes as line breaks
  QStringList parts;      // the labelled headwords of a cut entry's parts
  QString abbreviations;  // the dictionary's abbreviations text
};

class PreviewPanel : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPanel(QWidget* parent = nullptr);

  void showEntry(const PreviewEntry& entry);
  // The database the lookup box looks in; the list is made again.
  void setDatabase(std::shared_ptr<PreviewDatabase> database);
  const std::shared_ptr<PreviewDatabase>& database() const { return m_database; }
  // The document changed since the database was built.
  void setOutOfDate(bool outOfDate, bool building);
  bool outOfDate() const { return m_outOfDate; }

  QLineEdit* lookupBox() const { return m_lookup; }
  QListWidget* headwordList() const { return m_headwords; }
  QPlainTextEdit* lookupEntry() const { return m_lookupEntry; }
  QLabel* entryHeadword() const { return m_headword; }
  QPlainTextEdit* entryDefinition() const { return m_definition; }
  QPushButton* rebuildButton() const { return m_rebuild; }

  // The headwords the viewer's list shows for the prefix (in UTF-8), in
  // the database's order: what the lookup box lists.
  static constexpr size_t kListed = 40;
  QStringList listFor(const QString& prefix, std::vector<uint32_t>* entries = nullptr) const;

  // A stored definition (a line break is a space and a LF) as shown.
  static QString shownStored(const QString& stored);
  // A row's definition (the list's "\n" escape for a line break) as shown.
  static QString shownRow(const QString& definition);

 signals:
  void rebuildRequested();

 private:
  void relist();
  void showListed(int index);
  QString decode(const std::string& bytes) const;

  QLabel* m_headword = nullptr;
  QPlainTextEdit* m_definition = nullptr;
  QLabel* m_parts = nullptr;
  QLabel* m_abbreviations = nullptr;
  QLabel* m_state = nullptr;
  QPushButton* m_rebuild = nullptr;
  QLineEdit* m_lookup = nullptr;
  QListWidget* m_headwords = nullptr;
  QPlainTextEdit* m_lookupEntry = nullptr;
  std::shared_ptr<PreviewDatabase> m_database;
  std::vector<uint32_t> m_listed;
  bool m_outOfDate = true;
};

}  // namespace glosswork
