#include "qv_file_dialog.h"

#include <QFileInfo>

namespace glosswork {

bool isCsvName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
}

QString pocketPcNote(const QString& id) {
  return QStringLiteral(
             "Note, to run the dictionary on Pocket PC you have to provide\nfilename based on the "
             "dictionary's ID: %1.pdb")
      .arg(id);
}

CQVFileDialog::CQVFileDialog(Prompts& prompts, FileRequest request,
                             std::function<QString()> typedId)
    : m_prompts(prompts), m_request(std::move(request)), m_typedId(std::move(typedId)) {}

QString CQVFileDialog::exec() {
  for (;;) {
    const QString path = m_prompts.askSaveFile(m_request);
    if (path.isEmpty()) return path;
    // A word list's name has nothing to do with the handheld; a database's
    // must be the ID for the Pocket PC viewer to find it.
    const QString id = m_typedId();
    if (isCsvName(path) || QFileInfo(path).completeBaseName() == id) return path;
    if (m_prompts.askBackOrContinue(QStringLiteral("QVmaker"), pocketPcNote(id))) return path;
    m_request.name = QFileInfo(path).fileName();
  }
}

}  // namespace glosswork
