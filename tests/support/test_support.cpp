/*
 * Supplies the tests with temporary folders, file helpers, child programs and a fed FIFO. A
 * RunningProgram prepares arguments and environment, forks, and sends the child's output to two
 * temporary files; wait() collects the exit status and then reads them, and the destructor waits
 * if nobody has and removes them. runProgram() and runCompiler() do all this in one call. A
 * PipeFeeder writes from its own thread until its block is done, the reader leaves or the object
 * is destroyed.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>           // setgroups
#include <pthread.h>       // pthread_sigmask
#include <pwd.h>           // getpwnam
#include <sys/resource.h>  // setrlimit
#include <sys/stat.h>      // mkfifo
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace qvtest {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X characters, so it needs a string it can change.
  std::string pattern = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code forms keep the destructor from throwing. The owner's rights come back first,
  // since a test may have taken them from the folder and its files could then not be removed.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string; no error is raised.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> listFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

static std::string drain(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

namespace {

struct Account {
  uid_t uid;
  gid_t gid;
};

// The account an unprivileged child runs as; looked up before any fork.
Account nobody() {
  const passwd* p = ::getpwnam("nobody");
  return p != nullptr ? Account{p->pw_uid, p->pw_gid} : Account{65534, 65534};
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env,
                               const ChildSetup& setup) {
  // Output goes through files, so a large output can never block the child.
  char outName[] = "/tmp/qvtest-out-XXXXXX";
  char errName[] = "/tmp/qvtest-err-XXXXXX";
  outFd_ = ::mkstemp(outName);
  errFd_ = ::mkstemp(errName);
  if (outFd_ < 0 || errFd_ < 0) throw std::runtime_error("mkstemp failed");
  outName_ = outName;
  errName_ = errName;
  // Everything the child needs is made here: between fork and exec only
  // system calls are safe.
  std::vector<char*> argv;
  // exec takes pointers to non-const char but does not change the strings. They point into program
  // and args, which live until the constructor returns.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Only the first equals sign separates: A=b=c is the variable A with the value b=c.
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value == kUnset)
      vars.erase(name);
    else
      vars[name] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once entries is complete, because a growing vector moves its strings
  // and would leave them dangling.
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Only root can change to another user, so for any other caller the flag has no effect.
  const bool switchUser = setup.unprivileged && ::geteuid() == 0;
  const Account account = switchUser ? nobody() : Account{0, 0};
  // The user nobody may not be able to reach the program through its path
  // (a build below a private folder), so it is opened here and run by handle.
  const int programFd = switchUser ? ::open(program.c_str(), O_RDONLY | O_CLOEXEC) : -1;

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // From here to exec the child leaves through _exit, so it does not flush stdio buffers copied
  // from the parent. Status 126 means that a limit or the user could not be set, 127 that the
  // folder could not be entered or the program not started.
  if (pid_ == 0) {
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(outFd_, 1);
    ::dup2(errFd_, 2);
    const struct {
      int resource;
      long long value;
    } limits[] = {{RLIMIT_FSIZE, setup.fileSizeLimit},
                  {RLIMIT_CPU, setup.cpuSeconds},
                  {RLIMIT_AS, setup.addressSpace}};
    for (const auto& l : limits) {
      if (l.value < 0) continue;
      // The soft and the hard limit get the same value. A negative one was skipped above and keeps
      // what was inherited.
      const rlimit limit = {static_cast<rlim_t>(l.value), static_cast<rlim_t>(l.value)};
      if (::setrlimit(l.resource, &limit) != 0) ::_exit(126);
    }
    // The groups go first: after setuid the process no longer has the right to change them.
    if (switchUser &&
        (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0))
      ::_exit(126);
    // Entered after the change of user, so the folder's permissions are tested against the account
    // the program runs as.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (programFd >= 0)
      ::fexecve(programFd, argv.data(), envp.data());
    else
      ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (programFd >= 0) ::close(programFd);
  wallSeconds_ = setup.wallSeconds;
}

// Collects the result once; a second call finds no process and returns the default exit code of
// -1.
RunResult RunningProgram::wait() {
  RunResult r;
  if (pid_ < 0) return r;
  int status = 0;
  if (wallSeconds_ >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds_);
    // waitpid has no timeout, so the child is polled every 5 milliseconds; 0 means that it is
    // still running.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        // The killed child still has to be reaped, which also puts the signal into status for the
        // exit code below.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL is 9 and gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(outFd_, 0, SEEK_SET);
  ::lseek(errFd_, 0, SEEK_SET);
  // The child's writes moved the offset it shares with these handles. Without the rewinds above,
  // reading would start at the end and find nothing.
  r.out = drain(outFd_);
  r.err = drain(errFd_);
  return r;
}

void RunningProgram::signal(int sig) {
  // After wait() pid_ is -1, and kill with -1 would signal every process the caller may reach.
  if (pid_ > 0) ::kill(pid_, sig);
}

RunningProgram::~RunningProgram() {
  // Reaps a program nobody waited for. Without a wall limit this blocks until it ends.
  if (pid_ > 0) wait();
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
  if (!outName_.empty()) ::unlink(outName_.c_str());
  if (!errName_.empty()) ::unlink(errName_.c_str());
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     const ChildSetup& setup) {
  RunningProgram running(program, args, cwd, env, setup);
  return running.wait();
}

RunResult runCompiler(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& temp, std::map<std::string, std::string> env,
                      const ChildSetup& setup) {
  // emplace leaves an existing entry alone, so a TEMP given by the caller wins, even one that asks
  // for its removal.
  env.emplace("TEMP", temp);
  return runProgram(QVMAKERC_PATH, args, cwd, env, setup);
}

PipeFeeder::PipeFeeder(const fs::path& path, std::string block, Feed feed) : path_(path) {
  // The FIFO is made before the thread starts, so run() can count on finding it.
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
  thread_ = std::thread(&PipeFeeder::run, this, std::move(block), feed);
}

PipeFeeder::~PipeFeeder() {
  // run() checks the flag in each of its loops. A write waiting on a full pipe returns only when
  // the reader reads or closes.
  stop_ = true;
  thread_.join();
}

void PipeFeeder::run(std::string block, Feed feed) {
  // A reader that ends makes write fail with EPIPE, not kill the tests.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  int fd = -1;
  while (!stop_) {
    // Without a reader a non-blocking open fails at once (ENXIO).
    fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stopped before a reader came, so there is nothing to close.
  if (fd < 0) return;
  connected_ = true;
  // Blocking writes from here; the reader's end closing fails them.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  do {
    // A write to a pipe may take only part of the block, so done moves on by what was accepted and
    // the rest follows.
    for (size_t done = 0; done < block.size() && !stop_;) {
      const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return;
      }
      done += static_cast<size_t>(n);
    }
    wrote_ = true;
  } while (feed == Feed::Endless && !stop_);
  // While this end stays open the reader sees no end of input and waits for more; the close below
  // ends that.
  while (feed == Feed::OnceAndHold && !stop_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::close(fd);
}

std::string banner() {
  return "Glossaview Dictionary Compiler, copyright (c) 2026 the Glosswork project\n"
         "Built by the Glosswork developers; see the manual for help\n";
}

uint32_t testSeed() {
  const char* fixed = std::getenv("QV_TEST_SEED");
  // A value without leading digits counts as seed 0.
  const uint32_t seed = fixed != nullptr ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10))
                                         : std::random_device{}();
  std::printf("seed %u (QV_TEST_SEED=%u repeats it)\n", seed, seed);
  return seed;
}

}  // namespace qvtest
