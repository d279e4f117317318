// Every question and message box of the editor goes through this interface:
// the program shows Qt dialogs (QtPrompts), the tests answer from a script.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;

namespace glosswork {

enum class BoxIcon { Information, Warning, Error };
enum class SaveChoice { Save, Discard, Cancel };

// A file dialog: caption, filters ("Comma-separated value (*.csv)"), the
// default suffix without its dot and the name offered.
struct FileRequest {
  QString caption;
  QStringList filters;
  QString defaultSuffix;
  QString name;
};

// The encodings a word list can be opened in: a label for the dialog and
// the code page's name; the first, with an empty name, is the dictionary's
// own (the Unicode flag and the source language decide it).
struct EncodingChoice {
  QString label;
  QString codePage;
};
const QList<EncodingChoice>& openEncodings();

class Prompts {
 public:
  virtual ~Prompts() = default;

  virtual void message(BoxIcon icon, const QString& caption, const QString& text) = 0;
  // A message whose full list (details) waits behind a button; details
  // empty: a plain message.
  virtual void report(BoxIcon icon, const QString& caption, const QString& text,
                      const QString& details) = 0;
  // A report whose row numbers are links: choosing one closes the box, then
  // chooseRow gets the row (1 for the first entry). Without links: report.
  virtual void reportRows(BoxIcon icon, const QString& caption, const QString& text,
                          const QString& details, const std::function<void(int row)>& chooseRow) {
    (void)chooseRow;
    report(icon, caption, text, details);
  }
  // Yes (true) or No.
  virtual bool askYesNo(BoxIcon icon, const QString& caption, const QString& text) = 0;
  // Unsaved changes: Save, Discard or Cancel.
  virtual SaveChoice askSaveChanges(const QString& caption, const QString& text) = 0;
  // A whole number in minimum..maximum starting at value; nullopt on Cancel.
  virtual std::optional<int> askNumber(const QString& caption, const QString& label, int value,
                                       int minimum, int maximum) = 0;
  // The chosen path; empty on Cancel. The open dialog also offers the
  // encodings of openEncodings(); encoding gets the chosen code page's name
  // (empty for the dictionary's own).
  virtual QString askOpenFile(const FileRequest& request, QString& encoding) = 0;
  virtual QString askSaveFile(const FileRequest& request) = 0;
  // The Pocket PC note over a file dialog: Continue (true) keeps the name,
  // Back (false, also when the note is closed otherwise) returns to the
  // dialog.
  virtual bool askBackOrContinue(const QString& caption, const QString& text) = 0;
  // While a build waits for another build's working folder: called about
  // every 100 ms with what it waits for, keeping the window alive and
  // offering Cancel; false when the author cancelled. waitEnded follows the
  // last call.
  virtual bool keepWaiting(const QString& text) = 0;
  virtual void waitEnded() = 0;
  // A modal dialog of the editor's own (About, the missing manual).
  virtual void runDialog(QDialog& dialog) = 0;
  virtual void beep() = 0;
};

}  // namespace glosswork
