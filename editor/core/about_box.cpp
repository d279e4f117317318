/*
 * Builds two small modal-style dialogs as a single column of widgets closed by an OK button. The
 * addresses come in as a parameter that defaults to the build's configuration, and an empty one
 * decides at construction which widgets exist. Links are created only for addresses that are
 * present, so their pointers stay null otherwise and callers must test them. The widgets are
 * children of the dialog, which deletes them with itself.
 */
#include "about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor_config.h"
#include "link_label.h"

namespace glosswork {

namespace {

// OK ends the dialog through accept(), so exec() returns Accepted. The dialog owns the button box;
// the caller only places it in a layout.
QDialogButtonBox* okButton(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  buttons->setCenterButtons(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  return buttons;
}

// Plain text format keeps Qt from reading anything in the string as markup; line feeds still break
// the lines.
QLabel* centred(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// With an alignment the layout gives the widget its preferred width in the middle, instead of
// stretching it across the column.
void addCentred(QVBoxLayout* layout, QWidget* widget) {
  layout->addWidget(widget, 0, Qt::AlignHCenter);
}

}  // namespace

// Trimming makes an address of nothing but blanks empty, so the boxes treat it as not configured.
MakerAddresses configuredAddresses() {
  return {QString::fromUtf8(config::kWebSite).trimmed(), QString::fromUtf8(config::kMail).trimmed(),
          QString::fromUtf8(config::kManualPage).trimmed()};
}

AboutBox::AboutBox(UrlOpener& opener, Prompts& prompts, QWidget* parent,
                   const MakerAddresses& addresses)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("About QV Glossaview Dictionary Maker"));
  auto* layout = new QVBoxLayout(this);

  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap(QStringLiteral(":/glosswork.png")));
  addCentred(layout, picture);

  layout->addWidget(centred(QStringLiteral("Glossaview Dictionary Conversion Utility\n"
                                           "Copyright (C) 2026 The Glosswork authors\n"
                                           "Released under the MIT licence\n"
                                           "\n"
                                           "Use this tool to generate your own\n"
                                           "dictionaries for Glossaview - Palm OS and\n"
                                           "Pocket PC dictionary viewer"),
                            this));

  // An address the build was not given has no line: a made-up one would
  // send the author nowhere.
  if (!addresses.webSite.isEmpty()) {
    m_webLink = new CLinkLabel(addresses.webSite, opener, prompts, this);
    addCentred(layout, m_webLink);
  }
  if (!addresses.mail.isEmpty()) {
    auto* mailRow = new QHBoxLayout;
    // The stretches at both ends share the spare width equally, which keeps the text and the link
    // together in the middle.
    mailRow->addStretch();
    mailRow->addWidget(new QLabel(QStringLiteral("Email to"), this));
    m_mailLink = new CLinkLabel(addresses.mail, opener, prompts, this);
    // The label shows the bare address, while the link needs the mailto: scheme to reach a mail
    // program.
    m_mailLink->setLinkUrl(QStringLiteral("mailto:") + addresses.mail);
    mailRow->addWidget(m_mailLink);
    mailRow->addStretch();
    layout->addLayout(mailRow);
  }

  // At most 16 characters, as the box has room for.
  m_version = QString::fromUtf8(config::kVersion).left(16);
  auto* versionRow = new QHBoxLayout;
  versionRow->addStretch();
  versionRow->addWidget(new QLabel(QStringLiteral("Version"), this));
  versionRow->addWidget(new QLabel(m_version, this));
  versionRow->addStretch();
  layout->addLayout(versionRow);

  layout->addWidget(okButton(this));
}

// The text as shown in the box, after the cut to 16 characters.
QString AboutBox::versionText() const { return m_version; }

ManualMissingBox::ManualMissingBox(UrlOpener& opener, Prompts& prompts, QWidget* parent,
                                   const MakerAddresses& addresses)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Error"));
  auto* layout = new QVBoxLayout(this);
  if (addresses.manualPage.isEmpty()) {
    // Without a page to go to, the box points nowhere.
    layout->addWidget(centred(QStringLiteral("Manual is not installed."), this));
  } else {
    layout->addWidget(
        centred(QStringLiteral("Manual is not installed, to browse or download manual \n"
                               "visit our web site at"),
                this));
    // Created only in this branch, so manualLink() is null when the box has no page to offer.
    m_manualLink = new CLinkLabel(addresses.manualPage, opener, prompts, this);
    addCentred(layout, m_manualLink);
  }
  layout->addWidget(okButton(this));
}

}  // namespace glosswork
