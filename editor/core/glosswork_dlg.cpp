#include "glosswork_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "about_box.h"
#include "base/files.h"
#include "base/locale_services.h"
#include "cell_delegate.h"
#include "editor_config.h"
#include "engine/pipeline.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine_link.h"
#include "input/csv_scanner.h"
#include "input/header_line.h"
#include "limited_text_edit.h"
#include "link_label.h"
#include "prompts.h"
#include "qv_file_dialog.h"
#include "url_opener.h"
#include "word_grid.h"

namespace glosswork {

namespace {

const QString kCaption = QStringLiteral("QVmaker");
const QString kCsvFilter = QStringLiteral("Comma-separated value (*.csv)");
const QString kPdbFilter = QStringLiteral("Palm database (*.pdb)");
const QString kManualFile = QStringLiteral("manual.htm");

// A line edit's limit that lets a longer text set by the program stand:
// typing cannot lengthen it, deleting can shorten it down to the limit.
void setLineLimit(QLineEdit* edit, int limit) {
  edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
}

// A CSV field: in double quotes, with its double quotes doubled, when it
// holds a double quote or a comma; otherwise as it stands.
void appendField(std::string& out, const std::string& field) {
  if (field.find_first_of("\",") == std::string::npos) {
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

// LF to CR LF, as the settings header reader expects the editor's texts.
QString withCrLf(QString text) {
  text.remove(u'\r');
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

// Cuts at a UTF-8 character boundary.
std::string limitBytes(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

CGlossworkDlg::CGlossworkDlg(Prompts& prompts, UrlOpener& opener, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts), m_opener(opener) {
  connectEngine(m_prompts, [this](int step) { onBuildProgress(step); });
  resetOptions();
  buildUi();
  initialise();
}

CGlossworkDlg::~CGlossworkDlg() { disconnectEngine(); }

int CGlossworkDlg::dluX(int units) const {
  const QFontMetrics metrics(font());
  const int average = (metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
  return units * average / 4;
}

int CGlossworkDlg::dluY(int units) const { return units * QFontMetrics(font()).height() / 8; }

void CGlossworkDlg::buildUi() {
  setWindowTitle(QStringLiteral("QV Glossaview Dictionary Maker"));
  setWindowIcon(QIcon(QStringLiteral(":/glosswork.png")));
  buildMenus();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(dluX(7), dluY(7), dluX(7), dluY(7));
  layout->setSpacing(dluY(4));

  auto* dictionary = new QGroupBox(QStringLiteral("Dictionary"), central);
  auto* dictionaryLayout = new QVBoxLayout(dictionary);
  m_grid = new WordGrid(m_prompts, dictionary);
  m_grid->setMinimumSize(dluX(200), dluY(60));
  dictionaryLayout->addWidget(m_grid);
  layout->addWidget(dictionary, 1);

  // Options, Abbreviations and Description side by side.
  auto* fields = new QHBoxLayout;
  fields->setSpacing(dluX(4));
  auto* options = new QGroupBox(QStringLiteral("Options"), central);
  // At least as wide as the dialog units give, wider when the font needs it.
  options->setMinimumWidth(dluX(160));
  options->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* optionsLayout = new QGridLayout(options);
  optionsLayout->setVerticalSpacing(dluY(2));
  m_idEdit = new QLineEdit(options);
  m_idEdit->setFixedWidth(dluX(90));
  m_titleEdit = new QLineEdit(options);
  m_titleEdit->setFixedWidth(dluX(145));
  m_unicodeBox = new QCheckBox(QStringLiteral("Unicode characters"), options);
  m_largeFontBox = new QCheckBox(QStringLiteral("Large font"), options);
  m_debugBox = new QCheckBox(QStringLiteral("Debug mode"), options);
  m_languageBox = new QComboBox(options);
  m_languageBox->setFixedWidth(dluX(92));
  m_languageBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* idLabel = new QLabel(QStringLiteral("ID (6 chars max):"), options);
  idLabel->setBuddy(m_idEdit);
  auto* titleLabel = new QLabel(QStringLiteral("Title"), options);
  titleLabel->setBuddy(m_titleEdit);
  auto* languageLabel = new QLabel(QStringLiteral("Source language"), options);
  languageLabel->setBuddy(m_languageBox);
  optionsLayout->addWidget(idLabel, 0, 0, 1, 2);
  optionsLayout->addWidget(m_idEdit, 1, 0, 1, 2, Qt::AlignLeft);
  optionsLayout->addWidget(titleLabel, 2, 0, 1, 2);
  optionsLayout->addWidget(m_titleEdit, 3, 0, 1, 2, Qt::AlignLeft);
  optionsLayout->addWidget(m_unicodeBox, 4, 0);
  optionsLayout->addWidget(m_largeFontBox, 4, 1);
  optionsLayout->addWidget(languageLabel, 5, 0);
  optionsLayout->addWidget(m_languageBox, 5, 1, Qt::AlignRight);
  optionsLayout->addWidget(m_debugBox, 6, 0, 1, 2);
  optionsLayout->setRowStretch(7, 1);
  fields->addWidget(options);

  auto textGroup = [&](const QString& title, int limit) {
    auto* group = new QGroupBox(title, central);
    auto* groupLayout = new QVBoxLayout(group);
    auto* edit = new LimitedTextEdit(limit, group);
    groupLayout->addWidget(edit);
    group->setMinimumWidth(dluX(100));
    fields->addWidget(group, 1);
    return edit;
  };
  m_abbreviationsEdit = textGroup(QStringLiteral("Abbreviations"), kAbbreviationsLimit);
  m_descriptionEdit = textGroup(QStringLiteral("Description"), kDescriptionLimit);
  auto* fieldsHolder = new QWidget(central);
  fieldsHolder->setLayout(fields);
  fields->setContentsMargins(0, 0, 0, 0);
  fieldsHolder->setFixedHeight(dluY(128));
  layout->addWidget(fieldsHolder);

  // The progress bar with its info line, and the three buttons.
  auto* bottom = new QHBoxLayout;
  auto* progressColumn = new QVBoxLayout;
  m_progress = new QProgressBar(central);
  m_progress->setFixedSize(dluX(185), dluY(8));
  m_progress->setTextVisible(false);
  m_infoLabel = new QLabel(central);
  m_infoLabel->setAlignment(Qt::AlignCenter);
  m_infoLabel->setFixedWidth(dluX(197));
  progressColumn->addWidget(m_progress);
  progressColumn->addWidget(m_infoLabel);
  bottom->addLayout(progressColumn);
  bottom->addStretch(1);
  m_saveCsvButton = new QPushButton(QStringLiteral("Save as CSV"), central);
  m_savePdbButton = new QPushButton(QStringLiteral("Save as PDB"), central);
  m_exitButton = new QPushButton(QStringLiteral("Exit"), central);
  for (QPushButton* button : {m_saveCsvButton, m_savePdbButton, m_exitButton}) {
    button->setMinimumSize(dluX(60), dluY(17));
    button->setAutoDefault(false);
    bottom->addWidget(button);
  }
  layout->addLayout(bottom);
  setCentralWidget(central);

  connect(m_saveCsvButton, &QPushButton::clicked, this, [this] { saveAsCsv(); });
  connect(m_savePdbButton, &QPushButton::clicked, this, [this] { saveAsPdb(); });
  connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);

  // What counts as a change by the author.
  connect(&m_grid->words(), &WordListModel::edited, this, &CGlossworkDlg::markChanged);
  for (QLineEdit* edit : {m_idEdit, m_titleEdit}) {
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
      setLineLimit(edit, edit == m_idEdit ? kIdLimit : kTitleLimit);
      markChanged();
    });
  }
  for (QCheckBox* box : {m_unicodeBox, m_largeFontBox, m_debugBox})
    connect(box, &QCheckBox::clicked, this, &CGlossworkDlg::markChanged);
  for (LimitedTextEdit* edit : {m_abbreviationsEdit, m_descriptionEdit}) {
    connect(edit, &LimitedTextEdit::textChanged, this, [this] {
      if (!m_showing) markChanged();
    });
  }
  connect(m_languageBox, &QComboBox::activated, this, &CGlossworkDlg::markChanged);
  // The grid follows the Unicode box and the language as they are shown.
  connect(m_unicodeBox, &QCheckBox::toggled, this, &CGlossworkDlg::updateViewCodePage);
  connect(m_languageBox, &QComboBox::currentIndexChanged, this, &CGlossworkDlg::updateViewCodePage);

  // The dialog's size in dialog units, or more when the font's texts need it.
  const QSize needed = central->minimumSizeHint();
  resize(std::max(dluX(446), needed.width()),
         std::max(dluY(322), needed.height()) + menuBar()->sizeHint().height());
}

void CGlossworkDlg::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&New"), QKeySequence::New, this, [this] { newDocument(); });
  file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { openWordList(); });
  file->addAction(QStringLiteral("Save &As..."), QKeySequence::SaveAs, this, [this] { saveAs(); });
  file->addSeparator();
  file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->addAction(QStringLiteral("&Add rows"), this, [this] { addRows(); });
  edit->addAction(QStringLiteral("&Insert row"), this, [this] { insertRow(); });
  edit->addAction(QStringLiteral("&Delete row"), this, [this] { deleteRows(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&Contents"), QKeySequence::HelpContents, this,
                  [this] { showHelpContents(); });
  help->addAction(QStringLiteral("&About"), this, [this] { showAbout(); });
}

QAction* CGlossworkDlg::action(const QString& text) const {
  for (QAction* menu : menuBar()->actions()) {
    if (!menu->menu()) continue;
    for (QAction* item : menu->menu()->actions())
      if (item->text() == text) return item;
  }
  return nullptr;
}

void CGlossworkDlg::fillLanguageList() {
  struct Language {
    QString localized;
    QString english;
  };
  std::vector<Language> languages;
  qv::enumerateLocales([&](const char* hex) {
    const uint32_t identifier = std::strtoul(hex, nullptr, 16) & 0xFFFF;
    languages.push_back({QString::fromStdString(qv::localizedLanguageName(identifier)),
                         QString::fromStdString(qv::englishLanguageName(identifier))});
  });
  // Alphabetical; locales of one name keep their order, and every entry keeps
  // its own English name, so two locales with one name cannot be confused.
  std::stable_sort(languages.begin(), languages.end(), [](const Language& a, const Language& b) {
    return QString::localeAwareCompare(a.localized, b.localized) < 0;
  });
  m_languageBox->clear();
  for (const Language& language : languages)
    m_languageBox->addItem(language.localized, language.english);
}

void CGlossworkDlg::initialise() {
  m_documentName = QStringLiteral("none");
  m_progress->setRange(0, kProgressSteps);
  m_progress->setValue(0);
  (void)qv::setDefaultSettings();
  fillLanguageList();
  m_options.sourceLanguageIndex = m_languageBox->count() > 0 ? 0 : -1;
  m_grid->words().setHeaderLabels(QStringLiteral("Word"),
                                  QStringLiteral("Description/Translation"));
  try {
    m_grid->setGridRowCount(m_rowCount);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    return;
  }
  m_grid->autoSize();
  m_grid->setRowHeight(0, m_grid->rowHeight(0) * 3 / 2);
  m_grid->setColumnWidth(0, m_grid->columnWidth(0) * 2);
  m_grid->setColumnWidth(1, m_grid->columnWidth(1) * 3);
  m_grid->setColumnWidth(2, m_grid->columnWidth(2) * 3);
  showOptions();
  m_grid->setHeaderBold(true);
  m_grid->viewport()->update();

  m_idEdit->setToolTip(QStringLiteral("Dictionary ID to display in the Glossaview popup menu"));
  m_descriptionEdit->setToolTip(QStringLiteral(
      "Dictionary description for cataloging purposes. Include here copyright information."));
  m_abbreviationsEdit->setToolTip(QStringLiteral(
      "Text to display in the \"Help | Abbreviations\" dialog window of Glossaview "));
  m_unicodeBox->setToolTip(QStringLiteral("Unicode or UTF8 characters present"));
  m_largeFontBox->setToolTip(
      QStringLiteral("Force Glossaview to display descriptions using large font on a PDA screen"));
  m_debugBox->setToolTip(QStringLiteral("This option is for debugging purposes"));
  m_titleEdit->setToolTip(QStringLiteral("Dictionary Title for cataloging purposes"));
}

void CGlossworkDlg::reportOutOfMemory() {
  m_prompts.message(BoxIcon::Error, kCaption, QStringLiteral("Out of memory."));
}

void CGlossworkDlg::markChanged() {
  if (!m_showing) m_modified = true;
}

std::string CGlossworkDlg::viewCodePage() const {
  if (m_unicodeBox->isChecked()) return "UTF-8";
  const std::string codePage =
      qv::codePageOfLanguage(m_languageBox->currentData().toString().toUtf8().constData());
  return codePage.empty() ? std::string("UTF-8") : codePage;
}

void CGlossworkDlg::updateViewCodePage() { m_grid->words().setCodePage(viewCodePage()); }

void CGlossworkDlg::resetOptions() {
  const int index = m_options.sourceLanguageIndex;
  m_options = Options{};
  m_options.sourceLanguageIndex = index;
  m_rowCount = 3;
  (void)qv::setDefaultSettings();
}

void CGlossworkDlg::validationFailed(QWidget* field, int limit) {
  m_prompts.message(BoxIcon::Warning, kCaption,
                    QStringLiteral("Please enter no more than %1 characters.").arg(limit));
  field->setFocus();
}

bool CGlossworkDlg::commitOptions() {
  m_options.debugMode = m_debugBox->isChecked() ? 1 : 0;
  m_options.largeFont = m_largeFontBox->isChecked() ? 1 : 0;
  m_options.unicode = m_unicodeBox->isChecked() ? 1 : 0;
  m_options.id = m_idEdit->text();
  if (m_options.id.size() > kIdLimit) {
    validationFailed(m_idEdit, kIdLimit);
    return false;
  }
  m_options.title = m_titleEdit->text();
  if (m_options.title.size() > kTitleLimit) {
    validationFailed(m_titleEdit, kTitleLimit);
    return false;
  }
  m_options.abbreviations = m_abbreviationsEdit->toPlainText();
  if (m_options.abbreviations.size() > kAbbreviationsLimit) {
    validationFailed(m_abbreviationsEdit, kAbbreviationsLimit);
    return false;
  }
  m_options.description = m_descriptionEdit->toPlainText();
  if (m_options.description.size() > kDescriptionLimit) {
    validationFailed(m_descriptionEdit, kDescriptionLimit);
    return false;
  }
  m_options.info = m_infoLabel->text();
  m_options.sourceLanguageIndex = m_languageBox->currentIndex();
  return true;
}

void CGlossworkDlg::showOptions() {
  m_showing = true;
  m_debugBox->setChecked(m_options.debugMode != 0);
  m_largeFontBox->setChecked(m_options.largeFont != 0);
  m_unicodeBox->setChecked(m_options.unicode != 0);
  m_idEdit->setMaxLength(std::max(kIdLimit, static_cast<int>(m_options.id.size())));
  m_idEdit->setText(m_options.id);
  m_titleEdit->setMaxLength(std::max(kTitleLimit, static_cast<int>(m_options.title.size())));
  m_titleEdit->setText(m_options.title);
  if (m_abbreviationsEdit->toPlainText() != m_options.abbreviations)
    m_abbreviationsEdit->setPlainText(m_options.abbreviations);
  if (m_descriptionEdit->toPlainText() != m_options.description)
    m_descriptionEdit->setPlainText(m_options.description);
  m_infoLabel->setText(m_options.info);
  m_languageBox->setCurrentIndex(m_options.sourceLanguageIndex);
  m_showing = false;
  updateViewCodePage();
}

bool CGlossworkDlg::applyRowCount() {
  try {
    m_grid->setGridRowCount(m_rowCount);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    m_rowCount = m_grid->gridRowCount();
    return false;
  }
  m_rowCount = m_grid->gridRowCount();
  renumberRows();
  return true;
}

bool CGlossworkDlg::clearRows() {
  try {
    m_grid->setGridRowCount(m_rowCount);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    m_rowCount = m_grid->gridRowCount();
    return false;
  }
  m_rowCount = m_grid->gridRowCount();
  m_grid->clearCells();
  renumberRows();
  return true;
}

void CGlossworkDlg::renumberRows() {
  m_rowCount = m_grid->gridRowCount();
  m_grid->fitRowNumbers();
  m_grid->viewport()->update();
}

void CGlossworkDlg::resetProgress() {
  m_progress->setValue(0);
  m_options.info.clear();
}

std::string CGlossworkDlg::englishLanguageName() const {
  if (m_options.sourceLanguageIndex < 0 || m_options.sourceLanguageIndex >= m_languageBox->count())
    return {};
  return limitBytes(
      m_languageBox->itemData(m_options.sourceLanguageIndex).toString().toUtf8().toStdString(),
      kLanguageNameLimit);
}

bool CGlossworkDlg::settleUnsavedChanges() {
  if (!m_modified) return true;
  switch (m_prompts.askSaveChanges(kCaption,
                                   QStringLiteral("The word list has changes that are not saved.\n"
                                                  "Do you want to save them?"))) {
    case SaveChoice::Save: return saveAsCsv();
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: return false;
  }
  return false;
}

void CGlossworkDlg::closeEvent(QCloseEvent* event) {
  if (settleUnsavedChanges())
    event->accept();
  else
    event->ignore();
}

void CGlossworkDlg::newDocument() {
  if (!settleUnsavedChanges()) return;
  const std::optional<int> rows = m_prompts.askNumber(
      kCaption, QStringLiteral("Amount of table rows"), m_rowCount - 1, 1, 100000);
  // A cancelled New changes nothing, the document name included.
  if (!rows) return;
  m_documentName = QStringLiteral("none");
  resetOptions();
  resetProgress();
  showOptions();
  m_rowCount = *rows + 1;
  clearRows();
  m_modified = false;
}

bool CGlossworkDlg::encodeOption(const QString& text, std::string& bytes) {
  qsizetype at = 0;
  if (m_grid->words().encode(text, bytes, &at)) return true;
  m_prompts.message(BoxIcon::Warning, kCaption,
                    missingCharacterText(text, at, m_grid->words().codePage()));
  return false;
}

bool CGlossworkDlg::confirmOverwrite(const QString& path) {
  if (!m_layoutChanged || QFileInfo(path).completeBaseName() != m_documentName) return true;
  if (!m_prompts.askYesNo(
          BoxIcon::Warning, kCaption,
          QStringLiteral("WARNING: Save CSV file with a different name to keep the original file "
                         "unchanged. ( Glosswork modifies original CSV layout even if you left it "
                         "with no modifications )")))
    return false;
  m_layoutChanged = false;
  return true;
}

bool CGlossworkDlg::saveCsvTo(const QString& path) {
  if (!confirmOverwrite(path)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = writeWordList(path);
  QApplication::restoreOverrideCursor();
  if (written) m_modified = false;
  return written;
}

bool CGlossworkDlg::saveAsCsv() {
  const QString path = m_prompts.askSaveFile(
      {QStringLiteral("Save as CSV"), {kCsvFilter}, QStringLiteral("csv"), m_documentName});
  if (path.isEmpty()) return false;
  return saveCsvTo(path);
}

void CGlossworkDlg::saveAs() {
  CQVFileDialog dialog(
      m_prompts,
      {QStringLiteral("Save As"), {kCsvFilter, kPdbFilter}, QStringLiteral("csv"), m_documentName},
      [this] { return m_idEdit->text(); });
  const QString path = dialog.exec();
  if (path.isEmpty()) return;
  if (isCsvName(path)) {
    saveCsvTo(path);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  buildFromEditor(path);
  QApplication::restoreOverrideCursor();
}

void CGlossworkDlg::saveAsPdb() {
  if (!commitOptions()) return;
  CQVFileDialog dialog(
      m_prompts, {QStringLiteral("Save as PDB"), {kPdbFilter}, QStringLiteral("pdb"), m_options.id},
      [this] { return m_idEdit->text(); });
  const QString path = dialog.exec();
  if (path.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  buildFromEditor(path);
  QApplication::restoreOverrideCursor();
}

bool CGlossworkDlg::composeWordList(std::string& text) {
  if (!commitOptions()) return false;
  qv::EditorOptions header;
  if (!encodeOption(m_options.id, header.id) || !encodeOption(m_options.title, header.title) ||
      !encodeOption(withCrLf(m_options.description), header.description) ||
      !encodeOption(withCrLf(m_options.abbreviations), header.abbreviations))
    return false;
  header.unicode = m_options.unicode;
  header.largeFont = m_options.largeFont;
  header.debugMode = m_options.debugMode;

  // Rows with a definition but no headword are no entry; they are left out
  // of the file only when the author agrees, and stay in the grid.
  const WordListModel& words = m_grid->words();
  int definitionsWithoutWord = 0;
  for (int row = 0; row < words.rowCount(); ++row)
    if (words.bytes(row, WordListModel::kWordColumn).empty() &&
        !words.bytes(row, WordListModel::kDefinitionColumn).empty())
      ++definitionsWithoutWord;
  if (definitionsWithoutWord > 0 &&
      !m_prompts.askYesNo(BoxIcon::Warning, kCaption,
                          QStringLiteral("%1 row(s) have a description but no word.\n"
                                         "Save the word list without them?")
                              .arg(definitionsWithoutWord)))
    return false;

  text = qv::formatSettingsHeader(header);
  for (int row = 0; row < words.rowCount(); ++row) {
    const std::string& word = words.bytes(row, WordListModel::kWordColumn);
    if (word.empty()) continue;
    appendField(text, word);
    const std::string& definition = words.bytes(row, WordListModel::kDefinitionColumn);
    if (!definition.empty()) {
      text += ',';
      appendField(text, definition);
    }
    text += "\r\n";
  }
  return true;
}

void CGlossworkDlg::dropEmptyRows() {
  // From the last row up, a run of empty rows in one step.
  WordListModel& words = m_grid->words();
  auto empty = [&](int row) {
    return words.bytes(row, WordListModel::kWordColumn).empty() &&
           words.bytes(row, WordListModel::kDefinitionColumn).empty();
  };
  for (int row = words.rowCount() - 1; row >= 0;) {
    if (!empty(row)) {
      --row;
      continue;
    }
    int first = row;
    while (first > 0 && empty(first - 1)) --first;
    words.removeRows(first, row - first + 1);
    row = first - 1;
  }
  renumberRows();
}

bool CGlossworkDlg::writeWordList(const QString& path) {
  std::string text;
  if (!composeWordList(text)) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    m_prompts.message(BoxIcon::Error, kCaption,
                      QStringLiteral("Could not write %1:\n%2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
  }
  dropEmptyRows();
  return true;
}

void CGlossworkDlg::addRows() {
  const std::optional<int> rows =
      m_prompts.askNumber(QStringLiteral("Add rows"), QStringLiteral("Number of rows"), 1, 0, 1000);
  if (!rows || *rows == 0) return;
  m_rowCount += *rows;
  applyRowCount();
  markChanged();
}

void CGlossworkDlg::insertRow() {
  const int row = m_grid->focusRow();
  if (row > 0) {
    const int height = m_grid->rowHeight(1);
    const int inserted = m_grid->insertGridRow(row);
    if (inserted > 0) {
      m_grid->setRowHeight(inserted, height);
      markChanged();
    }
  }
  renumberRows();
}

void CGlossworkDlg::deleteRows() {
  const std::set<int> rows = m_grid->selectedRows();
  if (rows.size() > 1 &&
      !m_prompts.askYesNo(BoxIcon::Warning, kCaption,
                          QStringLiteral("Delete the %1 selected rows?").arg(rows.size()))) {
    return;
  }
  // From the last up, so that the rows still to go keep their indices; a
  // run of neighbours goes in one step.
  for (auto it = rows.rbegin(); it != rows.rend();) {
    int first = *it;
    int count = 1;
    for (++it; it != rows.rend() && *it == first - 1; ++it) {
      first = *it;
      ++count;
    }
    m_grid->words().removeRows(first - 1, count);
  }
  if (!rows.empty()) markChanged();
  renumberRows();
}

QStringList CGlossworkDlg::manualFolders() const {
  if (!m_manualFolders.isEmpty()) return m_manualFolders;
  const QString programFolder = QCoreApplication::applicationDirPath();
  const QString docFolder = QString::fromUtf8(config::kDocFolder);
  QStringList folders{programFolder,
                      QDir(programFolder).filePath(QStringLiteral("../") + docFolder),
                      QDir(QString::fromUtf8(config::kInstallPrefix)).filePath(docFolder)};
  // As before, the current folder last: a file dialog may have changed it.
  folders << QDir::currentPath();
  return folders;
}

void CGlossworkDlg::showHelpContents() {
  for (const QString& folder : manualFolders()) {
    const QFileInfo manual(QDir(folder), kManualFile);
    if (manual.isFile() && manual.isReadable()) {
      openInBrowser(manual.absoluteFilePath());
      return;
    }
  }
  ManualMissingBox box(m_opener, m_prompts, this);
  m_prompts.runDialog(box);
}

bool CGlossworkDlg::openInBrowser(const QString& path) {
  if (m_opener.open(QUrl::fromLocalFile(path))) return true;
  m_prompts.beep();
  reportLinkError(m_prompts, kUnknownLinkFailure);
  return false;
}

void CGlossworkDlg::showAbout() {
  AboutBox box(m_opener, m_prompts, this);
  m_prompts.runDialog(box);
}

QString CGlossworkDlg::decodeOption(const std::string& bytes, const std::string& codePage) const {
  std::u16string text;
  qv::CodePageText codec;
  QString decoded = codec.open(codePage) && codec.decode(bytes, text)
                        ? QString::fromStdU16String(text)
                        : QString::fromUtf8(bytes);
  decoded.remove(u'\r');
  return decoded;
}

void CGlossworkDlg::openWordList() {
  if (!settleUnsavedChanges()) return;
  QString encoding;
  const QString path =
      m_prompts.askOpenFile({QStringLiteral("Open"), {kCsvFilter}, {}, {}}, encoding);
  if (path.isEmpty()) return;
  openWordListFile(path, encoding);
}

namespace {

bool startsWithByteOrderMark(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArray("\xEF\xBB\xBF");
}

}  // namespace

bool CGlossworkDlg::openWordListFile(const QString& path, const QString& encoding) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QByteArray nativePath = QFile::encodeName(path);

  // The settings header line, into values of their own until the list is
  // read: a failed Open keeps the options as they were. Without the marker
  // the two texts stay, which the stand-ins show.
  static const std::string kKept = "\x01";
  qv::EditorOptions header;
  header.description = kKept;
  header.abbreviations = kKept;
  qv::readSettingsHeader(nativePath.constData(), header);
  // The dictionary's encoding, and the list's.
  std::string dictionaryCodePage =
      header.unicode ? std::string("UTF-8")
                     : qv::codePageOfLanguage(m_languageBox->itemData(m_options.sourceLanguageIndex)
                                                  .toString()
                                                  .toUtf8()
                                                  .constData());
  if (dictionaryCodePage.empty()) dictionaryCodePage = "UTF-8";
  const std::string listCodePage = !encoding.isEmpty()             ? encoding.toStdString()
                                   : startsWithByteOrderMark(path) ? std::string("UTF-8")
                                                                   : dictionaryCodePage;
  Options opened = m_options;
  opened.unicode = header.unicode;
  opened.largeFont = header.largeFont;
  opened.debugMode = header.debugMode;
  opened.id = decodeOption(header.id, listCodePage);
  opened.title = decodeOption(header.title, listCodePage);
  if (header.description != kKept)
    opened.description = decodeOption(header.description, listCodePage);
  if (header.abbreviations != kKept)
    opened.abbreviations = decodeOption(header.abbreviations, listCodePage);

  bool openedOk = restartEngine();
  (void)takeEngineErrorCount();
  openedOk = openedOk && qv::setText(qv::g_settings.inputPath, nativePath.constData());
  std::string working;
  openedOk = openedOk && qv::convertCsv(working) && takeEngineErrorCount() == 0;
  if (openedOk) {
    const int entries = qv::g_conversion.lineCounter - 1;
    const bool layoutChanged = qv::g_conversion.layoutChanged != 0;
    openedOk =
        loadGrid(QFile::decodeName(working.c_str()), entries, listCodePage, dictionaryCodePage);
    if (openedOk) {
      m_layoutChanged = layoutChanged;
      m_options = opened;
      resetProgress();
      showOptions();
      m_documentName = QFileInfo(path).completeBaseName();
      // A converted list is no longer the file's bytes.
      m_modified = listCodePage != dictionaryCodePage;
    }
  }
  if (!working.empty()) qv::removeWorkingFile(working);
  QApplication::restoreOverrideCursor();
  return openedOk;
}

bool CGlossworkDlg::loadGrid(const QString& workingFile, int entries,
                             const std::string& fromCodePage, const std::string& toCodePage) {
  QFile file(workingFile);
  if (!file.open(QIODevice::ReadOnly)) {
    m_prompts.message(BoxIcon::Error, QStringLiteral("Error"),
                      QStringLiteral("could not open %1 file").arg(workingFile));
    return false;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    const QByteArray text = file.readAll();
    rows.reserve(static_cast<size_t>(std::max(entries, 0)));
    // headword TAB definition, then CR LF, LF or a lone CR.
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
      const char* tab =
          static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
      if (!tab) break;
      const char* stop = tab + 1;
      while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
      rows.emplace_back(std::string(p, tab), std::string(tab + 1, stop));
      p = stop;
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
    }
  } catch (const std::bad_alloc&) {
    m_prompts.message(BoxIcon::Error, QStringLiteral("QVMaker:"),
                      QStringLiteral("Not enough memory"));
    return false;
  }

  if (fromCodePage != toCodePage) {
    qv::CodePageText from;
    qv::CodePageText to;
    if (!from.open(fromCodePage) || !to.open(toCodePage)) {
      m_prompts.message(
          BoxIcon::Error, QStringLiteral("Error"),
          QStringLiteral("unknown encoding %1")
              .arg(QString::fromStdString(from.codePage().empty() ? fromCodePage : toCodePage)));
      return false;
    }
    QStringList refusals;
    int refused = 0;
    std::u16string text;
    std::string converted;
    for (size_t i = 0; i < rows.size(); ++i) {
      for (std::string* field : {&rows[i].first, &rows[i].second}) {
        size_t at = 0;
        from.decode(*field, text);
        if (to.encode(text, converted, &at)) {
          field->swap(converted);
          continue;
        }
        const QString shown = QString::fromStdU16String(text);
        if (++refused <= 10)
          refusals << QStringLiteral("entry %1: %2")
                          .arg(i + 1)
                          .arg(missingCharacterText(shown, static_cast<qsizetype>(at), toCodePage));
      }
    }
    if (refused > 0) {
      m_prompts.message(
          BoxIcon::Error, QStringLiteral("Error"),
          QStringLiteral("The word list cannot be converted from %1 to %2 (%3 fields):\n%4")
              .arg(QString::fromStdString(fromCodePage), QString::fromStdString(toCodePage))
              .arg(refused)
              .arg(refusals.join(u'\n')));
      return false;
    }
  }

  m_rowCount = static_cast<int>(rows.size()) + 1;
  if (!clearRows()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    m_grid->setCellBytes(row, WordGrid::kWordColumn, std::move(rows[i].first));
    m_grid->setCellBytes(row, WordGrid::kDefinitionColumn, std::move(rows[i].second));
  }
  renumberRows();
  return true;
}

void CGlossworkDlg::onBuildProgress(int step) {
  m_lastStep = step;
  const char* text = qv::progressText(step);
  m_options.info = text ? QString::fromUtf8(text) : QString();
  // A bar ignores a value past its range: step 23 is a full bar too.
  m_progress->setValue(std::clamp(step, 0, kProgressSteps));
  showOptions();
  // The build holds the window's thread: paint now, not at the next turn of
  // the event loop.
  m_progress->repaint();
  m_infoLabel->repaint();
  emit buildProgressed(step);
}

void CGlossworkDlg::finishBuild(bool complete) {
  if (!complete) {
    m_options.info = QString::fromUtf8(qv::progressText(23));
    m_progress->setValue(kProgressSteps);
  }
  showOptions();
  m_progress->repaint();
  m_infoLabel->repaint();
}

bool CGlossworkDlg::buildFromEditor(const QString& path) {
  if (!commitOptions()) return false;
  m_lastStep = 0;
  // Nothing of an earlier build or conversion carries over; without a
  // working folder (the engine has said why) there is no build.
  const bool engineReady = restartEngine();
  (void)takeEngineErrorCount();
  qv::BuildSettings& settings = qv::g_settings;
  const std::string folder = settings.workFolder;
  if (!engineReady || folder.empty()) {
    finishBuild(false);
    return false;
  }

  std::string list;
  std::string identifier;
  std::string about;
  std::string abbreviations;
  if (!composeWordList(list) || !encodeOption(m_options.id, identifier) ||
      !encodeOption(m_options.description, about) ||
      !encodeOption(m_options.abbreviations, abbreviations))
    return false;
  // The description on one line, the abbreviations with CR LF; a zero byte
  // ends each.
  about.erase(std::remove(about.begin(), about.end(), '\r'), about.end());
  std::replace(about.begin(), about.end(), '\n', ' ');
  std::string abbreviationLines;
  for (char c : abbreviations) {
    if (c == '\r') continue;
    if (c == '\n') abbreviationLines += '\r';
    abbreviationLines += c;
  }

  std::vector<std::string> temporaries;
  auto removeTemporaries = [&] {
    for (std::string& name : temporaries) qv::removeWorkingFile(name);
  };
  auto writeTemporary = [&](const char* prefix, const std::string& bytes, bool zero) {
    std::string name;
    std::FILE* out = qv::createTempStream(folder.c_str(), prefix, &name);
    if (!out) {
      m_prompts.message(BoxIcon::Error, QStringLiteral("Error"),
                        QStringLiteral("could not create a temporary file in %1")
                            .arg(QFile::decodeName(folder.c_str())));
      return std::string();
    }
    temporaries.push_back(name);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (zero) written = std::fputc('\0', out) != EOF && written;
    if (std::fclose(out) != 0 || !written) {
      m_prompts.message(
          BoxIcon::Error, QStringLiteral("Error"),
          QStringLiteral("could not write %1 file").arg(QFile::decodeName(name.c_str())));
      return std::string();
    }
    return name;
  };

  const std::string listPath = writeTemporary("pdb", list, false);
  const std::string aboutPath =
      about.empty() || listPath.empty() ? std::string() : writeTemporary("about", about, true);
  const std::string abbrPath = abbreviationLines.empty() || listPath.empty()
                                   ? std::string()
                                   : writeTemporary("abbr", abbreviationLines, true);
  if (listPath.empty() || (!about.empty() && aboutPath.empty()) ||
      (!abbreviationLines.empty() && abbrPath.empty())) {
    removeTemporaries();
    finishBuild(false);
    return false;
  }

  const QByteArray output = QFile::encodeName(path);
  const std::string language = englishLanguageName();
  // An empty text has no record: no stray file of that name takes its place.
  if (!qv::setText(settings.inputPath, listPath.c_str()) ||
      !qv::setText(settings.outputPath, output.constData()) ||
      !qv::setText(settings.identifier, identifier.c_str()) ||
      !qv::setText(settings.aboutPath, aboutPath.c_str()) ||
      !qv::setText(settings.abbrPath, abbrPath.c_str()) ||
      !qv::setText(settings.sourceLanguage, language.c_str())) {
    m_prompts.message(BoxIcon::Error, QStringLiteral("Error"),
                      QStringLiteral("The file name or the ID is too long: %1").arg(path));
    removeTemporaries();
    finishBuild(false);
    return false;
  }
  settings.unicode = m_options.unicode != 0;
  settings.largeFont = m_options.largeFont != 0;
  settings.debug = m_options.debugMode != 0;

  const bool built = qv::runCsvPipeline();

  removeTemporaries();
  dropEmptyRows();
  const bool complete = built && takeEngineErrorCount() == 0 && m_lastStep == kProgressSteps;
  finishBuild(complete);
  return complete;
}

}  // namespace glosswork
