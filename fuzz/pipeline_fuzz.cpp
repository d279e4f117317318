// The whole compiler in-process on arbitrary bytes as a word list: the first
// byte picks CSV or TAB and the cut mode, the rest is the list. The build
// either refuses with a report, leaving no database, or yields a database
// that the reader finds sound, whose every headword a lookup reaches, and
// that holds exactly the entries the loader kept (as its _filter.txt dump
// lists them), in that order. Either way no working copy, chunk or record
// file stays in the working folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/locale_services.h"
#include "engine/build_files.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "fuzz_support.h"
#include "pipeline/pipeline.h"
#include "reader/database_lookup.h"
#include "reader/database_reader.h"

namespace {

std::string g_folder;
std::string g_lastMessage;

void recordFatal(const char* message) { g_lastMessage = message; }
void recordScannerFailure(const char* message) { g_lastMessage = message; }

std::vector<std::string> folderFiles() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(g_folder.c_str())) {
    while (const dirent* e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    ::closedir(dir);
  }
  return names;
}

void clearFolder() {
  for (const std::string& name : folderFiles()) std::remove((g_folder + "/" + name).c_str());
}

void removeFolder() {
  clearFolder();
  ::rmdir(g_folder.c_str());
}

void setUp() {
  g_folder = qvfuzz::makeFolder(removeFolder);
  ::setenv("TEMP", g_folder.c_str(), 1);
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "pipeline check failed: %s (last report: %s)\n", what,
                 g_lastMessage.c_str());
    std::abort();
  }
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The entries of the loader's dump: each line, with the line-break escape
// as the store keeps it (space, LF), split at its first TAB and trimmed of
// spaces around it; a line without a TAB is no entry.
std::vector<std::pair<std::string, std::string>> keptEntries(const std::string& dump) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t at = 0; at < dump.size();) {
    size_t end = dump.find("\r\n", at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    at = end + 2;
    for (size_t p = line.find("\\n"); p != std::string::npos; p = line.find("\\n", p + 2))
      line.replace(p, 2, " \n");
    const size_t start = line.find_first_not_of(' ');
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string headword = line.substr(start == std::string::npos ? 0 : start);
    headword = headword.substr(0, headword.find('\t'));
    while (!headword.empty() && headword.back() == ' ') headword.pop_back();
    const size_t d = line.find_first_not_of(' ', tab + 1);
    entries.emplace_back(headword, d == std::string::npos ? "" : line.substr(d));
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  const bool tab = (data[0] & 1) != 0;
  const bool cut = (data[0] & 2) == 0;
  const std::string list = g_folder + (tab ? "/list.tab" : "/list.csv");
  const std::string output = g_folder + "/out.pdb";
  {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  qv::resetEngineState();
  qv::setFatalSink(recordFatal);
  qv::setScannerFailureSink(recordScannerFailure);
  g_lastMessage.clear();
  check(qv::setDefaultSettings(), "the defaults");
  check(qv::setText(qv::g_settings.inputPath, list.c_str()), "the input path");
  check(qv::setText(qv::g_settings.outputPath, output.c_str()), "the output path");
  check(qv::setText(qv::g_settings.sourceFormat, tab ? ".tab" : ".csv"), "the format");
  qv::g_settings.cutLong = cut ? 1 : 0;

  const bool built = qv::runPipeline();
  const bool exists = ::access(output.c_str(), F_OK) == 0;
  if (!built) {
    check(!g_lastMessage.empty(), "a refused build has its report");
    check(!exists, "a refused build leaves no database");
  } else {
    check(exists, "a build gives its database");
    qv::DatabaseReader reader;
    check(reader.open(output), "the database can be read");
    for (const qv::DbFault& f : reader.faults()) std::fprintf(stderr, "%s\n", f.text().c_str());
    check(reader.sound(), "the database is sound");
    const qv::Language cState;
    check(qv::verifyLookups(reader, cState).empty(), "every headword can be looked up");
    const auto kept = keptEntries(readAll(g_folder + "/_filter.txt"));
    check(reader.entries().size() == kept.size(), "the database holds the entries kept");
    // The sort decides the order; the dump is written in that order.
    for (size_t i = 0; i < kept.size(); ++i) {
      check(reader.entries()[i].headword == kept[i].first, "headword as kept");
      check(reader.entries()[i].definition == kept[i].second, "definition as kept");
    }
  }
  for (const std::string& name : folderFiles()) {
    check(name.rfind("csv_out", 0) != 0 && name.rfind("csv_cut_out", 0) != 0,
          "no working copy stays");
    check(!qv::isBuildFileName(name) && name != "1.bin" && name != "2.bin",
          "no chunk or record file stays");
  }
  clearFolder();
  return 0;
}
