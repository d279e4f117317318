// The About box and the box shown when the manual is not installed.
#pragma once

#include <QDialog>
#include <QString>

namespace glosswork {

class CLinkLabel;
class Prompts;
class UrlOpener;

// The maker's addresses the boxes link to, as the build was configured
// (GLOSSWORK_WEB_SITE, GLOSSWORK_MAIL, GLOSSWORK_MANUAL_PAGE); an empty one
// was not configured, and its line is left out.
struct MakerAddresses {
  QString webSite;
  QString mail;
  QString manualPage;
};
MakerAddresses configuredAddresses();

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox(UrlOpener& opener, Prompts& prompts, QWidget* parent = nullptr,
           const MakerAddresses& addresses = configuredAddresses());

  // Null when the address was not configured.
  CLinkLabel* webLink() const { return m_webLink; }
  CLinkLabel* mailLink() const { return m_mailLink; }
  QString versionText() const;

 private:
  CLinkLabel* m_webLink = nullptr;
  CLinkLabel* m_mailLink = nullptr;
  QString m_version;
};

class ManualMissingBox : public QDialog {
  Q_OBJECT

 public:
  ManualMissingBox(UrlOpener& opener, Prompts& prompts, QWidget* parent = nullptr,
                   const MakerAddresses& addresses = configuredAddresses());

  // Null when no manual page was configured.
  CLinkLabel* manualLink() const { return m_manualLink; }

 private:
  CLinkLabel* m_manualLink = nullptr;
};

}  // namespace glosswork
