// What the editor's benchmarks share: prompts that answer every box at once
// (the figures are the program's, not a person's), no web links, and the
// process's memory figures.
#pragma once

#include <QString>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "prompts.h"
#include "url_opener.h"

namespace bench {

// Yes to every question, Discard to unsaved changes, the offered number;
// messages go to standard error after label.
class AnsweringPrompts final : public glosswork::Prompts {
 public:
  explicit AnsweringPrompts(const char* label) : m_label(label) {}
  void message(glosswork::BoxIcon, const QString&, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", m_label, qPrintable(text));
  }
  void report(glosswork::BoxIcon, const QString&, const QString& text, const QString&) override {
    std::fprintf(stderr, "%s: %s\n", m_label, qPrintable(text));
  }
  bool askYesNo(glosswork::BoxIcon, const QString&, const QString&) override { return true; }
  glosswork::SaveChoice askSaveChanges(const QString&, const QString&) override {
    return glosswork::SaveChoice::Discard;
  }
  std::optional<int> askNumber(const QString&, const QString&, int value, int, int) override {
    return value;
  }
  QString askOpenFile(const glosswork::FileRequest&, QString&) override { return {}; }
  QString askSaveFile(const glosswork::FileRequest&) override { return {}; }
  bool askBackOrContinue(const QString&, const QString&) override { return true; }
  bool keepWaiting(const QString&) override { return true; }
  void waitEnded() override {}
  void runDialog(QDialog&) override {}
  void beep() override {}

 private:
  const char* m_label;
};

class NoUrlOpener final : public glosswork::UrlOpener {
 public:
  bool open(const QUrl&) override { return false; }
};

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 without it.
inline long statusKib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = key;
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

}  // namespace bench
