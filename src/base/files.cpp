#include "base/files.h"

#include <dirent.h>    // opendir, readdir
#include <fcntl.h>     // open, O_EXCL, O_NOFOLLOW
#include <signal.h>    // kill
#include <sys/mman.h>  // mmap, munmap
#include <sys/stat.h>  // fstat, fchmod, umask
#include <unistd.h>    // close, getpid, write, fsync, unlink

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/block_release.h"
#include "base/cleanup.h"
#include "base/file_env.h"

namespace qv {

bool joinPath(char* out, size_t width, const char* folder, const char* name) {
  size_t f = std::strlen(folder);
  bool hasSeparator = f > 0 && folder[f - 1] == kPathSeparator;
  int n = std::snprintf(out, width, "%s%s%s", folder, hasSeparator ? "" : "/", name);
  if (n < 0 || static_cast<size_t>(n) >= width) {
    if (width > 0) out[0] = '\0';
    return false;
  }
  return true;
}

int createTempFile(const char* folder, const char* prefix, std::string* path) {
  // The name carries the process id in its first ten digits, so that a later
  // run can tell the file of a run that was killed (removeStaleTempFiles);
  // the count after it makes the names of one process differ.
  static unsigned next = 0;
  path->clear();
  char candidate[PATH_MAX];
  for (int attempt = 0; attempt < 100000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%0*lu%u", prefix, kTempPidDigits,
                  static_cast<unsigned long>(getpid()), next++ % 100000000u);
    if (!joinPath(candidate, sizeof candidate, folder, name)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    // The file is in the table of files to remove from the moment it exists.
    CleanupSignalsBlocked blocked;
    int fd = fileEnv().open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      trackFile(candidate);
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

FILE* createTempStream(const char* folder, const char* prefix, std::string* path) {
  const int fd = createTempFile(folder, prefix, path);
  if (fd < 0) return nullptr;
  FILE* f = fileEnv().stream(fd, "wb");
  if (f == nullptr) {
    fileEnv().close(fd);
    ::unlink(path->c_str());
    untrackFile(path->c_str());
    path->clear();
  }
  return f;
}

FILE* createWorkFile(const char* path, WorkFileMode mode) {
  ::unlink(path);
  const bool read = mode == WorkFileMode::WriteAndRead;
  int fd = fileEnv().open(
      path, (read ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = fileEnv().stream(fd, read ? "w+b" : "wb");
  if (f == nullptr) fileEnv().close(fd);
  return f;
}

int rewriteWorkFile(const char* path) {
  int fd = fileEnv().open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd >= 0) {
    struct stat st {};
    // Anything else (a link to another file, someone else's file) is
    // replaced as createWorkFile replaces it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        st.st_uid == ::geteuid())
      return fd;
    fileEnv().close(fd);
  }
  ::unlink(path);
  return fileEnv().open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

FILE* openInputFile(const char* path) {
  // Opened through the seam; read as a plain stream, whose descriptor the
  // readers look at for the size.
  const int fd = fileEnv().open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

bool readStream(FILE* file, std::string& bytes) {
  // The size, where the stream has one, saves growing the buffer step by step.
  // Only a regular file's: the end a folder seeks to is no size at all.
  size_t size = 0;
  struct stat st {};
  const bool regular = ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  const long start = regular ? std::ftell(file) : -1;
  if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end > start) size = static_cast<size_t>(end - start);
    std::fseek(file, start, SEEK_SET);
  }
  bytes.resize(size);
  size_t got = size > 0 ? std::fread(bytes.data(), 1, size, file) : 0;
  bytes.resize(got);
  char block[1 << 16];
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  return std::ferror(file) == 0;
}

ReadResult readWholeFile(const char* path, std::string& bytes) {
  bytes.clear();
  FileEnv& env = fileEnv();
  const int fd = env.open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return ReadResult::CannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    env.close(fd);
    return ReadResult::NotARegularFile;
  }
  bool read = true;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    char block[64 * 1024];
    for (;;) {
      const ssize_t n = env.read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read = false;
      if (n <= 0) break;
      bytes.append(block, static_cast<size_t>(n));
    }
  } catch (...) {
    env.close(fd);
    throw;
  }
  const int err = errno;
  env.close(fd);
  errno = err;
  if (!read) {
    bytes.clear();
    return ReadResult::ReadError;
  }
  return ReadResult::Done;
}

PieceFile::~PieceFile() { close(); }

void PieceFile::close() {
  if (data_ != nullptr) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  pages_.clear();
}

ReadResult PieceFile::open(const char* path) {
  close();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadResult::CannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::NotARegularFile;
  }
  const auto size = static_cast<size_t>(st.st_size);
  if (size > 0) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      return ReadResult::ReadError;
    }
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    pages_.assign((size + kPage - 1) / kPage, false);
  }
  fd_ = fd;
  return ReadResult::Done;
}

bool PieceFile::readPiece(size_t offset, size_t size) const {
  if (offset >= size_) return size == 0 || offset == size_;
  const size_t end = std::min(size_, offset + std::min(size, size_ - offset));
  size_t page = offset / kPage;
  const size_t lastPage = (end - 1) / kPage;
  while (page <= lastPage) {
    if (pages_[page]) {
      ++page;
      continue;
    }
    // One read for each run of pages not read yet.
    size_t runEnd = page;
    while (runEnd <= lastPage && !pages_[runEnd]) ++runEnd;
    const size_t from = page * kPage;
    const size_t to = std::min(size_, runEnd * kPage);
    size_t done = 0;
    while (from + done < to) {
      const ssize_t n =
          ::pread(fd_, data_ + from + done, to - from - done, static_cast<off_t>(from + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = 0;  // the file is shorter than when it was opened
        return false;
      }
      done += static_cast<size_t>(n);
    }
    for (size_t k = page; k < runEnd; ++k) pages_[k] = true;
    page = runEnd;
  }
  return true;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = fileEnv().write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A file this large that is written once and renamed into place goes to
// the disk straight from the caller's memory where the file system takes
// it (O_DIRECT), in blocks through one small aligned buffer: every page the
// system's cache would take for it is new memory, which a system that hands
// its free memory back to its host sets up far slower than the copy costs.
constexpr size_t kDirectWriteBytes = size_t{1} << 20;
constexpr size_t kDirectAlign = 4096;  // of memory, offsets and sizes; any disk's block divides it
constexpr size_t kDirectBlock = size_t{1} << 20;

struct FreeAligned {
  void operator()(char* p) const { std::free(p); }
};

// The parts one after another from the file's start (its offset 0).
bool writeParts(int fd, std::initializer_list<std::string_view> parts) {
  size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  const int flags = ::fcntl(fd, F_GETFL);
  std::unique_ptr<char, FreeAligned> block;
  if (total >= kDirectWriteBytes && flags >= 0)
    block.reset(static_cast<char*>(std::aligned_alloc(kDirectAlign, kDirectBlock)));
  if (!block || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) {
    for (std::string_view part : parts)
      if (!writeAll(fd, part)) return false;
    return true;
  }
  bool direct = true;
  const auto buffered = [&] {
    direct = false;
    return ::fcntl(fd, F_SETFL, flags) == 0;
  };
  // Writes the first n bytes of the block, n a multiple of the alignment.
  const auto flush = [&](size_t n) {
    for (size_t done = 0; done < n;) {
      if (!direct) return writeAll(fd, std::string_view(block.get() + done, n - done));
      const ssize_t w = fileEnv().write(fd, block.get() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      // A file system that refuses direct writes after all (or a short
      // one, which leaves the next unaligned) has the rest through its cache.
      if (w < 0 && errno == EINVAL) {
        if (!buffered()) return false;
        continue;
      }
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
      if (done % kDirectAlign != 0 && !buffered()) return false;
    }
    return true;
  };
  size_t used = 0;
  for (std::string_view part : parts) {
    while (!part.empty()) {
      const size_t n = std::min(part.size(), kDirectBlock - used);
      std::memcpy(block.get() + used, part.data(), n);
      used += n;
      part.remove_prefix(n);
      if (used == kDirectBlock) {
        if (!flush(used)) return false;
        used = 0;
      }
    }
  }
  const size_t whole = used / kDirectAlign * kDirectAlign;
  if (!flush(whole)) return false;
  // The last bytes, less than an aligned block, through the cache.
  if (used > whole && direct && !buffered()) return false;
  return writeAll(fd, std::string_view(block.get() + whole, used - whole));
}

// The rule the kernel applies when it opens a path (fs.protected_symlinks):
// in a sticky folder that everyone may write to (/tmp), a link is followed
// only when it belongs to the user or to the folder's owner, so a link that
// another user planted there cannot redirect the write to a file of ours.
bool mayFollowLink(const std::string& link, const struct stat& linkStat) {
  const size_t slash = link.rfind(kPathSeparator);
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : link.substr(0, slash);
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0) return true;  // renaming will say why
  const bool shared = (folderStat.st_mode & S_ISVTX) != 0 && (folderStat.st_mode & S_IWOTH) != 0;
  return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == folderStat.st_uid;
}

}  // namespace

ReplaceResult replacementTarget(const std::string& path, std::string* target) {
  std::string at = path;
  // As many links as the system itself follows in one path.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return ReplaceResult::Done;  // creating it will say why
      *target = at;
      return ReplaceResult::Done;
    }
    if (S_ISREG(st.st_mode)) {
      *target = at;
      return ReplaceResult::Done;
    }
    if (!S_ISLNK(st.st_mode)) return ReplaceResult::NotARegularFile;
    if (!mayFollowLink(at, st)) {
      *target = at;
      return ReplaceResult::ForeignLink;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    if (n < 0) return ReplaceResult::NotARegularFile;
    link[n] = '\0';
    // A relative link is relative to the folder that holds it.
    const size_t slash = at.rfind(kPathSeparator);
    if (link[0] == kPathSeparator || slash == std::string::npos)
      at = link;
    else
      at = at.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return ReplaceResult::NotARegularFile;
}

ReplaceResult prepareReplacement(const std::string& requested,
                                 std::initializer_list<std::string_view> parts,
                                 PreparedFile* prepared) {
  prepared->temp.clear();
  std::string path = requested;
  switch (replacementTarget(requested, &path)) {
    case ReplaceResult::Done: break;
    case ReplaceResult::ForeignLink: errno = EACCES; return ReplaceResult::ForeignLink;
    default:
      if (errno != ELOOP) errno = EINVAL;
      return ReplaceResult::NotARegularFile;
  }
  const size_t slash = path.rfind(kPathSeparator);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp;
  const int fd = createTempFile(folder.c_str(), ("." + base + ".").c_str(), &temp);
  if (fd < 0) return ReplaceResult::CannotCreate;
  // The temporary file was made private; the new file gets the mode of the
  // one it replaces (a read-only database stays read-only), or the mode a
  // newly created file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 0777;
  bool ok = ::fchmod(fd, mode) == 0;
  ok = ok && writeParts(fd, parts);
  ok = ok && fileEnv().sync(fd) == 0;
  int err = errno;
  if (fileEnv().close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    removeWorkingFile(temp);
    errno = err;
    return ReplaceResult::CannotWrite;
  }
  prepared->path = path;
  prepared->temp = temp;
  return ReplaceResult::Done;
}

ReplaceResult commitReplacement(PreparedFile& prepared) {
  // The file replaced is held open over the rename, so that freeing it is
  // left to the releasing thread rather than done by the rename.
  struct stat old {};
  const int previous =
      ::stat(prepared.path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
          ? ::open(prepared.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
          : -1;
  if (fileEnv().rename(prepared.temp.c_str(), prepared.path.c_str()) != 0) {
    const int err = errno;
    if (previous >= 0) ::close(previous);
    discardReplacement(prepared);
    errno = err;
    return ReplaceResult::CannotRename;
  }
  if (previous >= 0) closeLater(previous);
  untrackFile(prepared.temp.c_str());
  prepared.temp.clear();
  return ReplaceResult::Done;
}

void discardReplacement(PreparedFile& prepared) {
  if (!prepared.temp.empty()) removeWorkingFile(prepared.temp);
  prepared.temp.clear();
}

ReplaceResult replaceFile(const std::string& requested,
                          std::initializer_list<std::string_view> parts) {
  PreparedFile prepared;
  const ReplaceResult result = prepareReplacement(requested, parts, &prepared);
  return result == ReplaceResult::Done ? commitReplacement(prepared) : result;
}

bool privateFolder(const char* base, std::string* path, std::string* why) {
  const uid_t uid = ::geteuid();
  char name[64];
  std::snprintf(name, sizeof name, "qvmakerc-%lu", static_cast<unsigned long>(uid));
  char joined[PATH_MAX];
  why->clear();
  if (!joinPath(joined, sizeof joined, base, name)) {
    *why = "its path is too long";
    return false;
  }
  *path = joined;
  if (::mkdir(joined, 0700) != 0 && errno != EEXIST) {
    *why = std::strerror(errno);
    return false;
  }
  // Whatever stands there now, made by us or before us, is checked: the
  // working files have fixed names, so the folder must be ours alone.
  struct stat st {};
  if (::lstat(joined, &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    *why = "it is a link";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = "it is not a folder";
    return false;
  }
  if (st.st_uid != uid) {
    *why = "it belongs to another user";
    return false;
  }
  return true;
}

size_t removeStaleTempFiles(const char* folder, const char* prefix) {
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return 0;
  const size_t p = std::strlen(prefix);
  size_t removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strncmp(name, prefix, p) != 0) continue;
    const char* digits = name + p;
    const size_t n = std::strlen(digits);
    if (n <= static_cast<size_t>(kTempPidDigits) || std::strspn(digits, "0123456789") != n)
      continue;
    const long pid = std::strtol(std::string(digits, kTempPidDigits).c_str(), nullptr, 10);
    // A process that still runs may be writing it, whoever it is.
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    char path[PATH_MAX];
    if (!joinPath(path, sizeof path, folder, name)) continue;
    struct stat st {};
    // Only the user's own files: in a shared folder the others are theirs.
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlink(path) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void removeWorkingFile(std::string& path) {
  if (!path.empty()) {
    std::remove(path.c_str());
    untrackFile(path.c_str());
  }
  path.clear();
  path.shrink_to_fit();
}

}  // namespace qv
