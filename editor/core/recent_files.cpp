#include "recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace glosswork {

namespace {

const QString kKey = QStringLiteral("recentFiles");

}  // namespace

RecentFiles::RecentFiles(const QString& settingsFile) : m_settingsFile(settingsFile) {}

std::unique_ptr<QSettings> RecentFiles::open() const {
  if (m_settingsFile.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
}

QStringList RecentFiles::files() const {
  QStringList files = open()->value(kKey).toStringList();
  files.removeAll(QString());
  if (files.size() > kMaximum) files.resize(kMaximum);
  return files;
}

void RecentFiles::store(const QStringList& files) {
  const std::unique_ptr<QSettings> settings = open();
  settings->setValue(kKey, files);
  settings->sync();
}

void RecentFiles::add(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList list = files();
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
