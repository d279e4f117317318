// Opens links and the manual: the desktop's handler in the program, a fake
// in the tests.
#pragma once

#include <QUrl>

namespace glosswork {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the URL could not be handed to any program.
  virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
 public:
  bool open(const QUrl& url) override;
};

}  // namespace glosswork
