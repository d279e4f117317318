// What every build that writes a database does around its steps: the
// working folder's lock, the output path's check, the removal of what
// killed runs left. Shared by the file pipelines and the build from memory.
#pragma once

#include <fcntl.h>     // open
#include <sys/file.h>  // flock
#include <unistd.h>    // close

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/file_env.h"
#include "base/files.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

// Builds that share a working folder (make -j over several dictionaries) use
// fixed file names there, so one build at a time holds this lock from its
// first working file to its clean-up; the others wait for it. The lock file
// itself stays: removing it would let a waiting build lock a stale file.
class WorkFolderLock {
 public:
  WorkFolderLock() {
    char path[kPathWidth];
    if (!joinPath(path, sizeof path, g_settings.workFolder, "qvmakerc.lock")) return;
    fd_ = fileEnv().open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = fileEnv().open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd_ < 0 || tryLock()) return;
    // Waited for at the sink's pace when there is one (the editor keeps its
    // window alive meanwhile), else in one blocking call.
    for (;;) {
      const int wait = reportLockWait(g_settings.workFolder);
      if (wait < 0) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        return;
      }
      if (wait == 0) {
        given_up_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (tryLock()) return;
    }
  }
  // The wait was given up: the folder is not this build's.
  bool givenUp() const { return given_up_; }
  ~WorkFolderLock() {
    if (fd_ >= 0) fileEnv().close(fd_);  // closing releases the lock
  }
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

 private:
  // Taken, or refused for another reason than a holder: the build then goes
  // on without it.
  bool tryLock() const { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

  int fd_ = -1;
  bool given_up_ = false;
};

// A FIFO, a device or a folder at the output path is refused before any
// work is done (the report, and false); the writer checks again when it
// replaces the file.
[[nodiscard]] bool checkOutputPath();

// Removes the working copies and unfinished databases of earlier runs whose
// process is gone, and says so once.
void removeStaleTemporaries();

}  // namespace qv
