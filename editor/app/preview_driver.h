// Drives the problems panel and the handheld preview for the end-to-end
// test as a person would: shows both from the View menu, clicks the first
// line of the problems panel that names a row, types a prefix into the
// preview's lookup box and saves a picture of the window.
#pragma once

#include <QString>

namespace glosswork {

class CGlossworkDlg;

// 0 when the click made the line's row current and the lookup box listed
// headwords from the prefix on; 1 otherwise; 2 when the picture could not
// be saved. What happened is told on standard error.
int drivePreview(CGlossworkDlg& window, const QString& prefix, const QString& picture);

}  // namespace glosswork
