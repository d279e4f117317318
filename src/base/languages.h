// The source-language list of --help source_language.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The English names of the languages of the installed locales, each once,
// in ascending byte order.
std::vector<std::string> sourceLanguageNames();

}  // namespace qv
