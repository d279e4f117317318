// A regular file's bytes mapped into memory in place of a copy read into
// fresh memory: the pages the system already caches for the file are the
// bytes, so a large word list costs no new memory to hold. The mapping is
// private and writable: a byte written changes only this process's copy of
// its page.
//
// A file changed while it is mapped changes what the mapping reads; one cut
// short would end its reader with SIGBUS on the first page past its new
// end. The mapping is guarded instead: such a read finds zero bytes from
// that page on. The map says whether the file was cut or written since it
// was mapped, for its user to refuse what it read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qv {

struct FileMap {
  char* bytes = nullptr;  // size bytes of the file, then at least one zero byte
  size_t size = 0;
  size_t reserved = 0;  // the whole mapping, whole pages
  int guard = -1;       // the guard's slot
  int fd = -1;          // the file, kept open to see it change
  // The file as it was mapped.
  dev_t device = 0;
  ino_t inode = 0;
  int64_t changedNs = 0;   // status change time
  int64_t modifiedNs = 0;  // modification time
};

// Maps the first size bytes of fd (size > 0); false when it cannot be
// mapped or guarded (the caller then reads the file).
[[nodiscard]] bool mapFile(int fd, size_t size, FileMap& map);

// Ends the mapping and its guard; map is empty afterwards.
void unmapFile(FileMap& map);

// True once a read of the mapping met the end of a file cut short, or when
// the file is no longer as it was mapped (cut, written or replaced).
bool fileMapChanged(const FileMap& map);

}  // namespace qv
