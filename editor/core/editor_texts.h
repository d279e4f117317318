// Captions and filters that several of the window's commands show.
#pragma once

#include <QString>

namespace glosswork {

// The editor's own message boxes; the engine's errors are captioned "Error".
inline const QString kCaption = QStringLiteral("QVmaker");
inline const QString kErrorCaption = QStringLiteral("Error");
inline const QString kCsvFilter = QStringLiteral("Comma-separated value (*.csv)");
inline const QString kTabFilter = QStringLiteral("Tab-separated value (*.tab *.txt)");
inline const QString kPdbFilter = QStringLiteral("Palm database (*.pdb)");
inline const QString kStardictFilter = QStringLiteral("StarDict dictionary (*.ifo)");
inline const QString kDictdFilter = QStringLiteral("dictd database (*.index)");

}  // namespace glosswork
