// CQVFileDialog: the save dialog of Save As and Save as PDB, with its name
// check. When the name chosen for a database differs from the dictionary ID
// as typed in its field, the Pocket PC note asks Back (to the dialog again)
// or Continue.
#pragma once

#include <QString>
#include <functional>

#include "prompts.h"

namespace glosswork {

// True when path names a CSV word list: its extension is "csv" in any
// letter case.
bool isCsvName(const QString& path);
// True when path names a tab-separated word list: "tab" or "txt".
bool isTabName(const QString& path);

// The name a file dialog offers, in the folder of the document's file, so
// that the dialog opens beside the list the author works on (an empty name:
// that folder). Without a file the name stands alone, as before.
QString besideFile(const QString& file, const QString& name);

// "Note, to run the dictionary on Pocket PC ... <ID>.pdb"
QString pocketPcNote(const QString& id);

class CQVFileDialog {
 public:
  CQVFileDialog(Prompts& prompts, FileRequest request, std::function<QString()> typedId);

  // The confirmed path, or empty when the dialog was cancelled.
  QString exec();

 private:
  Prompts& m_prompts;
  FileRequest m_request;
  std::function<QString()> m_typedId;
};

}  // namespace glosswork
