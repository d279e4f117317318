// A regular file's bytes mapped into memory in place of a copy read into
// fresh memory: the pages the system already caches for the file are the
// bytes, so a large word list costs no new memory to hold. The mapping is
// private and writable: a byte written changes only this process's copy of
// its page.
//
// A file cut short while it is mapped would end its reader with SIGBUS on
// the first page past its new end. The mapping is guarded instead: such a
// read finds zero bytes from that page on, and the map says that the file
// was cut, for its user to refuse what it read.
#pragma once

#include <cstddef>

namespace qv {

struct FileMap {
  char* bytes = nullptr;  // size bytes of the file, then at least one zero byte
  size_t size = 0;
  size_t reserved = 0;  // the whole mapping, whole pages
  int guard = -1;       // the guard's slot
};

// Maps the first size bytes of fd (size > 0); false when it cannot be
// mapped or guarded (the caller then reads the file).
[[nodiscard]] bool mapFile(int fd, size_t size, FileMap& map);

// Ends the mapping and its guard; map is empty afterwards.
void unmapFile(FileMap& map);

// True once a read of the mapping met the end of a file cut short.
bool fileMapCut(const FileMap& map);

}  // namespace qv
