#include "qt_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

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

QString filterText(const QStringList& filters) { return filters.join(QStringLiteral(";;")); }

}  // namespace

void QtPrompts::message(BoxIcon icon, const QString& caption, const QString& text) {
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, m_parent);
  box.exec();
}

bool QtPrompts::askYesNo(BoxIcon icon, const QString& caption, const QString& text) {
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, m_parent);
  return box.exec() == QMessageBox::Yes;
}

SaveChoice QtPrompts::askSaveChanges(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_parent);
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
  }
}

std::optional<int> QtPrompts::askNumber(const QString& caption, const QString& label, int value,
                                        int minimum, int maximum) {
  bool ok = false;
  // The spin box holds the range, so no value outside it can be confirmed.
  const int number =
      QInputDialog::getInt(m_parent, caption, label, value, minimum, maximum, 1, &ok);
  if (!ok) return std::nullopt;
  return number;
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
  encoding = choices->currentData().toString();
  return dialog.selectedFiles().constFirst();
}

QString QtPrompts::askSaveFile(const FileRequest& request) {
  QFileDialog dialog(m_parent, request.caption, request.name, filterText(request.filters));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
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
  box.setEscapeButton(back);
  // Its two lines as written, not wrapped again.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    label->setWordWrap(false);
  box.setDefaultButton(next);
  box.exec();
  return box.clickedButton() == next;
}

void QtPrompts::runDialog(QDialog& dialog) { dialog.exec(); }

void QtPrompts::beep() { QApplication::beep(); }

}  // namespace glosswork
