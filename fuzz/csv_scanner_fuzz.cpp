// The CSV scanner and both settings header readers on arbitrary bytes.
// Whenever a conversion succeeds its working file must have the form every
// later step relies on: lines ending in CR LF, the last one too, no empty
// line, no lone CR or LF, a TAB in every line, and one line fewer than the
// line counter.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/files.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "fuzz_support.h"
#include "input/csv_scanner.h"
#include "input/header_line.h"

namespace {

std::string g_folder;
std::string g_list;
// The latest reported text. It is cleared before each step under test, so empty means that the
// step reported nothing.
std::string g_lastMessage;

void recordFatal(const char* message) { g_lastMessage = message; }

// rmdir removes only an empty folder, so the files go first. A file that was not created makes
// remove fail, which does no harm.
void removeFolder() {
  for (const char* name : {"list.csv", "_about.txt", "_abbr.txt"})
    std::remove((g_folder + "/" + name).c_str());
  ::rmdir(g_folder.c_str());
}

void setUp() {
  g_folder = qvfuzz::makeFolder(removeFolder);
  g_list = g_folder + "/list.csv";
  ::setenv("TEMP", g_folder.c_str(), 1);
  qvfuzz::prepareMute(false);
  qv::setFatalSink(recordFatal);
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "working file check failed: %s\n", what);
    std::abort();
  }
}

// One pass over the bytes, with lineStart and lineHasTab describing the current line. For
// "a\tb\r\n" it counts one line and ends with lineStart at 5, the size, so the line counter must
// be 2; an empty file needs a counter of 1.
void checkWorkingFile(const std::string& work) {
  int64_t lines = 0;
  bool lineHasTab = false;
  size_t lineStart = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    char c = work[i];
    check(c != '\0', "no zero byte");
    if (c == '\t') lineHasTab = true;
    if (c == '\r') {
      check(i + 1 < work.size() && work[i + 1] == '\n', "CR only before LF");
      check(i > lineStart, "no empty line");
      check(lineHasTab, "a TAB in every line");
      ++lines;
      // Steps over the LF just checked, so any LF the else branch meets has no CR before it.
      ++i;
      lineStart = i + 1;
      lineHasTab = false;
    } else {
      check(c != '\n', "LF only after CR");
    }
  }
  check(lineStart == work.size(), "the last line ends with CR LF");
  check(lines + 1 == qv::g_conversion.lineCounter, "line counter is lines + 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  {
    // The enclosing block closes the stream, so the bytes are on disk before the scanner opens the
    // file.
    std::ofstream out(g_list, std::ios::binary | std::ios::trunc);
    if (size > 0)
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Settings are global and outlast a call, so each input starts from the defaults again.
  if (!qv::setDefaultSettings()) std::abort();
  if (!qv::setText(qv::g_settings.inputPath, g_list.c_str())) std::abort();

  qv::g_host = qv::Host::Editor;
  g_lastMessage.clear();
  qvfuzz::mute(true);  // the scanner echoes every empty line
  std::string path;
  const bool converted = qv::convertCsv(path);
  // Ends before the first check, so that a failed check's message is not muted.
  qvfuzz::mute(false);
  check(!path.empty(), "the files open");
  check(converted == (qv::g_failureMark == 0), "false exactly after a report");
  if (qv::g_failureMark) {
    // rfind from position 0 can match only at the start, so this tests the prefix.
    check(g_lastMessage.rfind("Error parsing at line: ", 0) == 0, "a conversion error");
    check(qv::g_settings.inputPath[0] == '\0', "input path emptied after an error");
  } else {
    std::ifstream in(path, std::ios::binary);
    std::string work((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    checkWorkingFile(work);
    check(path == qv::g_settings.inputPath, "input path names the working file");
  }
  qv::removeWorkingFile(path);

  qv::EditorOptions options;
  // Reads g_list, since inputPath by now is either empty or names the working file.
  qv::readSettingsHeader(g_list.c_str(), options);
  check(options.id.size() <= qv::kHeaderLineCapacity, "editor ID within the line");
  check(options.title.size() <= qv::kHeaderLineCapacity, "editor title within the line");

  qv::g_host = qv::Host::Compiler;
  // A conversion error from the first half may still be held here and would fail the check for an
  // empty message below.
  g_lastMessage.clear();
  const bool applied = qv::applyHeaderValues(qv::g_settings);
  check(applied && g_lastMessage.empty(), "the header files can be written");
  check(std::strlen(qv::g_settings.identifier) <= qv::kMaxIdentifierLength, "ID within capacity");
  return 0;
}
