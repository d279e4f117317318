// The window's status bar: the rows and entries of the document, and the
// current cell's length in bytes against what the viewer's database keeps
// ("headword 31 of 25 bytes: will be shortened").
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QWidget;
class QStatusBar;

namespace glosswork {

class Document;
class WordGrid;

class StatusLine : public QObject {
  Q_OBJECT

 public:
  StatusLine(QStatusBar* bar, Document& document, WordGrid& grid);

  // What the two parts show now (brought up to date first).
  QString countsText();
  QString cellText();

  // The length text for a cell's bytes; column is the model's.
  static QString lengthText(int column, std::string_view bytes);

 private:
  void scheduleUpdate();
  void update();
  // The cell editor that took the focus: its text is measured as typed.
  void watchEditor(QWidget* now);
  void showTyped(const QString& text);

  Document& m_document;
  WordGrid& m_grid;
  QLabel* m_counts = nullptr;
  QLabel* m_cell = nullptr;
  bool m_pending = false;
  QPointer<QLineEdit> m_editor;
};

}  // namespace glosswork
