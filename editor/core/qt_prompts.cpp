/*
 * Puts the editor's questions to the author in modal Qt dialogs and turns the button, number or
 * file chosen into a plain answer. The boxes live on the stack and go when their method returns;
 * the wait dialog is the exception, made by the first keepWaiting, used again by later calls and
 * deleted by waitEnded. NumberDialog keeps the typed text beside the spin box's value, because the
 * spin box drops a number outside its range and accept needs it to refuse it.
 */
#include "qt_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>

#include "change_report.h"

namespace glosswork {

namespace {

QMessageBox::Icon boxIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// Qt's file dialogs split their filters at ";;".
QString filterText(const QStringList& filters) { return filters.join(QStringLiteral(";;")); }

// A box during Open or a build, which show the wait cursor, waits for the
// author: the arrow while it is up.
class ArrowCursor {
 public:
  ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack: a copy would restore twice and take off a cursor set by
  // other code.
  ArrowCursor(const ArrowCursor&) = delete;
  ArrowCursor& operator=(const ArrowCursor&) = delete;
};

// A spin box that lets a number outside its range be typed whole, so that
// OK can refuse it; arrow keys step within the range.
class TypedSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  // A step changes the field from code, which sends no textEdited; this call lets the dialog
  // forget the number typed before.
  std::function<void()> stepped;

 protected:
  // Intermediate lets a text stand in the field without becoming the value: with a range of 1 to
  // 100, "150" can be typed, where QSpinBox would refuse the last digit. Letters, a leading plus
  // or a number too large for 64 bits are Invalid and are not taken.
  QValidator::State validate(QString& input, int& pos) const override {
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QStringLiteral("-")) return QValidator::Intermediate;
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    if (!number || text.startsWith(u'+')) return QValidator::Invalid;
    if (value >= minimum() && value <= maximum()) return QSpinBox::validate(input, pos);
    return QValidator::Intermediate;
  }
  void stepBy(int steps) override {
    QSpinBox::stepBy(steps);
    if (stepped) stepped();
  }
};

}  // namespace

QString rangeText(int minimum, int maximum) {
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum);
}

NumberDialog::NumberDialog(const QString& caption, const QString& label, int value, int minimum,
                           int maximum, std::function<void(const QString&)> refuse, QWidget* parent)
    : QDialog(parent), m_refuse(std::move(refuse)) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(label, this);
  auto* spin = new TypedSpinBox(this);
  // The range goes in before the value: a new spin box runs from 0 to 99 and would turn 500 into
  // 99.
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  spin->selectAll();
  text->setBuddy(spin);
  m_spin = spin;
  // textEdited comes from the author's own edits, not from setText or setValue, so m_typed keeps
  // what was typed even after the spin box has replaced it.
  connect(spin->findChild<QLineEdit*>(), &QLineEdit::textEdited, this,
          [this](const QString& typed) { m_typed = typed; });
  spin->stepped = [this] { m_typed.clear(); };
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(text);
  layout->addWidget(spin);
  layout->addWidget(buttons);
}

// A typed number goes before the spin box's own. It is read in 64 bits and clamped, so 3000000000
// gives 2147483647 and not a wrapped negative.
int NumberDialog::value() const {
  bool number = false;
  const qlonglong typed = m_typed.trimmed().toLongLong(&number);
  return number ? static_cast<int>(std::clamp<qlonglong>(typed, INT_MIN, INT_MAX))
                : m_spin->value();
}

void NumberDialog::accept() {
  bool number = false;
  const qlonglong typed = m_typed.trimmed().toLongLong(&number);
  // After a step of the arrows m_typed is empty, and the spin box's value, which is within the
  // range, goes through. With a range of 1 to 100, a typed "150" or "-" is refused and the dialog
  // stays open.
  if (!m_typed.isEmpty() && (!number || typed < m_spin->minimum() || typed > m_spin->maximum())) {
    // The spin box has gone back to its last good value: the number as
    // typed stays in front of the author, to be mended.
    m_spin->findChild<QLineEdit*>()->setText(m_typed);
    if (m_refuse) m_refuse(rangeText(m_spin->minimum(), m_spin->maximum()));
    m_spin->setFocus();
    m_spin->selectAll();
    return;
  }
  if (number) m_spin->setValue(static_cast<int>(typed));
  QDialog::accept();
}

void QtPrompts::message(BoxIcon icon, const QString& caption, const QString& text) {
  const ArrowCursor arrow;
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, m_parent);
  box.exec();
}

void QtPrompts::report(BoxIcon icon, const QString& caption, const QString& text,
                       const QString& details) {
  const ArrowCursor arrow;
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, m_parent);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

void QtPrompts::reportRows(BoxIcon icon, const QString& caption, const QString& text,
                           const QString& details, const std::function<void(int row)>& chooseRow) {
  const ArrowCursor arrow;
  QMessageBox box(boxIcon(icon), caption, QString(), QMessageBox::Ok, m_parent);
  box.setTextFormat(Qt::RichText);
  box.setText(rowLinksHtml(text));
  if (!details.isEmpty()) box.setDetailedText(details);
  int chosen = 0;
  // The label is found by the name Qt gives it inside the box. Without it the box still opens, but
  // no link chooses a row.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With external links on, the label would open the link itself and not send linkActivated.
    label->setOpenExternalLinks(false);
    // The box closes; the row is selected once it has gone.
    QObject::connect(label, &QLabel::linkActivated, &box, [&box, &chosen](const QString& link) {
      chosen = linkedRow(link);
      // Rows start at 1, so 0 means no row and leaves the box open.
      if (chosen > 0) box.accept();
    });
  }
  box.exec();
  if (chosen > 0 && chooseRow) chooseRow(chosen);
}

bool QtPrompts::askYesNo(BoxIcon icon, const QString& caption, const QString& text) {
  const ArrowCursor arrow;
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, m_parent);
  // Escape answers No.
  return box.exec() == QMessageBox::Yes;
}

SaveChoice QtPrompts::askSaveChanges(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_parent);
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    // Cancel and Escape both end here.
    default: return SaveChoice::Cancel;
  }
}

std::optional<int> QtPrompts::askNumber(const QString& caption, const QString& label, int value,
                                        int minimum, int maximum) {
  // The lambda refers to dialog while it is still being built; that works because accept calls it
  // during exec, when the dialog is complete. The box has the dialog as its parent and so opens
  // over it.
  NumberDialog dialog(
      caption, label, value, minimum, maximum,
      [&dialog](const QString& text) {
        QMessageBox box(QMessageBox::Warning, dialog.windowTitle(), text, QMessageBox::Ok, &dialog);
        box.exec();
      },
      m_parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.value();
}

QString QtPrompts::askOpenFile(const FileRequest& request, QString& encoding) {
  // Qt's own dialog, which has room for the encoding below its fields.
  QFileDialog dialog(m_parent, request.caption, request.name, filterText(request.filters));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  auto* choices = new QComboBox(&dialog);
  for (const EncodingChoice& choice : openEncodings())
    choices->addItem(choice.label, choice.codePage);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Encoding:"), &dialog), row, 0);
    grid->addWidget(choices, row, 1);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  // Set once a file is chosen: on Cancel the caller's encoding stays as it was.
  encoding = choices->currentData().toString();
  return dialog.selectedFiles().constFirst();
}

QString QtPrompts::askSaveFile(const FileRequest& request) {
  QFileDialog dialog(m_parent, request.caption, request.name, filterText(request.filters));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile allows a name that does not exist yet. The default suffix goes on a name without one:
  // "words" with "csv" becomes "words.csv".
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

bool QtPrompts::askBackOrContinue(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, m_parent);
  // No close box: the note is answered with one of its two buttons.
  box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  QPushButton* back = box.addButton(QStringLiteral("Back"), QMessageBox::RejectRole);
  QPushButton* next = box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
  // Escape counts as Back, so leaving the note by the keyboard does not accept the name.
  box.setEscapeButton(back);
  // Its two lines as written, not wrapped again.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    label->setWordWrap(false);
  box.setDefaultButton(next);
  box.exec();
  return box.clickedButton() == next;
}

bool QtPrompts::keepWaiting(const QString& text) {
  if (!m_wait) {
    // Over the window, which it blocks: no other command starts meanwhile.
    m_wait = new QProgressDialog(text, QStringLiteral("Cancel"), 0, 0, m_parent);
    m_wait->setWindowTitle(QStringLiteral("QVmaker"));
    m_wait->setWindowModality(Qt::WindowModal);
    m_wait->setAutoClose(false);
    m_wait->setAutoReset(false);
    m_wait->setMinimumDuration(0);
    m_wait->show();
  }
  const ArrowCursor arrow;
  // A click on Cancel is handled in here, within about 50 ms of events, so the line below already
  // sees it. m_wait is tested again there because the events may have run other code.
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  return m_wait && !m_wait->wasCanceled();
}

// Deleting null does nothing, so a build that did not have to wait may call this too.
void QtPrompts::waitEnded() { delete m_wait; }

void QtPrompts::runDialog(QDialog& dialog) { dialog.exec(); }

void QtPrompts::beep() { QApplication::beep(); }

}  // namespace glosswork
