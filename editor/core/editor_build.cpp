// Building the database from the window: Save as PDB, the temporary files,
// the build settings and the progress steps on the bar and the info line.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>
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
#include "pipeline/pipeline.h"
#include "prompts.h"
#include "qv_file_dialog.h"

namespace glosswork {

namespace {

// The temporary word list begins with the settings header line: its line
// n + 1 is the n-th row written.
int gridRowOfLine(const std::vector<int>& lineRows, uint32_t line) {
  return line >= 2 && line - 2 < lineRows.size() ? lineRows[line - 2] : 0;
}

}  // namespace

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
  m_infoLabel->setToolTip(QString());
  // Nothing of an earlier build or conversion carries over; without a
  // working folder (the engine has said why) there is no build.
  const bool engineReady = restartEngine(Notices::Drop);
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
  std::vector<int> lineRows;
  if (!composeWordList(list, &lineRows) || !encodeOption(m_options.id, identifier) ||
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
      m_prompts.message(BoxIcon::Error, kErrorCaption,
                        QStringLiteral("could not create a temporary file in %1")
                            .arg(QFile::decodeName(folder.c_str())));
      return std::string();
    }
    temporaries.push_back(name);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (zero) written = std::fputc('\0', out) != EOF && written;
    if (std::fclose(out) != 0 || !written) {
      m_prompts.message(
          BoxIcon::Error, kErrorCaption,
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
    m_prompts.message(BoxIcon::Error, kErrorCaption,
                      QStringLiteral("The file name or the ID is too long: %1").arg(path));
    removeTemporaries();
    finishBuild(false);
    return false;
  }
  settings.unicode = m_options.unicode != 0;
  settings.largeFont = m_options.largeFont != 0;
  settings.debug = m_options.debugMode != 0;
  setErrorLineName([&lineRows](uint32_t line) {
    const int row = gridRowOfLine(lineRows, line);
    return row > 0 ? QStringLiteral("At row %1 of the grid.").arg(row) : QString();
  });

  const bool built = qv::runCsvPipeline();
  setErrorLineName(nullptr);

  removeTemporaries();
  dropEmptyRows();
  const bool complete = built && takeEngineErrorCount() == 0 && m_lastStep == kProgressSteps;
  finishBuild(complete);
  if (complete) tellBuildChanges(path, lineRows);
  return complete;
}

void CGlossworkDlg::tellBuildChanges(const QString& path, const std::vector<int>& lineRows) {
  const QString summary =
      QStringLiteral("%1 entries written from %2 rows; %3; database %4")
          .arg(qv::g_build.entryCount_)
          .arg(lineRows.size())
          .arg(QString::fromStdString(qv::changeCounts()), QDir::toNativeSeparators(path));
  m_infoLabel->setToolTip(summary);
  const ChangeReport changes =
      describeChanges([&lineRows](uint32_t line) { return gridRowOfLine(lineRows, line); });
  // A build that changed nothing asks for no attention.
  if (changes.empty()) return;
  m_prompts.report(BoxIcon::Warning, kCaption,
                   QStringLiteral("The database was built with these changes to the word list:"
                                  "\n\n%1\n\n%2.")
                       .arg(bulletList(changes.lines), summary),
                   changes.fullLines.join(u'\n'));
}

}  // namespace glosswork
