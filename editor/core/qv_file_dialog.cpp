/*
 * Pairs encoding labels with codec names, tells word lists from databases by file extension, and
 * runs the save prompt until its name is settled. The loop asks for a path, lets word lists and
 * names equal to the ID through, and for other names asks whether to go back or continue. Going
 * back feeds the chosen path into the next request.
 */
#include "qv_file_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace glosswork {

const QList<EncodingChoice>& openEncodings() {
  // Built on the first call and kept, so the returned reference stays valid for the rest of the
  // run.
  static const QList<EncodingChoice> kChoices = {
      {QStringLiteral("The dictionary's encoding"), QString()},
      {QStringLiteral("Unicode (UTF-8)"), QStringLiteral("UTF-8")},
      {QStringLiteral("Unicode (UTF-16 LE)"), QStringLiteral("UTF-16LE")},
      {QStringLiteral("Unicode (UTF-16 BE)"), QStringLiteral("UTF-16BE")},
      {QStringLiteral("Central European (Windows-1250)"), QStringLiteral("windows-1250")},
      {QStringLiteral("Cyrillic (Windows-1251)"), QStringLiteral("windows-1251")},
      {QStringLiteral("Western European (Windows-1252)"), QStringLiteral("windows-1252")},
      {QStringLiteral("Greek (Windows-1253)"), QStringLiteral("windows-1253")},
      {QStringLiteral("Turkish (Windows-1254)"), QStringLiteral("windows-1254")},
      {QStringLiteral("Hebrew (Windows-1255)"), QStringLiteral("windows-1255")},
      {QStringLiteral("Arabic (Windows-1256)"), QStringLiteral("windows-1256")},
      {QStringLiteral("Baltic (Windows-1257)"), QStringLiteral("windows-1257")},
      {QStringLiteral("Vietnamese (Windows-1258)"), QStringLiteral("windows-1258")},
      {QStringLiteral("Thai (Windows-874)"), QStringLiteral("windows-874")},
      {QStringLiteral("Japanese (Windows-932)"), QStringLiteral("windows-932")},
      {QStringLiteral("Simplified Chinese (Windows-936)"), QStringLiteral("windows-936")},
      {QStringLiteral("Korean (Windows-949)"), QStringLiteral("windows-949")},
      {QStringLiteral("Traditional Chinese (Windows-950)"), QStringLiteral("windows-950")},
  };
  return kChoices;
}

bool isCsvName(const QString& path) {
  // Only the part after the last dot counts: "list.pdb.CSV" is a CSV name, "csv" without a dot is
  // not.
  return QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
}

bool isTabName(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.compare(QStringLiteral("tab"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0;
}

QString besideFile(const QString& file, const QString& name) {
  if (file.isEmpty()) return name;
  const QDir folder = QFileInfo(file).absoluteDir();
  // QDir::filePath leaves an absolute name unchanged; the folder goes only before a relative one.
  return name.isEmpty() ? folder.path() : folder.filePath(name);
}

QString pocketPcNote(const QString& id) {
  return QStringLiteral(
             "Note, to run the dictionary on Pocket PC you have to provide\nfilename based on the "
             "dictionary's ID: %1.pdb")
      .arg(id);
}

// The request is held as a copy because exec() rewrites its name; prompts is held by reference and
// must outlive the dialog.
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
    // completeBaseName drops the last extension alone, and the comparison minds letter case. For
    // the ID "AB12", "AB12.pdb" passes, while "AB12.v2.pdb" and "ab12.pdb" lead to the note. The
    // ID is asked for again on each round.
    if (isCsvName(path) || isTabName(path) || QFileInfo(path).completeBaseName() == id) return path;
    // True means Continue: the path is returned although its name differs from the ID.
    if (m_prompts.askBackOrContinue(QStringLiteral("QVmaker"), pocketPcNote(id))) return path;
    // Back in the folder that was chosen, with the name typed.
    m_request.name = path;
  }
}

}  // namespace glosswork
