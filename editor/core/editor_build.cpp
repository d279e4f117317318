// Building the database from the window: Save as PDB, the temporary files,
// the build settings and the progress steps on the bar and the info line.
#include <unistd.h>  // close

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/files.h"
#include "change_report.h"
#include "editor_texts.h"
#include "engine/build_state.h"
#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine_link.h"
#include "glosswork_dlg.h"
#include "input/header_line.h"
#include "input/list_rows.h"
#include "pipeline/memory_build.h"
#include "pipeline/pipeline.h"
#include "prompts.h"
#include "qv_file_dialog.h"
#include "word_grid.h"
#include "word_list_model.h"

namespace glosswork {

namespace {

// The temporary word list begins with the settings header line: its line
// n + 1 is the n-th row written.
int gridRowOfLine(const std::vector<int>& lineRows, uint32_t line, uint32_t firstRowLine) {
  return line >= firstRowLine && line - firstRowLine < lineRows.size()
             ? lineRows[line - firstRowLine]
             : 0;
}

}  // namespace

void CGlossworkDlg::saveAsPdb() {
  if (!commitOptions()) {
    clearProgress();
    return;
  }
  CQVFileDialog dialog(m_prompts,
                       {QStringLiteral("Save as PDB"),
                        {kPdbFilter},
                        QStringLiteral("pdb"),
                        offeredName(m_options.id)},
                       [this] { return m_idEdit->text(); });
  const QString path = dialog.exec();
  if (path.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  buildFromEditor(path);
  QApplication::restoreOverrideCursor();
}

void CGlossworkDlg::onBuildProgress(int step) {
  endWait();
  m_lastStep = step;
  if (step > kProgressSteps) {
    showBuildFailed();
  } else if (!m_buildFailed) {
    // The database is written after the last step: "Complete" waits for the
    // build's end, so that no error box stands over it.
    const char* text = step < kProgressSteps ? qv::progressText(step) : nullptr;
    if (text) m_options.info = QString::fromUtf8(text);
    m_progress->setValue(std::clamp(step, 0, kProgressSteps));
  }
  showOptions();
  // The build holds the window's thread: paint now, not at the next turn of
  // the event loop (the bar's setValue paints at once by itself).
  m_infoLabel->repaint();
  emit buildProgressed(step);
}

void CGlossworkDlg::clearProgress() {
  resetProgress();
  m_infoLabel->clear();
  m_progress->repaint();
  m_infoLabel->repaint();
}

void CGlossworkDlg::showBuildFailed() {
  m_buildFailed = true;
  // An empty bar: a failure never looks like the full bar of a success.
  m_options.info = QString::fromUtf8(qv::progressText(qv::Progress::Error));
  m_progress->setValue(0);
  m_infoLabel->setText(m_options.info);
  m_progress->repaint();
  m_infoLabel->repaint();
}

void CGlossworkDlg::finishBuild(bool complete) {
  if (complete) {
    m_options.info = QString::fromUtf8(qv::progressText(kProgressSteps));
    m_progress->setValue(kProgressSteps);
  } else {
    showBuildFailed();
  }
  showOptions();
  m_progress->repaint();
  m_infoLabel->repaint();
}

bool CGlossworkDlg::waitForWorkFolder(const QString& folder) {
  if (!m_waiting) {
    m_waiting = true;
    m_infoLabel->setText(QStringLiteral("Waiting for another build..."));
    m_infoLabel->repaint();
  }
  return m_prompts.keepWaiting(
      QStringLiteral("Another build is using the working folder %1.\nThis build starts when it "
                     "has finished.")
          .arg(QDir::toNativeSeparators(folder)));
}

void CGlossworkDlg::endWait() {
  if (!m_waiting) return;
  m_waiting = false;
  m_prompts.waitEnded();
}

bool CGlossworkDlg::buildFromEditor(const QString& path) {
  // The engine's state and its working folder are one build's: a second
  // build from inside the first (a click while it waits) would wait for
  // itself.
  if (m_building) {
    m_prompts.message(BoxIcon::Warning, kCaption,
                      QStringLiteral("A build is running. Start the next one when it has "
                                     "finished."));
    return false;
  }
  // Nothing of an earlier build stays on the bar, even when this one stops
  // before it starts.
  clearProgress();
  if (!commitOptions()) return false;
  // The bar and the line that says Complete or Error are in the options
  // panel: a build started from the menu with the panel hidden, or behind
  // another panel's tab, shows it.
  if (m_optionsPanel) {
    m_optionsPanel->show();
    m_optionsPanel->raise();
  }
  m_building = true;
  m_buildFailed = false;
  std::vector<std::string> temporaries;
  bool complete = false;
  try {
    complete = runBuild(path, temporaries);
  } catch (const std::bad_alloc&) {
    tellBuildOutOfMemory(path, temporaries);
  }
  endWait();
  m_building = false;
  return complete;
}

// The build's temporary files in the working folder: the list and the
// files the header line's two texts go to.
struct CGlossworkDlg::BuildFiles {
  std::string list;
  std::string about;
  std::string abbreviations;
};

void CGlossworkDlg::tellBuildOutOfMemory(const QString& path,
                                         std::vector<std::string>& temporaries) {
  // The grid and every option stay as they were; only the build is lost.
  endWait();
  for (std::string& name : temporaries) qv::removeWorkingFile(name);
  showBuildFailed();
  m_prompts.message(BoxIcon::Error, kCaption,
                    QStringLiteral("There is not enough memory to build the database %1.\n"
                                   "The word list is kept: save it, close other programs and "
                                   "build again.")
                        .arg(QDir::toNativeSeparators(path)));
}

bool CGlossworkDlg::runBuild(const QString& path, std::vector<std::string>& temporaries) {
  m_lastStep = 0;
  m_infoLabel->setToolTip(QString());
  // Nothing of an earlier build or conversion carries over; without a
  // working folder (the engine has said why) there is no build.
  const EngineRun run(m_engine, Notices::Drop);
  const std::string folder = qv::g_settings.workFolder;
  if (!run.ready() || folder.empty()) {
    finishBuild(false);
    return false;
  }

  // The list in the document's own form, as it would be saved: a TAB
  // document builds as qvmakerc --source_format=tab builds its saved list.
  const bool tab = documentForm() == ListForm::Tab;
  const uint32_t firstRowLine = tab ? 1 : 2;
  qv::EditorOptions header;
  if (!prepareWordList(header, documentForm())) {
    clearProgress();
    return false;
  }
  if (const std::optional<bool> built = runMemoryBuild(path, header)) return *built;
  // Debug mode: through the list's file, whose steps write their files.
  std::string list;
  std::vector<int> lineRows;
  if (!composeAsked(list, &lineRows, documentForm())) {
    clearProgress();
    return false;
  }

  auto removeTemporaries = [&] {
    for (std::string& name : temporaries) qv::removeWorkingFile(name);
  };
  BuildFiles files;
  if (!writeBuildFiles(folder, list, temporaries, files) || !setBuildPaths(path, files) ||
      !applyBuildOptions(tab)) {
    removeTemporaries();
    finishBuild(false);
    return false;
  }
  const bool built = runBuildSteps(tab, lineRows, firstRowLine);
  removeTemporaries();
  dropEmptyRows();
  const bool complete = built && m_engine.takeErrorCount() == 0 && m_lastStep == kProgressSteps;
  finishBuild(complete);
  if (complete) tellBuildChanges(path, lineRows, firstRowLine);
  return complete;
}

namespace {

// The grid's rows as the engine reads them, in place.
class GridRows final : public qv::RowSource {
 public:
  explicit GridRows(const WordListModel& words) : words_(words) {}
  size_t rowCount() const override { return static_cast<size_t>(words_.rowCount()); }
  std::string_view headword(size_t row) const override {
    return words_.bytes(static_cast<int>(row), WordListModel::kWordColumn);
  }
  std::string_view definition(size_t row) const override {
    return words_.bytes(static_cast<int>(row), WordListModel::kDefinitionColumn);
  }
  std::string_view tabListInPlace() const override { return words_.tabListInPlace(); }

 private:
  const WordListModel& words_;
};

}  // namespace

std::optional<bool> CGlossworkDlg::runMemoryBuild(const QString& path,
                                                  const qv::EditorOptions& header) {
  const bool tab = documentForm() == ListForm::Tab;
  const GridRows rows(m_grid->words());
  const qv::MemoryList list{tab ? qv::ListForm::Tab : qv::ListForm::Csv, header, &rows};
  if (!qv::listBuildsInMemory(list)) return std::nullopt;
  // The build writes its dumps in the working folder: one that takes no
  // file stops it before it starts, as the list's file did.
  {
    const std::string folder = qv::g_settings.workFolder;
    std::string probe;
    const int fd = qv::createTempFile(folder.c_str(), "pdb", &probe);
    if (fd < 0) {
      m_prompts.message(BoxIcon::Error, kErrorCaption,
                        QStringLiteral("could not create a temporary file in %1")
                            .arg(QFile::decodeName(folder.c_str())));
      finishBuild(false);
      return false;
    }
    ::close(fd);
    qv::removeWorkingFile(probe);
  }
  // The reports name the list by the document's name.
  const QByteArray output = QFile::encodeName(path);
  const QByteArray name =
      QFile::encodeName(documentName() + (tab ? QStringLiteral(".tab") : QStringLiteral(".csv")));
  if (!qv::setText(qv::g_settings.outputPath, output.constData()) ||
      !qv::setText(qv::g_settings.inputPath, name.constData())) {
    m_prompts.message(BoxIcon::Error, kErrorCaption,
                      QStringLiteral("The file name is too long: %1").arg(path));
    finishBuild(false);
    return false;
  }
  const std::vector<int> lineRows = listLineRows();
  const uint32_t firstRowLine = tab ? 1 : 2;
  m_engine.setErrorLineName([&lineRows, firstRowLine](uint32_t line) {
    const int row = gridRowOfLine(lineRows, line, firstRowLine);
    return row > 0 ? QStringLiteral("At row %1 of the grid.").arg(row) : QString();
  });
  const bool built = qv::runMemoryPipeline(list);
  m_engine.setErrorLineName(nullptr);
  dropEmptyRows();
  const bool complete = built && m_engine.takeErrorCount() == 0 && m_lastStep == kProgressSteps;
  finishBuild(complete);
  if (complete) tellBuildChanges(path, lineRows, firstRowLine);
  return complete;
}

bool CGlossworkDlg::writeBuildFiles(const std::string& folder, const std::string& list,
                                    std::vector<std::string>& temporaries, BuildFiles& files) {
  auto makeTemporary = [&](const char* prefix, const std::string& bytes) {
    std::string name;
    std::FILE* out = qv::createTempStream(folder.c_str(), prefix, &name);
    if (!out) {
      m_prompts.message(BoxIcon::Error, kErrorCaption,
                        QStringLiteral("could not create a temporary file in %1")
                            .arg(QFile::decodeName(folder.c_str())));
      return std::string();
    }
    temporaries.push_back(name);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
      m_prompts.message(
          BoxIcon::Error, kErrorCaption,
          QStringLiteral("could not write %1 file: %2")
              .arg(QFile::decodeName(name.c_str()), QString::fromLocal8Bit(std::strerror(errno))));
      return std::string();
    }
    return name;
  };
  // The build takes the list the editor would save, settings header line
  // and all, and reads that line as the compiler does: the database is the
  // one qvmakerc builds from the saved list (an empty description or
  // abbreviations text included, which the line carries as a record of its
  // zero byte alone).
  files.list = makeTemporary("pdb", list);
  if (!files.list.empty()) files.about = makeTemporary("about", {});
  if (!files.about.empty()) files.abbreviations = makeTemporary("abbr", {});
  return !files.abbreviations.empty();
}

bool CGlossworkDlg::setBuildPaths(const QString& path, const BuildFiles& files) {
  qv::BuildSettings& settings = qv::g_settings;
  const QByteArray output = QFile::encodeName(path);
  const std::string language = englishLanguageName();
  if (!qv::setText(settings.inputPath, files.list.c_str()) ||
      !qv::setText(settings.outputPath, output.constData()) ||
      !qv::setText(settings.aboutPath, files.about.c_str()) ||
      !qv::setText(settings.abbrPath, files.abbreviations.c_str()) ||
      !qv::setText(settings.sourceLanguage, language.c_str())) {
    m_prompts.message(BoxIcon::Error, kErrorCaption,
                      QStringLiteral("The file name is too long: %1").arg(path));
    return false;
  }
  settings.languageFromHeader = 0;
  return true;
}

bool CGlossworkDlg::applyBuildOptions(bool tab) {
  qv::BuildSettings& settings = qv::g_settings;
  if (tab) {
    // No header line: the options go in as the command line would give them;
    // an empty text has no record.
    std::string identifier, about, abbreviations;
    if (!encodeOption(m_options.id, identifier) || !encodeOption(m_options.description, about) ||
        !encodeOption(m_options.abbreviations, abbreviations) ||
        !qv::setText(settings.identifier, identifier.c_str()) ||
        !qv::setText(settings.sourceFormat, ".tab"))
      return false;
    const std::string line =
        qv::headerLine({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, about, abbreviations, std::nullopt, std::nullopt});
    settings.identifierFromHeader = 0;
    settings.largeFontFromHeader = 0;
    settings.aboutFromHeader = !about.empty();
    settings.abbrFromHeader = !abbreviations.empty();
    if (!qv::applyHeaderValues(settings, line.substr(0, line.size() - 2)) ||
        m_engine.takeErrorCount() != 0)
      return false;
    if (about.empty()) settings.aboutPath[0] = '\0';
    if (abbreviations.empty()) settings.abbrPath[0] = '\0';
  } else if (!qv::applyHeaderValues(settings) || m_engine.takeErrorCount() != 0) {
    return false;
  }
  settings.unicode = m_options.unicode != 0;
  settings.largeFont = m_options.largeFont != 0;
  settings.debug = m_options.debugMode != 0;
  // A CSV list's header line says so too; a TAB list has none.
  settings.compression = m_options.smallest != 0 ? 1 : 0;
  return true;
}

bool CGlossworkDlg::runBuildSteps(bool tab, const std::vector<int>& lineRows,
                                  uint32_t firstRowLine) {
  m_engine.setErrorLineName([&lineRows, firstRowLine](uint32_t line) {
    const int row = gridRowOfLine(lineRows, line, firstRowLine);
    return row > 0 ? QStringLiteral("At row %1 of the grid.").arg(row) : QString();
  });
  // The compiler's pipeline of the list's form: the one list of build steps.
  const bool built = tab ? qv::runTabPipeline() : qv::runCsvPipeline();
  m_engine.setErrorLineName(nullptr);
  return built;
}

void CGlossworkDlg::tellBuildChanges(const QString& path, const std::vector<int>& lineRows,
                                     uint32_t firstRowLine) {
  const QString summary =
      QStringLiteral("%1 entries written from %2 rows; %3; database %4")
          .arg(qv::g_build.entryCount_)
          .arg(lineRows.size())
          .arg(QString::fromStdString(qv::changeCounts()), QDir::toNativeSeparators(path));
  m_infoLabel->setToolTip(summary);
  const ChangeReport changes = describeChanges([&lineRows, firstRowLine](uint32_t line) {
    return gridRowOfLine(lineRows, line, firstRowLine);
  });
  // A build that changed nothing asks for no attention.
  if (changes.empty()) return;
  m_prompts.reportRows(BoxIcon::Warning, kCaption,
                       QStringLiteral("The database was built with these changes to the word list:"
                                      "\n\n%1\n\n%2.")
                           .arg(bulletList(changes.lines), summary),
                       changes.fullLines.join(u'\n'), rowChooser());
}

}  // namespace glosswork
