// Renders the main window after a completed build of example rows to a PNG,
// for the README: glosswork_screenshot OUTPUT.png. Run under the offscreen
// platform with TEMP set; the database goes to a temporary folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <cstdio>

#include "glosswork_dlg.h"
#include "limited_text_edit.h"
#include "prompts.h"
#include "url_opener.h"
#include "word_grid.h"

namespace {

// No person to ask: messages go to standard error, questions get No.
class StderrPrompts : public glosswork::Prompts {
 public:
  // The icon is dropped. Each qPrintable buffer is a temporary that lasts until fprintf returns,
  // so the pointers stay good for the call.
  void message(glosswork::BoxIcon, const QString& caption, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
  void report(glosswork::BoxIcon icon, const QString& caption, const QString& text,
              const QString&) override {
    message(icon, caption, text);
  }
  // The question is printed before it is declined, so the log shows what was asked; nothing reads
  // standard input, so the run cannot block here.
  bool askYesNo(glosswork::BoxIcon icon, const QString& caption, const QString& text) override {
    message(icon, caption, text);
    return false;
  }
  glosswork::SaveChoice askSaveChanges(const QString&, const QString&) override {
    return glosswork::SaveChoice::Cancel;
  }
  std::optional<int> askNumber(const QString&, const QString&, int, int, int) override {
    return std::nullopt;
  }
  // An empty name stands for no file chosen; the second parameter is left as the caller set it.
  QString askOpenFile(const glosswork::FileRequest&, QString&) override { return QString(); }
  QString askSaveFile(const glosswork::FileRequest&) override { return QString(); }
  // Unlike askYesNo, this and keepWaiting answer true, and they print nothing.
  bool askBackOrContinue(const QString&, const QString&) override { return true; }
  bool keepWaiting(const QString&) override { return true; }
  void waitEnded() override {}
  // The dialog is not executed, so no modal loop starts that would need a person to close it.
  void runDialog(QDialog&) override {}
  void beep() override {}
};

}  // namespace

// Fills the window, shows it, builds, and grabs it last, so the picture holds the state after the
// build. Returns 2 for a wrong argument count, 1 when the build or the image write fails, 0 once
// the image is saved.
int main(int argc, char** argv) {
  // Must come before the argument count is tested: QApplication takes the options it knows out of
  // argc and argv. With "-platform offscreen out.png" argc starts at 4 and is 2 afterwards, with
  // argv[1] naming the output.
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: glosswork_screenshot OUTPUT.png\n");
    return 2;
  }
  // The window is given both helpers, so they are declared first: locals are destroyed in reverse
  // order, and the window goes before them.
  StderrPrompts prompts;
  glosswork::DesktopUrlOpener opener;
  glosswork::CGlossworkDlg window(prompts, opener);

  const char* const rows[][2] = {
      {"abandon", "to leave behind; to give up completely"},
      {"abbey", "a monastery or convent, or its church"},
      {"abbreviate", "to make shorter, to shorten a word or phrase"},
      {"abdicate", "to give up a throne or a right"},
      {"abdomen", "the belly; the part of the body that holds the stomach"},
      {"abeyance", "a state of temporary inactivity"},
      {"abhor", "to regard with disgust and hatred"},
      {"abide", "to accept or act in accordance with; to dwell"},
      {"ability", "possession of the means or skill to do something"},
      {"able", "having the power, skill or means to do something"},
      {"abnormal", "deviating from what is normal or usual"},
      {"aboard", "on or into a ship, train or aircraft"},
      {"abolish", "to formally put an end to a system or practice"},
      {"abound", "to exist in large numbers or amounts"},
      {"about", "on the subject of; concerning; approximately"},
      {"above", "at a higher level or layer than"},
      {"abridge", "to shorten a book or film without losing its sense"},
      {"abroad", "in or to a foreign country or countries"},
      {"abrupt", "sudden and unexpected"},
      {"absence", "the state of being away from a place or person"},
      {"absolute", "not qualified or diminished in any way; total"},
      {"absorb", "to take in or soak up a liquid or other substance"},
      {"abstain", "to restrain oneself from doing or enjoying something"},
      {"abstract", "existing in thought as an idea without a physical form"},
      {"absurd", "wildly unreasonable, illogical or inappropriate"},
  };
  glosswork::WordGrid* grid = window.grid();
  // The 25 entries need 26 grid rows, because row 0 is counted too and the loop below leaves it
  // alone: entry 0 goes to row 1, entry 24 to row 25.
  grid->setGridRowCount(static_cast<int>(std::size(rows)) + 1);
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    grid->setCellBytes(i + 1, glosswork::WordGrid::kWordColumn, rows[i][0]);
    grid->setCellBytes(i + 1, glosswork::WordGrid::kDefinitionColumn, rows[i][1]);
  }
  window.renumberRows();
  // Looks for the item's data, not its label. findData gives -1 when there is no such item, and
  // the box then keeps its current choice.
  const int english = window.languageBox()->findData(QStringLiteral("English"));
  if (english >= 0) window.languageBox()->setCurrentIndex(english);
  window.idEdit()->setText(QStringLiteral("EngDic"));
  window.titleEdit()->setText(QStringLiteral("English Explanatory Dictionary"));
  window.descriptionEdit()->setPlainText(
      QStringLiteral("Sample English dictionary.\nCopyright (C) 2026 Example Press."));
  window.abbreviationsEdit()->setPlainText(QStringLiteral("adj. adjective\nn. noun\nv. verb"));

  // The size of a window on a common desktop, the options panel docked at
  // its side, whatever the offscreen screen's size.
  window.resize(1024, 640);
  window.show();
  QApplication::processEvents();
  // Deletes its folder when main returns, on the failure paths too, so the built database does not
  // outlive the run.
  QTemporaryDir output;
  if (!window.buildFromEditor(output.filePath(QStringLiteral("EngDic.pdb")))) {
    std::fprintf(stderr, "the build did not complete\n");
    return 1;
  }
  // Handles the events the build left queued, so that pending repaints and layout changes are in
  // before the grab.
  QApplication::processEvents();
  const QImage image = window.grab().toImage();
  // No format is passed, so Qt picks it from the file name's suffix: out.png gives a PNG, and a
  // name whose suffix it cannot write fails here.
  if (!image.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
