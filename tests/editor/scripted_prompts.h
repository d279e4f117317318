// Prompts answered from a script, recording every question, for the tests.
// A question without a scripted answer is counted in unanswered and gets
// the answer that changes nothing (No, Cancel, no file).
#pragma once

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "prompts.h"
#include "url_opener.h"

namespace glossworktest {

using glosswork::BoxIcon;
using glosswork::FileRequest;
using glosswork::SaveChoice;

struct Shown {
  BoxIcon icon;
  QString caption;
  QString text;
  QString details = {};  // report()'s list behind the button
};

struct NumberQuestion {
  QString caption;
  QString label;
  int value;
  int minimum;
  int maximum;
};

class ScriptedPrompts : public glosswork::Prompts {
 public:
  void message(BoxIcon icon, const QString& caption, const QString& text) override {
    shown.push_back({icon, caption, text});
    if (onShown) onShown(shown.back());
  }
  void report(BoxIcon icon, const QString& caption, const QString& text,
              const QString& details) override {
    shown.push_back({icon, caption, text, details});
    if (onShown) onShown(shown.back());
  }
  void reportRows(BoxIcon icon, const QString& caption, const QString& text, const QString& details,
                  const std::function<void(int)>& chooseRow) override {
    rowChoosers.push_back(chooseRow);
    report(icon, caption, text, details);
  }
  bool askYesNo(BoxIcon icon, const QString& caption, const QString& text) override {
    questions.push_back({icon, caption, text});
    return take(yesNo, false);
  }
  SaveChoice askSaveChanges(const QString& caption, const QString& text) override {
    questions.push_back({BoxIcon::Warning, caption, text});
    return take(saveChoices, SaveChoice::Cancel);
  }
  std::optional<int> askNumber(const QString& caption, const QString& label, int value, int minimum,
                               int maximum) override {
    numberQuestions.push_back({caption, label, value, minimum, maximum});
    return take(numbers, std::optional<int>());
  }
  QString askOpenFile(const FileRequest& request, QString& encoding) override {
    fileRequests.push_back(request);
    // No encoding scripted: the dictionary's.
    encoding = encodings.empty() ? QString() : take(encodings, QString());
    return take(files, QString());
  }
  QString askSaveFile(const FileRequest& request) override {
    fileRequests.push_back(request);
    return take(files, QString());
  }
  bool askBackOrContinue(const QString& caption, const QString& text) override {
    questions.push_back({BoxIcon::Information, caption, text});
    return take(continues, false);
  }
  bool keepWaiting(const QString& text) override {
    waits << text;
    // Nothing scripted: the answer that changes nothing, Cancel.
    return onWait ? onWait(text) : false;
  }
  void waitEnded() override { ++waitsEnded; }
  void runDialog(QDialog& dialog) override {
    dialogs.push_back(dialog.windowTitle());
    if (onDialog) onDialog(dialog);
  }
  void beep() override { ++beeps; }

  std::deque<bool> yesNo;
  std::deque<SaveChoice> saveChoices;
  std::deque<std::optional<int>> numbers;
  std::deque<QString> files;
  std::deque<bool> continues;
  std::deque<QString> encodings;
  std::function<void(QDialog&)> onDialog;
  // Called while a message or report is "up", as a real box would be.
  std::function<void(const Shown&)> onShown;
  std::function<bool(const QString&)> onWait;

  std::vector<Shown> shown;
  // What choosing a row link of each reportRows does.
  std::vector<std::function<void(int)>> rowChoosers;
  std::vector<Shown> questions;
  std::vector<NumberQuestion> numberQuestions;
  std::vector<FileRequest> fileRequests;
  QStringList dialogs;
  QStringList waits;
  int waitsEnded = 0;
  int beeps = 0;
  int unanswered = 0;

 private:
  template <typename T>
  T take(std::deque<T>& answers, T fallback) {
    if (answers.empty()) {
      ++unanswered;
      return fallback;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Records what would be opened; answers with result.
class FakeOpener : public glosswork::UrlOpener {
 public:
  bool open(const QUrl& url) override {
    opened.push_back(url);
    return result;
  }
  std::vector<QUrl> opened;
  bool result = true;
};

}  // namespace glossworktest
