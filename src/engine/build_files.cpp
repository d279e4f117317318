/*
 * Makes and recognises the names of a build's files in the working folder, writes those files and
 * deletes them again. The name makers and the name tests share one tag per kind, so a name made
 * here is recognised here while its numbers fit their fixed digit widths. A record goes from
 * keepRecord through writeRecordFile to writeWorkingFile, which does the writing and hands back
 * the error text instead of reporting it. Removal goes by the names found in the folder, not by a
 * list of what was written, so it also clears what an earlier build left.
 */
#include "engine/build_files.h"

#include <dirent.h>  // opendir, readdir

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/printable.h"
#include "engine/report.h"
#include "engine/settings.h"

namespace qv {

void reportNoWorkingFile(const char* folder) {
  // errno is taken first, before formatting the message can change it.
  setFatalReason(errno);
  reportFatal("could not create a working file in %s folder\n", printableBytes(folder).c_str());
}

// The caller passes the error because the removal below may overwrite errno.
void dropDump(const std::string& path, int error) {
  std::remove(path.c_str());
  reportNotice(
      "qvmakerc warning: could not write the debug file %s (%s); it was removed and the "
      "build goes on without it",
      printableBytes(path).c_str(), std::strerror(error));
}

void reportForeignLink(const char* link) {
  reportFatal(
      "%s is a link of another user in a shared folder; it is not followed: write the "
      "database elsewhere or remove the link\n",
      printableBytes(link).c_str());
}

namespace {

bool digitsAt(const std::string& s, size_t pos, size_t n) {
  if (s.size() < pos + n) return false;
  for (size_t i = pos; i < pos + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The range must have passed digitsAt; six digits at most are read here, which fit a long.
long numberAt(const std::string& s, size_t pos, size_t n) {
  long v = 0;
  for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool hasPrefix(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A record file missing from this list would not count as a build file, and removeBuildFiles would
// leave it behind.
constexpr const char* kFixedRecordFiles[] = {
    kHeaderRecordFile,    kPrefixRecordFile,         kWordIndexFile,
    kDefinitionIndexFile, kAboutRecordFile,          kAbbrRecordFile,
    kWordFontRecordFile,  kDefinitionFontRecordFile, kKeyboardRecordFile};

}  // namespace

const char* chunkFileTag(ChunkKind kind) { return kind == ChunkKind::Word ? "words" : "trans"; }

// The widths are minimums for printing but exact for parseChunkFileName, so first must stay below
// 1000000 and count below 100000 for the name to be recognised.
std::string chunkFileName(ChunkKind kind, long first, long count) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%06ld_%05ld.bin", chunkFileTag(kind), first, count);
  return name;
}

std::string dataRecordName(ChunkKind kind, long record) {
  char name[64];
  std::snprintf(name, sizeof name, "rec_%s_%06ld.bin", chunkFileTag(kind), record);
  return name;
}

// Looser than isDataRecordName: the star matches any text, not just six digits.
std::string dataRecordPattern(ChunkKind kind) {
  return std::string("rec_") + chunkFileTag(kind) + "_*.bin";
}

bool parseChunkFileName(const std::string& name, ChunkKind chunkKind, long* first, long* count) {
  // kind(5) _ first(6) _ count(5) .bin: the count stands at 13..17.
  const char* kind = chunkFileTag(chunkKind);
  const size_t k = std::strlen(kind);
  // words_000120_00045.bin has 5 + 1 + 6 + 1 + 5 + 4 = 22 characters and gives first 120 and count
  // 45. The exact length also makes the fixed positions read below valid.
  if (name.size() != k + 1 + 6 + 1 + 5 + 4 || !hasPrefix(name, kind)) return false;
  if (name[k] != '_' || name[k + 7] != '_' || name.compare(k + 13, 4, ".bin") != 0) return false;
  // The outputs are set only after this last test, so a refused name leaves them unchanged.
  if (!digitsAt(name, k + 1, 6) || !digitsAt(name, k + 8, 5)) return false;
  *first = numberAt(name, k + 1, 6);
  *count = numberAt(name, k + 8, 5);
  return true;
}

bool isDataRecordName(const std::string& name, ChunkKind kind) {
  const std::string prefix = std::string("rec_") + chunkFileTag(kind) + "_";
  return name.size() == prefix.size() + 6 + 4 && hasPrefix(name, prefix.c_str()) &&
         digitsAt(name, prefix.size(), 6) && name.compare(prefix.size() + 6, 4, ".bin") == 0;
}

bool isBuildFileName(const std::string& name) {
  long first = 0;
  long count = 0;
  for (ChunkKind kind : {ChunkKind::Word, ChunkKind::Definition})
    if (parseChunkFileName(name, kind, &first, &count) || isDataRecordName(name, kind)) return true;
  for (const char* fixed : kFixedRecordFiles)
    if (name == fixed) return true;
  return false;
}

// The listing also holds "." and ".." and any subfolders, so callers filter it by name.
std::vector<std::string> listWorkFolder() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(g_settings.workFolder);
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

bool workFile(const char* name, std::string& path) {
  char joined[kPathWidth];
  if (!joinPath(joined, sizeof joined, g_settings.workFolder, name)) {
    path.clear();
    reportFatal("working folder path is too long for %s\n", printableBytes(name).c_str());
    return false;
  }
  path = joined;
  return true;
}

bool writeWorkingFile(const char* name, const void* data, size_t size, std::string* failure) {
  char path[kPathWidth];
  if (!joinPath(path, sizeof path, g_settings.workFolder, name)) {
    *failure = "working folder path is too long for " + printableBytes(name) + "\n";
    return false;
  }
  FILE* f = createWorkFile(path);
  if (f == nullptr) {
    // The reason is recorded here while errno is fresh; the text waits in *failure for the caller
    // to report.
    setFatalReason(errno);
    *failure = "could not create " + printableBytes(path) + " file\n";
    return false;
  }
  // With size 0 nothing is passed to fwrite, so data may be null and the file is left empty.
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  int error = errno;
  // fclose flushes the buffered bytes, so a full disk may show only here. Its error replaces the
  // one saved above, which was kept because fclose may change errno.
  if (std::fclose(f) != 0) {
    error = errno;
  } else if (written) {
    return true;
  }
  setFatalReason(error);
  *failure = "could not write " + printableBytes(path) + " file\n";
  return false;
  return true;
}

bool writeRecordFile(const char* name, const void* data, size_t size) {
  std::string failure;
  if (writeWorkingFile(name, data, size, &failure)) return true;
  // The text goes in as an argument, since a percent sign in a path would be read as a format
  // directive.
  reportFatal("%s", failure.c_str());
  return false;
}

bool keepRecord(const char* name, const void* data, size_t size, std::vector<uint8_t>& into) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A caller may have built the record in into itself; assigning a vector from its own elements is
  // not allowed, so the copy is skipped.
  if (bytes != into.data()) into.assign(bytes, bytes + size);
  return !g_settings.debug || writeRecordFile(name, data, size);
}

void removeBuildFiles() {
  // The names are collected before the first removal, so the folder does not change while it is
  // being read.
  for (const std::string& name : listWorkFolder()) {
    if (!isBuildFileName(name)) continue;
    std::string path;
    if (workFile(name.c_str(), path)) std::remove(path.c_str());
  }
}

}  // namespace qv
