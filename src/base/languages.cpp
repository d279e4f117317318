// The source-language list: the English names of the installed locales'
// languages, each once, in ascending byte order.
#include "base/languages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/locale_services.h"

namespace qv {

std::vector<std::string> sourceLanguageNames() {
  std::vector<std::string> names;
  enumerateLocales([&names](const char* hexIdentifier) {
    const uint32_t identifier =
        static_cast<uint32_t>(std::strtoul(hexIdentifier, nullptr, 16)) & 0xFFFF;
    std::string name = englishLanguageName(identifier);
    if (name.empty()) return;  // nothing the selection could accept
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  });
  // std::string compares like memcmp: unsigned bytes, a prefix first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qv
