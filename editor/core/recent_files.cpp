/*
 * Keeps a short list of absolute paths, newest first, in an INI file or in memory when no file is
 * named. Adding and removing read the current list through files(), change it and write it back
 * whole through store().
 */
#include "recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace glosswork {

namespace {

const QString kKey = QStringLiteral("recentFiles");

}  // namespace

RecentFiles::RecentFiles(const QString& settingsFile) : m_settingsFile(settingsFile) {}

QString RecentFiles::userSettingsFile() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Glosswork"),
                   QStringLiteral("Glosswork"))
      .fileName();
}

std::unique_ptr<QSettings> RecentFiles::open() const {
  return std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
}

QStringList RecentFiles::files() const {
  // Read each time: another window may have added to it.
  QStringList files = m_settingsFile.isEmpty() ? m_memory : open()->value(kKey).toStringList();
  // Blank entries go before the cut, so that they take none of the kMaximum places.
  files.removeAll(QString());
  if (files.size() > kMaximum) files.resize(kMaximum);
  return files;
}

void RecentFiles::store(const QStringList& files) {
  if (m_settingsFile.isEmpty()) {
    m_memory = files;
    return;
  }
  const std::unique_ptr<QSettings> settings = open();
  settings->setValue(kKey, files);
  settings->sync();
}

void RecentFiles::add(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList list = files();
  // Taking the path out first moves a listed file to the front instead of listing it twice. Paths
  // are compared as text: a symbolic link and its target stay two entries.
  list.removeAll(absolute);
  list.prepend(absolute);
  if (list.size() > kMaximum) list.resize(kMaximum);
  store(list);
}

void RecentFiles::remove(const QString& path) {
  QStringList list = files();
  if (list.removeAll(QFileInfo(path).absoluteFilePath()) > 0) store(list);
}

void RecentFiles::clear() { store({}); }

}  // namespace glosswork
