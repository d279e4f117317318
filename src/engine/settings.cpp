#include "engine/settings.h"

#include <cstdlib>  // getenv
#include <cstring>

#include "base/files.h"
#include "engine/report.h"

namespace qv {

BuildSettings g_settings;

bool setText(char* setting, size_t width, const char* value) {
  size_t n = std::strlen(value);
  if (n >= width) return false;
  std::memcpy(setting, value, n + 1);
  return true;
}

static bool setWorkPath(char (&setting)[kPathWidth], const char* name) {
  return joinPath(setting, sizeof setting, g_settings.workFolder, name);
}

bool setDefaultSettings() {
  BuildSettings& s = g_settings;
  std::memset(&s, 0, sizeof s);
  setText(s.inputPath, "none.csv");
  setText(s.outputPath, "none.pdb");
  setText(s.identifier, "none");
  setText(s.sourceFormat, ".csv");

  const char* temp = std::getenv("TEMP");
  if (temp == nullptr || *temp == '\0') {
    reportFatal("Could not retrieve TEMP folder\n");
    return false;
  }
  if (!setText(s.workFolder, temp)) {
    reportFatal("TEMP folder path is longer than %zu bytes\n", kPathWidth - 1);
    return false;
  }

  s.unicode = 0;
  s.largeFont = 0;
  s.debug = 0;
  s.jobs = 0;
  s.cutLong = 1;

  if (!setWorkPath(s.abbrPath, "_abbr.txt") || !setWorkPath(s.fontPath, "_fnt_trans.txt") ||
      !setWorkPath(s.aboutPath, "_about.txt") || !setWorkPath(s.kbdPath, "_kbd.txt")) {
    reportFatal("TEMP folder path is too long\n");
    return false;
  }

  s.identifierFromHeader = 1;
  s.aboutFromHeader = 1;
  s.abbrFromHeader = 1;
  s.largeFontFromHeader = 1;
  return true;
}

}  // namespace qv
