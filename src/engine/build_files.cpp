#include "engine/build_files.h"

#include <dirent.h>  // opendir, readdir
#include <unistd.h>  // unlink

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/cleanup.h"
#include "base/files.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "format/db_format.h"

namespace qv {

void reportNoWorkingFile(const char* folder) {
  reportFatal("could not create a working file in %s folder\n", folder);
}

namespace {

bool digitsAt(const std::string& s, size_t pos, size_t n) {
  if (s.size() < pos + n) return false;
  for (size_t i = pos; i < pos + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

long numberAt(const std::string& s, size_t pos, size_t n) {
  long v = 0;
  for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool hasPrefix(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

constexpr const char* kFixedRecordFiles[] = {
    kHeaderRecordFile,    kPrefixRecordFile,         kWordIndexFile,
    kDefinitionIndexFile, kAboutRecordFile,          kAbbrRecordFile,
    kWordFontRecordFile,  kDefinitionFontRecordFile, kKeyboardRecordFile};

}  // namespace

const char* chunkFileTag(ChunkKind kind) { return kind == ChunkKind::Word ? "words" : "trans"; }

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

std::string dataRecordPattern(ChunkKind kind) {
  return std::string("rec_") + chunkFileTag(kind) + "_*.bin";
}

bool parseChunkFileName(const std::string& name, ChunkKind chunkKind, long* first, long* count) {
  // kind(5) _ first(6) _ count(5) .bin: the count stands at 13..17.
  const char* kind = chunkFileTag(chunkKind);
  const size_t k = std::strlen(kind);
  if (name.size() != k + 1 + 6 + 1 + 5 + 4 || !hasPrefix(name, kind)) return false;
  if (name[k] != '_' || name[k + 7] != '_' || name.compare(k + 13, 4, ".bin") != 0) return false;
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
    reportFatal("working folder path is too long for %s\n", name);
    return false;
  }
  path = joined;
  return true;
}

bool writeWorkingFile(const char* name, const void* data, size_t size, std::string* failure) {
  char path[kPathWidth];
  if (!joinPath(path, sizeof path, g_settings.workFolder, name)) {
    *failure = std::string("working folder path is too long for ") + name + "\n";
    return false;
  }
  FILE* f = createWorkFile(path);
  if (f == nullptr) {
    *failure = std::string("could not create ") + path + " file\n";
    return false;
  }
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) {
    *failure = std::string("could not write ") + path + " file\n";
    return false;
  }
  return true;
}

bool writeRecordFile(const char* name, const void* data, size_t size) {
  std::string failure;
  if (writeWorkingFile(name, data, size, &failure)) return true;
  reportFatal("%s", failure.c_str());
  return false;
}

bool keepRecord(const char* name, const void* data, size_t size, std::vector<uint8_t>& into) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes != into.data()) into.assign(bytes, bytes + size);
  return !g_settings.debug || writeRecordFile(name, data, size);
}

void removeBuildFiles() {
  for (const std::string& name : listWorkFolder()) {
    if (!isBuildFileName(name)) continue;
    std::string path;
    if (workFile(name.c_str(), path)) std::remove(path.c_str());
  }
}

}  // namespace qv

namespace qv {

namespace {

// What the signal handler reads: plain arrays and counters, each count
// raised only after the entry it covers is written.
constexpr size_t kMaxChunksPerKind = db::kMaxDataRecordsPerKind * db::kChunksPerRecord;
struct BuildFileLog {
  volatile sig_atomic_t active;
  char folder[kPathWidth];
  uint16_t chunkCounts[2][kMaxChunksPerKind];
  volatile sig_atomic_t chunks[2];
  volatile sig_atomic_t records[2];  // data records noted: 0 .. records - 1
};
BuildFileLog g_log;

int kindIndex(ChunkKind kind) { return kind == ChunkKind::Word ? 0 : 1; }

// Async-signal-safe text building: no formatting functions.
char* put(char* at, const char* end, const char* text) {
  while (*text != '\0' && at < end) *at++ = *text++;
  return at;
}

char* putNumber(char* at, const char* end, long value, int digits) {
  char d[20];
  int n = 0;
  do {
    d[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 20);
  while (n < digits && at < end) {
    *at++ = '0';
    --digits;
  }
  while (n > 0 && at < end) *at++ = d[--n];
  return at;
}

// folder/prefix<a>_<b>.bin, or folder/name when prefix is the whole name.
void unlinkName(const char* prefix, long a, int aDigits, long b, int bDigits) {
  char path[kPathWidth + 64];
  const char* end = path + sizeof path - 1;
  char* at = put(path, end, g_log.folder);
  at = put(at, end, "/");
  at = put(at, end, prefix);
  if (aDigits > 0) at = putNumber(at, end, a, aDigits);
  if (bDigits > 0) {
    at = put(at, end, "_");
    at = putNumber(at, end, b, bDigits);
  }
  if (aDigits > 0) at = put(at, end, ".bin");
  *at = '\0';
  ::unlink(path);
}

void removeNotedBuildFiles() {
  if (!g_log.active) return;
  for (const char* fixed : kFixedRecordFiles) unlinkName(fixed, 0, 0, 0, 0);
  unlinkName(kChunkInput, 0, 0, 0, 0);
  unlinkName(kChunkOutput, 0, 0, 0, 0);
  const char* chunkPrefix[2] = {"words_", "trans_"};
  const char* recordPrefix[2] = {"rec_words_", "rec_trans_"};
  for (int k = 0; k < 2; ++k) {
    long first = 0;
    for (sig_atomic_t i = 0; i < g_log.chunks[k]; ++i) {
      unlinkName(chunkPrefix[k], first, 6, g_log.chunkCounts[k][i], 5);
      first += g_log.chunkCounts[k][i];
    }
    for (sig_atomic_t r = 0; r < g_log.records[k]; ++r) unlinkName(recordPrefix[k], r, 6, 0, 0);
  }
}

}  // namespace

void beginBuildFiles() {
  g_log.active = 0;
  if (g_settings.debug) return;
  std::snprintf(g_log.folder, sizeof g_log.folder, "%s", g_settings.workFolder);
  for (int k = 0; k < 2; ++k) {
    g_log.chunks[k] = 0;
    g_log.records[k] = 0;
  }
  setCleanupHook(removeNotedBuildFiles);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_log.active = 1;
}

void noteChunkFile(ChunkKind kind, long count) {
  if (!g_log.active) return;
  const int k = kindIndex(kind);
  const sig_atomic_t i = g_log.chunks[k];
  if (static_cast<size_t>(i) >= kMaxChunksPerKind) return;
  g_log.chunkCounts[k][i] = static_cast<uint16_t>(count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_log.chunks[k] = i + 1;
}

void noteDataRecord(ChunkKind kind, long record) {
  if (!g_log.active) return;
  const int k = kindIndex(kind);
  if (record + 1 > g_log.records[k]) g_log.records[k] = static_cast<sig_atomic_t>(record + 1);
}

void endBuildFiles() { g_log.active = 0; }

}  // namespace qv
