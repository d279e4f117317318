// File helpers: joining paths, temporary and working files made without
// following links, opening and reading input files, replacing a file
// atomically, removal. No process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr char kPathSeparator = '/';

// Joins folder, separator and name into out (of the given width). Returns
// false, with out empty, when the result does not fit.
bool joinPath(char* out, size_t width, const char* folder, const char* name);

// Makes a new, empty file in folder named prefix followed by a decimal
// number (the process id in kTempPidDigits digits, then a count), created exclusively (an existing
// file or link of that name is never reused or followed), and returns its descriptor, open for
// writing (mode 0600), with its path in *path; -1 with *path empty when no file could be made.
// Writing through the descriptor, rather than opening the name again, keeps a file put in its place
// meanwhile from receiving the data. The file is tracked for removal (base/cleanup.h) until
// removeWorkingFile or untrackFile.
int createTempFile(const char* folder, const char* prefix, std::string* path);

// The digits of the process id that begin the number of a temporary name.
inline constexpr int kTempPidDigits = 10;

// Removes the files in folder named by createTempFile with prefix whose
// process no longer runs (a run ended by SIGKILL or the out-of-memory
// killer, which no clean-up outlives), and only the user's own regular
// files. Returns how many were removed.
size_t removeStaleTempFiles(const char* folder, const char* prefix);

// createTempFile as a binary output stream; nullptr when none could be made.
FILE* createTempStream(const char* folder, const char* prefix, std::string* path);

enum class WorkFileMode { Write, WriteAndRead };

// Creates a working file of a fixed name for binary writing (and reading
// back, with WriteAndRead): whatever stands at path is removed first and the
// file is created exclusively without following a link, so a link planted in
// a shared working folder can never redirect the write. nullptr when it
// cannot be created.
FILE* createWorkFile(const char* path, WorkFileMode mode = WorkFileMode::Write);

// Like createWorkFile, but as a file descriptor open for writing, and a
// regular file of this user's with one link that already stands at path is
// written over from its start instead of being removed: the system then
// keeps the pages that cache it, where a new file would need as many fresh
// ones. The caller, whose threads write it with pwrite at their offsets,
// cuts the file to what it wrote (ftruncate). It is opened through the file
// seam, to be written with its writeAt and closed with its close. -1 when it
// cannot be opened nor created.
int rewriteWorkFile(const char* path);

// Opens a file for binary reading; a folder counts as a file that cannot be
// opened (errno EISDIR), since reading one fails only later, part way.
FILE* openInputFile(const char* path);

// Reads everything from the stream's position to its end into bytes. False
// on a read error.
bool readStream(FILE* file, std::string& bytes);

enum class ReadResult { Done, CannotOpen, NotARegularFile, ReadError };

// Reads the whole regular file at path into bytes. On CannotOpen and
// ReadError errno says why; a folder, a device or a pipe is NotARegularFile.
ReadResult readWholeFile(const char* path, std::string& bytes);

// A regular file read in pieces with pread into a private buffer of its
// size: only the pieces asked for are read, whole pages at a time, and each
// only once. A file cut short while it is open gives a short read, which
// readPiece reports, never the SIGBUS that touching a mapping of the file
// past its new end would raise. The buffer is an anonymous mapping, whose
// pages cost nothing until a piece is read into them. A piece is read on
// first use from const code, so one PieceFile is not used by several
// threads at once.
class PieceFile {
 public:
  PieceFile() = default;
  ~PieceFile();
  PieceFile(const PieceFile&) = delete;
  PieceFile& operator=(const PieceFile&) = delete;

  // Opens the file and reads nothing yet. The results and their meaning are
  // readWholeFile's; an empty file has no bytes.
  ReadResult open(const char* path);
  // The buffer: a piece not read yet holds 0 bytes.
  const uint8_t* data() const { return data_; }
  // The size when opened.
  size_t size() const { return size_; }
  // Makes the bytes from offset on, size of them (held to the file's size
  // when opened), read. False when the file no longer holds them all (cut
  // short, or a read error: errno then says which, 0 for a short file).
  bool readPiece(size_t offset, size_t size) const;

 private:
  static constexpr size_t kPage = 4096;
  void close();
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  mutable std::vector<bool> pages_;  // each page of the buffer read yet
};

enum class ReplaceResult {
  Done,
  NotARegularFile,
  ForeignLink,
  CannotCreate,
  CannotWrite,
  CannotRename
};

// The file that replacing path writes: path itself, or for a symbolic link
// the link's final target (followed through every link, also when it does
// not exist yet). NotARegularFile when something other than a regular file
// stands there (a FIFO, a device, a folder) or the links do not end;
// ForeignLink, with the link in *target, for a link that another user put in
// a sticky, world-writable folder (the kernel's fs.protected_symlinks rule:
// only the user's own links and those of the folder's owner are followed);
// otherwise Done.
ReplaceResult replacementTarget(const std::string& path, std::string* target);

// Replaces the file at path by one holding the parts one after another:
// they go to a new file beside it (createTempFile: exclusive, no link
// followed), given the mode a newly created file would have, synced to disk
// and renamed over path only when complete, so a failure never leaves half
// a file nor loses the one that stood there. On failure the new file is gone
// and errno says why. An existing path that is not a regular file is never
// replaced (NotARegularFile, nothing written); a link at path keeps standing
// and the file it leads to is replaced, through a new file beside that one
// (replacementTarget); another user's link in a shared sticky folder is
// never followed (ForeignLink, nothing written).
ReplaceResult replaceFile(const std::string& path, std::initializer_list<std::string_view> parts);

// replaceFile in two steps, so that files that belong together are put in
// place only once every one of them is written: prepareReplacement writes
// the new file beside the one it replaces (nothing changes at path) and
// commitReplacement renames it over path; discardReplacement removes a new
// file not committed. The results are replaceFile's.
struct PreparedFile {
  std::string path;  // what is replaced: path, or the end of its links
  std::string temp;  // the new file, empty once committed or discarded
};
ReplaceResult prepareReplacement(const std::string& path,
                                 std::initializer_list<std::string_view> parts,
                                 PreparedFile* prepared);
ReplaceResult commitReplacement(PreparedFile& prepared);
void discardReplacement(PreparedFile& prepared);

// The user's own folder below base ("base/qvmakerc-UID"): made with mode
// 0700 when missing; an existing one must be a folder, not a link, and
// belong to the user. Returns false, with *why saying what stood there,
// when it cannot be used.
bool privateFolder(const char* base, std::string* path, std::string* why);

// Deletes the file (a missing one is ignored), forgets it for the clean-up
// and releases the path.
void removeWorkingFile(std::string& path);

}  // namespace qv
