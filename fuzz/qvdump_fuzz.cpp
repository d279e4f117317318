// qvdump's commands in-process on arbitrary bytes as a database: info,
// verify, export (to a file, in every form) and lookup must each end with an exit code of
// 0, 1 or 2 and never crash; with -rss_limit_mb=256 a database that makes
// a command hold more than its bound is a finding too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvdump.h"

namespace {

std::string g_folder;

void removeFolder() {
  for (const char* name :
       {"db.pdb", "out.tab", "out_about.txt", "out_abbr.txt", "out_fntWords.txt",
        "out_fnt_trans.txt", "out_kbd.txt", "out.ifo", "out.idx", "out.dict", "out.index"})
    std::remove((g_folder + "/" + name).c_str());
  ::rmdir(g_folder.c_str());
}

void setUp() {
  g_folder = qvfuzz::makeFolder(removeFolder);
  qvfuzz::prepareMute(true);  // the commands print their results and messages
  // No dictzip to start for every input: the StarDict export stays in-process.
  ::setenv("PATH", g_folder.c_str(), 1);
}

int runCommand(std::vector<std::string> args) {
  args.insert(args.begin(), "qvdump");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return qv::dump::run(static_cast<int>(args.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  const std::string db = g_folder + "/db.pdb";
  {
    std::ofstream out(db, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // A headword from the middle of the file, to look up.
  std::string word = size > 200 ? std::string(reinterpret_cast<const char*>(data) + 180, 6) : "a";
  for (char& c : word)
    if (c == '\0') c = 'a';
  const std::vector<std::vector<std::string>> commands = {
      {"info", db},
      {"verify", db},
      {"export", db, "--format=tab", "--outfile=" + g_folder + "/out.tab"},
      {"export", db, "--format=csv", "--outfile=" + g_folder + "/out.tab"},
      {"export", db, "--format=stardict", "--outfile=" + g_folder + "/out.ifo"},
      {"export", db, "--format=dictd", "--outfile=" + g_folder + "/out.index"},
      {"lookup", db, word},
  };
  for (const auto& command : commands) {
    qvfuzz::mute(true);
    const int code = runCommand(command);
    qvfuzz::mute(false);
    if (code < 0 || code > 2) {
      std::fprintf(stderr, "%s ended with exit code %d\n", command[0].c_str(), code);
      std::abort();
    }
  }
  return 0;
}
