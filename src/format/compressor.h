// The block compressor: the chunk stream format the viewer decodes.
//
// Stream: groups of a 16-bit flag word (least significant byte first) and up
// to 25 data bytes. Tokens: literal (flag 1, one byte), short match (flags
// 0 0 h l, one byte), long match (flags 0 1, two bytes, or three with a
// length byte), end marker (flags 0 1, bytes 01 00 00).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "format/match_search.h"

namespace qv {

class OptimalParser;

// Which tokens a stream is made of; any level gives a stream the viewer
// decodes. Standard: at each position the longest match, the farthest among
// equals, taken greedily (the bytes every build has always made). Best: the
// tokens of each block chosen by a shortest path over its positions
// (optimal_parse.h); the stream is never longer than the standard one,
// which it is replaced by when it would be.
enum class CompressionLevel { Standard, Best };

inline constexpr size_t kCompressBlock = 17664;  // bytes per block, 0x4500
inline constexpr size_t kCompressWindow = 8192;
inline constexpr size_t kCompressMaxMatch = 255;

// Compresses the input stream to its end into the output stream, in blocks
// of kCompressBlock bytes coded apart, with the fast match search. A read
// error ends the input like its end. Returns the number of bytes written, or
// -1 when a write failed, the flush of out at the end included; nothing is
// written after a failed write.
int32_t compressStream(FILE* in, FILE* out);

// Compresses the file at source into the file at target (replaced). Returns
// 0 on success, 1 when compressStream failed or a file could not be opened.
int compressFile(const char* source, const char* target);

// The same stream from memory to memory, with the fast match search, at
// the given level.
std::vector<uint8_t> compressBuffer(const uint8_t* data, size_t size,
                                    CompressionLevel level = CompressionLevel::Standard);

// Compresses one input after another with one search, whose tables are
// reused: the streams of compressBufferWith, without a search per input. One
// object serves one thread.
class ChunkCompressor {
 public:
  explicit ChunkCompressor(SearchKind kind = SearchKind::Fast);
  ~ChunkCompressor();
  // The stream of the size bytes at data into out (replaced), at the level.
  void compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                CompressionLevel level = CompressionLevel::Standard);

 private:
  std::unique_ptr<MatchSearch> search_;
  std::unique_ptr<OptimalParser> parser_;  // made at the first Best stream
  std::vector<uint8_t> best_;
  std::vector<Match> tokens_;
};

// The stream of the best level's parse with an exhaustive search and without
// the comparison with the standard stream: for tests, slow.
std::vector<uint8_t> compressBufferExhaustiveParse(const uint8_t* data, size_t size);

// The same stream made with the exhaustive window scan: the reference that
// fixes the choice of matches.
std::vector<uint8_t> compressBufferReference(const uint8_t* data, size_t size);

// The same stream with the given search, for tests and benchmarks.
std::vector<uint8_t> compressBufferWith(SearchKind kind, const uint8_t* data, size_t size);

// Decodes one stream into output. Returns true when the stream is sound up to
// its end marker; consumed is then the number of stream bytes used, bytes
// after the end marker are left alone. A stream that ends before its end
// marker, a match that reaches before the start of the output or output
// beyond maxOutput bytes give false, and error says which. Never reads past
// size.
bool decodeStream(const uint8_t* data, size_t size, std::vector<uint8_t>& output, size_t* consumed,
                  std::string* error, size_t maxOutput = 1u << 24);

}  // namespace qv
