#include "reader/open_dictionary_files.h"

#include <fcntl.h>     // open, O_EXCL, O_NOFOLLOW
#include <spawn.h>     // posix_spawn
#include <sys/stat.h>  // lstat
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // access, unlink, rmdir

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/printable.h"

extern char** environ;

namespace qv {

namespace {

std::string stemOf(const std::string& path, std::string_view suffix) {
  return path.substr(0, path.size() - suffix.size());
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string cannotWrite(const std::string& path, ReplaceResult result) {
  const std::string shown = printableBytes(path);
  switch (result) {
    case ReplaceResult::NotARegularFile: return "cannot write " + shown + ": not a regular file";
    case ReplaceResult::ForeignLink: {
      std::string link;
      replacementTarget(path, &link);
      return "cannot write " + shown + ": " + printableBytes(link) +
             " is a link of another user in a shared folder; it is not followed";
    }
    default: return "cannot write " + shown + ": " + std::strerror(errno);
  }
}

// The files of one dictionary, put in place together: each is written
// beside the file it replaces first, and only when all are written are they
// renamed into place, the index that names the others last. So an export
// that fails leaves no part of a dictionary: what was written is removed,
// and one that could not be put in place takes those put before it away.
class FileSet {
 public:
  explicit FileSet(WrittenFiles& out) : out_(out) {}
  ~FileSet() {
    for (Prepared& p : prepared_) discardReplacement(p.file);
  }
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  bool add(const std::string& path, std::string_view bytes) {
    Prepared p{path, {}};
    const ReplaceResult result = prepareReplacement(path, {bytes}, &p.file);
    if (result != ReplaceResult::Done) {
      out_.error = cannotWrite(path, result);
      return false;
    }
    prepared_.push_back(std::move(p));
    return true;
  }

  bool commit() {
    for (size_t i = 0; i < prepared_.size(); ++i) {
      const ReplaceResult result = commitReplacement(prepared_[i].file);
      if (result == ReplaceResult::Done) continue;
      out_.error = cannotWrite(prepared_[i].path, result);
      for (size_t k = 0; k < i; ++k) ::unlink(prepared_[k].file.path.c_str());
      return false;
    }
    for (const Prepared& p : prepared_) out_.written.push_back(p.path);
    return true;
  }

 private:
  struct Prepared {
    std::string path;  // as asked for
    PreparedFile file;
  };
  WrittenFiles& out_;
  std::vector<Prepared> prepared_;
};

// A file or link of an earlier dictionary that would be read in place of,
// or with, the new files; a folder or device of that name is left alone.
void removeStale(const std::string& path, WrittenFiles& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return;
  if (::unlink(path.c_str()) == 0) out.removed.push_back(path);
}

// Runs dictzip on a copy of the data in a folder of our own (mode 0700, so
// nothing can be put in the way of the file it writes) and reads back what
// it wrote. False with *error set when it could not.
bool dictzipped(const std::string& dictzip, const std::string& besideFolder, std::string_view plain,
                std::string& compressed, std::string* error) {
  std::string folder = besideFolder + "/.qvdump-dictzip-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    *error = "cannot make a folder for dictzip in " + printableBytes(besideFolder) + ": " +
             std::strerror(errno);
    return false;
  }
  const std::string data = folder + "/data.dict";
  const std::string packed = data + ".dz";
  bool ok = false;
  const int fd = ::open(data.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    size_t done = 0;
    while (done < plain.size()) {
      const ssize_t n = ::write(fd, plain.data() + done, plain.size() - done);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && done == plain.size();
  }
  if (!ok) *error = "cannot write the data for dictzip: " + std::string(std::strerror(errno));
  if (ok) {
    // Its own messages are not ours to show: its exit status says enough.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = dictzip;
    std::string argument = data;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    int status = 0;
    const int spawned = ::posix_spawn(&pid, dictzip.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ok = false;
      *error = "cannot run " + printableBytes(dictzip) + ": " + std::strerror(spawned);
    } else {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           readWholeFile(packed.c_str(), compressed) == ReadResult::Done;
      if (!ok) *error = printableBytes(dictzip) + " failed";
    }
  }
  ::unlink(data.c_str());
  ::unlink(packed.c_str());
  ::rmdir(folder.c_str());
  return ok;
}

// The other form's index beside: the two forms of one name share NAME.dict,
// so writing one would take the other's articles.
bool otherFormBeside(const std::string& stem, const char* ownSuffix, const char* otherSuffix,
                     WrittenFiles& out) {
  struct stat st {};
  const std::string other = stem + otherSuffix;
  if (::lstat(other.c_str(), &st) != 0) return false;
  out.error = "cannot write " + printableBytes(stem + ownSuffix) + ": " + printableBytes(other) +
              " stands beside it, and a StarDict dictionary and a dictd database of one name " +
              "would share " + printableBytes(stem + ".dict") + "; give another name";
  return true;
}

}  // namespace

std::string findProgram(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

std::vector<std::string> stardictPaths(const std::string& ifoPath, bool dictzip) {
  const std::string stem = stemOf(ifoPath, kStardictSuffix);
  return {stem + (dictzip ? ".dict.dz" : ".dict"), stem + ".idx", ifoPath};
}

std::vector<std::string> dictdPaths(const std::string& indexPath) {
  return {stemOf(indexPath, kDictdSuffix) + ".dict", indexPath};
}

WrittenFiles writeStardict(const std::string& ifoPath, const StardictFiles& files,
                           const std::string& dictzip) {
  WrittenFiles out;
  const std::vector<std::string> paths = stardictPaths(ifoPath, !dictzip.empty());
  const std::string stem = stemOf(ifoPath, kStardictSuffix);
  if (otherFormBeside(stem, kStardictSuffix, kDictdSuffix, out)) return out;
  FileSet set(out);
  std::string compressed;
  if (!dictzip.empty() &&
      !dictzipped(dictzip, folderOf(ifoPath), files.dict, compressed, &out.error))
    return out;
  if (!set.add(paths[0], dictzip.empty() ? std::string_view(files.dict) : compressed) ||
      !set.add(paths[1], files.idx) || !set.add(paths[2], files.ifo) || !set.commit())
    return out;
  // StarDict reads NAME.dict.dz before NAME.dict and NAME.idx.gz before
  // NAME.idx, takes NAME.syn for alternate forms and keeps offsets of the
  // index in NAME.idx.oft: any of them left from an earlier dictionary of the
  // name would answer with its articles. A NAME.dict beside a new .dict.dz
  // is never read.
  if (dictzip.empty()) removeStale(stem + ".dict.dz", out);
  for (const char* suffix : {".idx.gz", ".idx.oft", ".syn", ".syn.dz", ".syn.oft"})
    removeStale(stem + suffix, out);
  return out;
}

WrittenFiles writeDictd(const std::string& indexPath, const DictdFiles& files) {
  WrittenFiles out;
  const std::string stem = stemOf(indexPath, kDictdSuffix);
  if (otherFormBeside(stem, kDictdSuffix, kStardictSuffix, out)) return out;
  const std::vector<std::string> paths = dictdPaths(indexPath);
  FileSet set(out);
  if (!set.add(paths[0], files.dict) || !set.add(paths[1], files.index) || !set.commit())
    return out;
  // The compressed data of an earlier dictionary of the name, which a
  // server's configuration names more often than the plain one.
  removeStale(stem + ".dict.dz", out);
  return out;
}

}  // namespace qv
