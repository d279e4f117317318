/*
 * Shows one entry handed in by the caller and, below it, a prefix search over a built database.
 * Typing runs relist, which gets headwords and entry numbers from listFor and selects the first
 * row; that selection runs showListed, which reads and decodes the entry. m_listed holds entry
 * numbers of the current m_database, one for each list row, so a new database means listing again.
 * The panel builds nothing itself: it emits rebuildRequested and is told the state through
 * setOutOfDate.
 */
#include "preview_panel.h"

#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "base/text_encoding.h"
#include "reader/database_browse.h"

namespace glosswork {

// The bytes move into a shared, constant buffer before parsing, so the reader and other holders
// can use them without a copy. The result reports only what the reader found, not whether the
// language could be selected.
bool PreviewDatabase::take(std::vector<uint8_t> built, const std::string& languageName,
                           bool unicode, const std::string& textCodePage) {
  bytes = std::make_shared<const std::vector<uint8_t>>(std::move(built));
  reader.parse(bytes, qv::DatabaseReader::Mode::Lookup);
  // Reset first, so that an empty name doesn't leave the language of an earlier call in place.
  language.reset();
  if (!languageName.empty())
    (void)language.select(languageName.c_str(),
                          unicode ? qv::Language::Text::Utf8 : qv::Language::Text::CodePage);
  codePage = textCodePage;
  return reader.sound();
}

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);

  auto* entryBox = new QGroupBox(QStringLiteral("Current row on the handheld"), this);
  auto* entryLayout = new QVBoxLayout(entryBox);
  m_headword = new QLabel(entryBox);
  QFont bold = m_headword->font();
  bold.setBold(true);
  m_headword->setFont(bold);
  m_headword->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_definition = new QPlainTextEdit(entryBox);
  m_definition->setReadOnly(true);
  m_definition->setObjectName(QStringLiteral("previewDefinition"));
  m_parts = new QLabel(entryBox);
  m_parts->setWordWrap(true);
  m_abbreviations = new QLabel(entryBox);
  m_abbreviations->setWordWrap(true);
  entryLayout->addWidget(m_headword);
  entryLayout->addWidget(m_definition, 1);
  entryLayout->addWidget(m_parts);
  entryLayout->addWidget(m_abbreviations);
  layout->addWidget(entryBox, 1);

  auto* lookupBox = new QGroupBox(QStringLiteral("Look up"), this);
  auto* lookupLayout = new QVBoxLayout(lookupBox);
  auto* stateRow = new QHBoxLayout;
  m_state = new QLabel(lookupBox);
  m_rebuild = new QPushButton(QStringLiteral("Rebuild"), lookupBox);
  stateRow->addWidget(m_state, 1);
  stateRow->addWidget(m_rebuild);
  lookupLayout->addLayout(stateRow);
  m_lookup = new QLineEdit(lookupBox);
  m_lookup->setObjectName(QStringLiteral("previewLookup"));
  m_lookup->setPlaceholderText(QStringLiteral("Type the start of a headword"));
  m_headwords = new QListWidget(lookupBox);
  m_headwords->setObjectName(QStringLiteral("previewHeadwords"));
  m_lookupEntry = new QPlainTextEdit(lookupBox);
  m_lookupEntry->setReadOnly(true);
  lookupLayout->addWidget(m_lookup);
  lookupLayout->addWidget(m_headwords, 2);
  lookupLayout->addWidget(m_lookupEntry, 1);
  layout->addWidget(lookupBox, 2);

  connect(m_rebuild, &QPushButton::clicked, this, &PreviewPanel::rebuildRequested);
  connect(m_lookup, &QLineEdit::textChanged, this, &PreviewPanel::relist);
  connect(m_headwords, &QListWidget::currentRowChanged, this, &PreviewPanel::showListed);
  // Needs m_state and m_rebuild to exist. With no database yet, this leaves Rebuild enabled for
  // the first build.
  setOutOfDate(true, false);
}

// Drops only the one space right before a line feed: "one \ntwo" becomes "one\ntwo", and a line
// feed without a space stays as it is.
QString PreviewPanel::shownStored(const QString& stored) {
  QString shown = stored;
  shown.replace(QStringLiteral(" \n"), QStringLiteral("\n"));
  return shown;
}

// Replaces two characters, a backslash and an n, with one line feed.
QString PreviewPanel::shownRow(const QString& definition) {
  QString shown = definition;
  shown.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return shown;
}

void PreviewPanel::showEntry(const PreviewEntry& entry) {
  m_headword->setText(entry.headword);
  m_definition->setPlainText(entry.definition);
  // The count is filled in before the names, so a "%1" inside a headword is not taken for a
  // placeholder. Two parts a and b give "Cut into 2 entries: a, b".
  m_parts->setText(entry.parts.isEmpty() ? QString()
                                         : QStringLiteral("Cut into %1 entries: %2")
                                               .arg(entry.parts.size())
                                               .arg(entry.parts.join(QStringLiteral(", "))));
  m_parts->setVisible(!entry.parts.isEmpty());
  m_abbreviations->setText(entry.abbreviations.isEmpty()
                               ? QString()
                               : QStringLiteral("Abbreviations: ") + entry.abbreviations);
  m_abbreviations->setVisible(!entry.abbreviations.isEmpty());
}

void PreviewPanel::setDatabase(std::shared_ptr<PreviewDatabase> database) {
  m_database = std::move(database);
  relist();
}

// Building takes precedence over out of date in the text and keeps the button disabled. The build
// time comes from m_database, so a new database must be set before this call.
void PreviewPanel::setOutOfDate(bool outOfDate, bool building) {
  m_outOfDate = outOfDate;
  m_state->setText(
      building    ? QStringLiteral("Building the preview...")
      : outOfDate ? QStringLiteral("Out of date: the list changed")
      : m_database
          ? QStringLiteral("Up to date (built in %1 s)").arg(m_database->buildSeconds, 0, 'f', 2)
          : QString());
  m_rebuild->setEnabled(outOfDate && !building);
}

QString PreviewPanel::decode(const std::string& bytes) const {
  std::string utf8;
  if (m_database && qv::convertText(bytes, m_database->codePage.c_str(), "UTF-8", utf8))
    return QString::fromStdString(utf8);
  // Without a database, or when conversion fails, each byte becomes one Latin-1 character, so some
  // text is still shown.
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QStringList PreviewPanel::listFor(const QString& prefix, std::vector<uint32_t>* entries) const {
  QStringList shown;
  if (!m_database || prefix.isEmpty()) return shown;
  std::string typed;
  // The search compares in the database's own encoding; a prefix that can't be converted to it
  // lists nothing.
  if (!qv::convertText(prefix.toStdString(), "UTF-8", m_database->codePage.c_str(), typed))
    return shown;
  const qv::HeadwordList list =
      qv::listHeadwords(m_database->reader, typed, m_database->language, kListed);
  for (const qv::ListedHeadword& h : list.headwords) {
    shown << decode(h.headword);
    // Appended in step with shown, so both share one index. The vector isn't cleared here; relist
    // does that first.
    if (entries) entries->push_back(h.entry);
  }
  return shown;
}

// m_listed is refilled before the widget changes, because clearing and selecting emit
// currentRowChanged, and showListed then indexes it.
void PreviewPanel::relist() {
  m_listed.clear();
  const QStringList shown = listFor(m_lookup->text(), &m_listed);
  m_headwords->clear();
  m_headwords->addItems(shown);
  m_lookupEntry->clear();
  if (!shown.isEmpty()) m_headwords->setCurrentRow(0);
}

void PreviewPanel::showListed(int index) {
  // The row is -1 when the list has no current item, as after it is cleared.
  if (!m_database || index < 0 || static_cast<size_t>(index) >= m_listed.size()) return;
  qv::DbEntry entry;
  std::string error;
  if (!qv::readEntry(m_database->reader, m_listed[static_cast<size_t>(index)], entry, &error)) {
    m_lookupEntry->setPlainText(QString::fromStdString(error));
    return;
  }
  m_lookupEntry->setPlainText(decode(entry.headword) + QLatin1Char('\n') +
                              shownStored(decode(entry.definition)));
}

}  // namespace glosswork
