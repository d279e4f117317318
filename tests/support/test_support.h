// Helpers shared by the test suites.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& bytes);
std::vector<std::string> listFiles(const fs::path& folder);  // sorted names

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// What the child is put under before the program starts.
struct ChildSetup {
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1 keeps the limit
  long long cpuSeconds = -1;     // RLIMIT_CPU; -1 keeps the limit
  long long addressSpace = -1;   // RLIMIT_AS in bytes; -1 keeps the limit
  // Killed (SIGKILL, exit code 137) when still running after this many
  // seconds; -1 waits for ever. For a child that may block, where a CPU
  // limit does not end it.
  long long wallSeconds = -1;
  // Run as the user nobody when the tests run as root, so that permission
  // bits stop the program as they stop an author; otherwise as the caller.
  bool unprivileged = false;
};

// A program started in the background; wait() collects its result.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, const std::map<std::string, std::string>& env,
                 const ChildSetup& setup = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  RunResult wait();
  // Sends a signal to the running program.
  void signal(int sig);

 private:
  int pid_ = -1;
  long long wallSeconds_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string outName_;
  std::string errName_;
};

// Runs a program with arguments in folder cwd. env holds the variables to
// set; a value of "\x01unset" removes the variable. Standard input is empty.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     const ChildSetup& setup = {});

// The compiler with TEMP set to temp (unless env says otherwise).
RunResult runCompiler(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& temp, std::map<std::string, std::string> env = {},
                      const ChildSetup& setup = {});

inline const char* kUnset = "\x01unset";

// Makes a FIFO at path and feeds it from a thread once a reader opens it:
// the block once and then the end of the input, the block once and then
// nothing while holding the pipe open, or the block again and again while
// the reader reads. Stopped and joined with the object; a reader that goes
// away ends the feeding.
enum class Feed { Once, OnceAndHold, Endless };
class PipeFeeder {
 public:
  PipeFeeder(const fs::path& path, std::string block, Feed feed);
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;
  bool connected() const { return connected_; }
  bool wroteBlock() const { return wrote_; }

 private:
  void run(std::string block, Feed feed);
  fs::path path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> wrote_{false};
  std::thread thread_;
};

// The seed of a randomised test: QV_TEST_SEED when set, so that a failed run
// can be repeated, otherwise a fresh one. Printed with how to repeat it.
uint32_t testSeed();

// The two banner lines the compiler prints first.
std::string banner();

}  // namespace qvtest
