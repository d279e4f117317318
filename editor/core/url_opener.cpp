/*
 * Passes the URL to Qt's desktop services and returns their answer.
 */
#include "url_opener.h"

#include <QDesktopServices>

namespace glosswork {

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace glosswork
