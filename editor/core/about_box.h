// The About box and the box shown when the manual is not installed.
#pragma once

#include <QDialog>

namespace glosswork {

class CLinkLabel;
class Prompts;
class UrlOpener;

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox(UrlOpener& opener, Prompts& prompts, QWidget* parent = nullptr);

  CLinkLabel* webLink() const { return m_webLink; }
  CLinkLabel* mailLink() const { return m_mailLink; }
  QString versionText() const;

 private:
  CLinkLabel* m_webLink;
  CLinkLabel* m_mailLink;
  QString m_version;
};

class ManualMissingBox : public QDialog {
  Q_OBJECT

 public:
  ManualMissingBox(UrlOpener& opener, Prompts& prompts, QWidget* parent = nullptr);

  CLinkLabel* manualLink() const { return m_manualLink; }

 private:
  CLinkLabel* m_manualLink;
};

}  // namespace glosswork
