// Drives the window as a person would, for the end-to-end test: clicks
// "Save as PDB", types the database's path into the file dialog, confirms
// the notes, and after the build saves a picture of the window. Input goes
// through the window system's event path (mouse and key events), so the
// real dialogs and buttons do the work.
#pragma once

#include <QString>

namespace glosswork {

class CGlossworkDlg;

// Runs the build to database; returns 0 when the info line ends with
// "Complete", 1 otherwise, or 2 when the picture could not be saved.
int driveBuild(CGlossworkDlg& window, const QString& database, const QString& picture);

}  // namespace glosswork
