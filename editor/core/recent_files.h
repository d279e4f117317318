// The word lists opened or saved last, most recent first, kept in the
// editor's one setting (QSettings) so that every window and the next start
// list them.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace glosswork {

class RecentFiles {
 public:
  static constexpr int kMaximum = 8;

  // settingsFile: the INI file that keeps the list; empty: a list in memory
  // alone (a window that the program did not give its settings, such as a
  // test's).
  explicit RecentFiles(const QString& settingsFile = QString());

  // The editor's settings file in the user's configuration folder
  // (~/.config/Glosswork/Glosswork.conf).
  static QString userSettingsFile();

  QStringList files() const;
  // path goes first, absolute; an earlier mention goes, the oldest beyond
  // kMaximum too.
  void add(const QString& path);
  void remove(const QString& path);
  void clear();

 private:
  std::unique_ptr<QSettings> open() const;
  void store(const QStringList& files);

  QString m_settingsFile;
  QStringList m_memory;
};

}  // namespace glosswork
