#include "engine/settings.h"

#include <cstdlib>  // getenv
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/printable.h"
#include "engine/report.h"

namespace qv {

bool setText(char* setting, size_t width, const char* value) {
  size_t n = std::strlen(value);
  if (n >= width) return false;
  std::memcpy(setting, value, n + 1);
  return true;
}

static bool setWorkPath(char (&setting)[kPathWidth], const char* name) {
  return joinPath(setting, sizeof setting, g_settings.workFolder, name);
}

// The editor names its own files (the engine reads no header line there);
// the compiler's default paths count only when this run's header line wrote
// them.
const char* aboutSource() {
  const BuildSettings& s = g_settings;
  return g_host == Host::Editor || !s.aboutFromHeader || s.aboutWritten ? s.aboutPath : nullptr;
}

const char* abbrSource() {
  const BuildSettings& s = g_settings;
  return g_host == Host::Editor || !s.abbrFromHeader || s.abbrWritten ? s.abbrPath : nullptr;
}

namespace {

// A fixed default, which fits its setting.
template <size_t N, size_t M>
void setDefault(char (&setting)[N], const char (&value)[M]) {
  static_assert(M <= N);
  std::memcpy(setting, value, M);
}

}  // namespace

bool setWorkingInput(const std::string& path) {
  if (setText(g_settings.inputPath, path.c_str())) return true;
  g_settings.inputPath[0] = '\0';
  reportFatal("path %s is too long\n", path.c_str());
  return false;
}

bool setDefaultSettings() {
  BuildSettings& s = g_settings;
  std::memset(&s, 0, sizeof s);
  setDefault(s.inputPath, "none.csv");
  setDefault(s.outputPath, "none.pdb");
  setDefault(s.identifier, "none");
  setDefault(s.sourceFormat, ".csv");

  // TEMP as the author sets it; otherwise TMPDIR, as programs here use it;
  // otherwise a folder of the user's own, since the fixed working-file names
  // must never be shared with another user's builds.
  const char* temp = std::getenv("TEMP");
  std::string folder;
  if (temp != nullptr) {
    if (*temp == '\0') {
      reportFatal("Could not retrieve TEMP folder\n");
      return false;
    }
    folder = temp;
  } else if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    folder = tmpdir;
  } else {
    std::string why;
    if (!privateFolder(kSharedTempFolder, &folder, &why)) {
      reportFatal("could not use the working folder %s: %s; set TEMP to a folder of your own\n",
                  printableBytes(folder).c_str(), why.c_str());
      return false;
    }
  }
  if (!setText(s.workFolder, folder.c_str())) {
    reportFatal("TEMP folder path is longer than %zu bytes\n", kPathWidth - 1);
    return false;
  }

  s.unicode = 0;
  s.largeFont = 0;
  s.debug = 0;
  s.jobs = 0;
  s.compression = 0;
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
  s.languageFromHeader = 1;
  s.compressionFromHeader = 1;
  s.unicodeFromSource = 1;
  return true;
}

}  // namespace qv
