// The Help menu: the manual and the About box.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "about_box.h"
#include "editor_config.h"
#include "glosswork_dlg.h"
#include "link_label.h"
#include "prompts.h"
#include "url_opener.h"

namespace glosswork {

namespace {

const QString kManualFile = QStringLiteral("manual.htm");

}  // namespace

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
  // No code to tell: where the manual is, so that it can be opened by hand.
  m_prompts.message(BoxIcon::Warning, QStringLiteral("QVmaker"),
                    QStringLiteral("Unable to open hyperlink:\n\nNo browser could be started "
                                   "for the manual. It is at:\n%1")
                        .arg(QDir::toNativeSeparators(path)));
  return false;
}

void CGlossworkDlg::showAbout() {
  AboutBox box(m_opener, m_prompts, this);
  m_prompts.runDialog(box);
}

}  // namespace glosswork
