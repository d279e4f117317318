// The block compressor and its decoder.
//
// Byte layout of a stream: a sequence of groups, each
//   flag word   2 bytes, least significant byte first; bits taken from bit 0
//   data bytes  0 to 25 bytes of the tokens whose flags the group holds
// Tokens, flag bits in the order taken, then their data bytes:
//   1          B0             literal B0
//   0 0 h l    B0             short match: length 2 + 2h + l, distance 256 - B0
//   0 1        B0 B1          long match: v = (B1 >> 3) << 8 | B0,
//                             distance 8192 - v, length (B1 & 7) + 2 (3 to 9)
//   0 1        B0 B1 B2       the same with B1 & 7 = 0 and length B2 (10-255)
//   0 1        01 00 00       end marker (length byte 0)
// A token's data bytes go to the group that is open after its last flag bit,
// so a token whose last bit fills a flag word has its bytes after the next
// flag word. The last group keeps its bits in the low end, higher bits 0.
//
// The standard level's choice of matches is fixed too (see match_search.h);
// the best level chooses by an optimal parse (optimal_parse.h).
#include "format/compressor.h"

#include <algorithm>
#include <memory>

#include "format/optimal_parse.h"

namespace qv {

namespace {

constexpr size_t kGroupBytes = 25;
constexpr size_t kShortMaxDistance = 255;
constexpr size_t kShortMaxLength = 5;
constexpr size_t kLongMaxLength = 9;  // longest match without a length byte

// Where finished groups go. write returns false when fewer bytes were stored.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const uint8_t* bytes, size_t count) = 0;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(FILE* file) : file_(file) {}
  bool write(const uint8_t* bytes, size_t count) override {
    return std::fwrite(bytes, 1, count, file_) == count;
  }

 private:
  FILE* file_;
};

class BufferSink : public ByteSink {
 public:
  explicit BufferSink(std::vector<uint8_t>& out) : out_(out) {}
  bool write(const uint8_t* bytes, size_t count) override {
    out_.insert(out_.end(), bytes, bytes + count);
    return true;
  }

 private:
  std::vector<uint8_t>& out_;
};

// Gathers flag bits and data bytes into groups and writes each group in one
// piece. After a failed write nothing more is written.
class GroupWriter {
 public:
  explicit GroupWriter(ByteSink& sink) : sink_(sink) {}

  bool failed() const { return failed_; }
  int32_t written() const { return failed_ ? -1 : written_; }

  void literal(uint8_t byte) {
    putBit(1);
    putByte(byte);
  }

  void match(const Match& m) {
    if (m.distance <= kShortMaxDistance && m.length <= kShortMaxLength) {
      const unsigned code = static_cast<unsigned>(m.length - 2);
      putBit(0);
      putBit(0);
      putBit((code >> 1) & 1);
      putBit(code & 1);
      putByte(static_cast<uint8_t>(256 - m.distance));
      return;
    }
    const unsigned v = static_cast<unsigned>(kCompressWindow - m.distance);
    putBit(0);
    putBit(1);
    putByte(static_cast<uint8_t>(v & 0xFF));
    if (m.length <= kLongMaxLength) {
      putByte(static_cast<uint8_t>(((v >> 8) << 3) | (m.length - 2)));
    } else {
      putByte(static_cast<uint8_t>((v >> 8) << 3));
      putByte(static_cast<uint8_t>(m.length));
    }
  }

  void endMarker() {
    putBit(0);
    putBit(1);
    putByte(0x01);
    putByte(0x00);
    putByte(0x00);
  }

  // Writes the open group with its bits moved down to bit 0.
  void close() {
    flags_ = static_cast<uint16_t>(flags_ >> (16 - bitCount_));
    writeGroup();
  }

 private:
  void putBit(unsigned bit) {
    flags_ = static_cast<uint16_t>((flags_ >> 1) | (bit << 15));
    if (++bitCount_ == 16) writeGroup();
  }

  void putByte(uint8_t byte) { group_[2 + dataCount_++] = byte; }

  void writeGroup() {
    const size_t size = 2 + dataCount_;
    group_[0] = static_cast<uint8_t>(flags_ & 0xFF);
    group_[1] = static_cast<uint8_t>(flags_ >> 8);
    if (!failed_) {
      if (sink_.write(group_, size))
        written_ += static_cast<int32_t>(size);
      else
        failed_ = true;
    }
    flags_ = 0;
    bitCount_ = 0;
    dataCount_ = 0;
  }

  ByteSink& sink_;
  uint16_t flags_ = 0;
  unsigned bitCount_ = 0;
  size_t dataCount_ = 0;
  uint8_t group_[2 + kGroupBytes] = {};  // no group of the format holds more
  int32_t written_ = 0;
  bool failed_ = false;
};

bool isCodedAsMatch(const Match& m) {
  if (m.length < 2) return false;
  if (m.distance <= kShortMaxDistance) return true;
  return m.length >= 3;
}

void codeBlock(const uint8_t* block, size_t size, MatchSearch& search, GroupWriter& writer) {
  search.prepare(block, size);
  writer.literal(block[0]);
  size_t e = 1;
  while (e < size && !writer.failed()) {
    const Match m = search.find(e);
    if (isCodedAsMatch(m)) {
      writer.match(m);
      e += m.length;
    } else {
      writer.literal(block[e]);
      ++e;
    }
  }
}

// The block as the optimal parse chooses its tokens.
void codeBlockOptimal(const uint8_t* block, size_t size, OptimalParser& parser,
                      std::vector<Match>& tokens, GroupWriter& writer) {
  parser.parse(block, size, tokens);
  size_t e = 0;
  for (const Match& t : tokens) {
    if (t.length == 1)
      writer.literal(block[e]);
    else
      writer.match(t);
    e += t.length;
  }
}

}  // namespace

namespace {

void compressWith(MatchSearch& search, const uint8_t* data, size_t size,
                  std::vector<uint8_t>& out) {
  out.clear();
  BufferSink sink(out);
  GroupWriter writer(sink);
  for (size_t at = 0; at < size; at += kCompressBlock)
    codeBlock(data + at, std::min(kCompressBlock, size - at), search, writer);
  writer.endMarker();
  writer.close();
}

void compressOptimal(OptimalParser& parser, std::vector<Match>& tokens, const uint8_t* data,
                     size_t size, std::vector<uint8_t>& out) {
  out.clear();
  BufferSink sink(out);
  GroupWriter writer(sink);
  for (size_t at = 0; at < size; at += kCompressBlock)
    codeBlockOptimal(data + at, std::min(kCompressBlock, size - at), parser, tokens, writer);
  writer.endMarker();
  writer.close();
}

}  // namespace

std::vector<uint8_t> compressBufferWith(SearchKind kind, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  const std::unique_ptr<MatchSearch> search = makeMatchSearch(kind);
  compressWith(*search, data, size, out);
  return out;
}

ChunkCompressor::ChunkCompressor(SearchKind kind) : search_(makeMatchSearch(kind)) {}

ChunkCompressor::~ChunkCompressor() = default;

void ChunkCompressor::compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                               CompressionLevel level) {
  compressWith(*search_, data, size, out);
  if (level == CompressionLevel::Standard) return;
  if (parser_ == nullptr) parser_ = std::make_unique<OptimalParser>();
  compressOptimal(*parser_, tokens_, data, size, best_);
  // The standard stream is one of the paths, but the parse's bound on the
  // candidates it looks at and the whole flag word of the last group could
  // still make it longer: the shorter stream is taken, the standard one
  // when they are equal.
  if (best_.size() < out.size()) out.swap(best_);
}

int32_t compressStream(FILE* in, FILE* out) {
  FileSink sink(out);
  GroupWriter writer(sink);
  const std::unique_ptr<MatchSearch> search = makeMatchSearch(SearchKind::Fast);
  std::vector<uint8_t> block(kCompressBlock);
  while (!writer.failed()) {
    const size_t got = std::fread(block.data(), 1, kCompressBlock, in);
    if (got == 0) break;
    codeBlock(block.data(), got, *search, writer);
    if (std::ferror(in)) break;  // a read error ends the input
  }
  if (writer.failed()) return -1;
  writer.endMarker();
  writer.close();
  // Buffered bytes that never reach the file are a failed write too.
  if (writer.failed() || std::fflush(out) != 0) return -1;
  return writer.written();
}

int compressFile(const char* source, const char* target) {
  FILE* in = std::fopen(source, "rb");
  if (in == nullptr) return 1;
  FILE* out = std::fopen(target, "wb");
  if (out == nullptr) {
    std::fclose(in);
    return 1;
  }
  const int32_t result = compressStream(in, out);
  std::fclose(in);
  const bool closed = std::fclose(out) == 0;
  return (result < 0 || !closed) ? 1 : 0;
}

std::vector<uint8_t> compressBuffer(const uint8_t* data, size_t size, CompressionLevel level) {
  std::vector<uint8_t> out;
  ChunkCompressor(SearchKind::Fast).compress(data, size, out, level);
  return out;
}

std::vector<uint8_t> compressBufferExhaustiveParse(const uint8_t* data, size_t size) {
  OptimalParser parser(OptimalParser::Search::Exhaustive);
  std::vector<Match> tokens;
  std::vector<uint8_t> out;
  compressOptimal(parser, tokens, data, size, out);
  return out;
}

std::vector<uint8_t> compressBufferReference(const uint8_t* data, size_t size) {
  return compressBufferWith(SearchKind::Exhaustive, data, size);
}

namespace {

// Takes flag bits and data bytes from a stream, never past its end.
class StreamReader {
 public:
  StreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t position() const { return pos_; }

  bool start() { return takeFlagWord(); }

  // The next flag bit; after the 16th bit of a flag word the next flag word
  // is taken at once, before the data bytes of the token in hand.
  bool bit(unsigned& out) {
    out = flags_ & 1;
    flags_ >>= 1;
    if (++bitsTaken_ == 16) return takeFlagWord();
    return true;
  }

  bool byte(uint8_t& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }

 private:
  bool takeFlagWord() {
    if (size_ - pos_ < 2) return false;
    flags_ = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    bitsTaken_ = 0;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint16_t flags_ = 0;
  unsigned bitsTaken_ = 0;
};

bool fail(std::string* error, const char* message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

bool decodeStream(const uint8_t* data, size_t size, std::vector<uint8_t>& output, size_t* consumed,
                  std::string* error, size_t maxOutput) {
  // Written through a pointer into a buffer grown in steps: a byte store
  // through the vector itself reloads its end after every byte. On failure
  // output holds the bytes decoded until then.
  output.clear();
  output.resize(std::min(maxOutput, std::max<size_t>(256, 4 * size)));
  uint8_t* out = output.data();
  size_t n = 0;
  const auto room = [&](size_t more) {  // more <= maxOutput - n
    if (output.size() - n >= more) return;
    output.resize(std::min(maxOutput, std::max(2 * output.size(), n + more)));
    out = output.data();
  };
  const auto failed = [&](const char* message) {
    output.resize(n);
    return fail(error, message);
  };
  const char* kTruncated = "the stream ends before its end marker";
  StreamReader reader(data, size);
  if (!reader.start()) return failed(kTruncated);
  for (;;) {
    unsigned flag = 0;
    if (!reader.bit(flag)) return failed(kTruncated);
    if (flag == 1) {
      uint8_t b0 = 0;
      if (!reader.byte(b0)) return failed(kTruncated);
      if (n >= maxOutput) return failed("the output exceeds its limit");
      room(1);
      out[n++] = b0;
      continue;
    }
    if (!reader.bit(flag)) return failed(kTruncated);
    size_t length = 0;
    size_t distance = 0;
    if (flag == 1) {
      uint8_t b0 = 0, b1 = 0;
      if (!reader.byte(b0) || !reader.byte(b1)) return failed(kTruncated);
      if ((b1 & 7) != 0) {
        length = (b1 & 7) + 2u;
      } else {
        uint8_t b2 = 0;
        if (!reader.byte(b2)) return failed(kTruncated);
        if (b2 == 0) break;
        length = b2;
      }
      const unsigned offset = 0xE000u | ((b1 & 0xF8u) << 5) | b0;
      distance = 0x10000u - offset;
    } else {
      unsigned h = 0, l = 0;
      if (!reader.bit(h) || !reader.bit(l)) return failed(kTruncated);
      uint8_t b0 = 0;
      if (!reader.byte(b0)) return failed(kTruncated);
      length = 2 + 2 * h + l;
      distance = 0x10000u - (0xFF00u | b0);
    }
    if (distance > n) return failed("a match reaches before the start of the output");
    if (length > maxOutput - n) return failed("the output exceeds its limit");
    room(length);
    // One byte at a time: source and target may overlap.
    for (size_t i = 0; i < length; ++i, ++n) out[n] = out[n - distance];
  }
  output.resize(n);
  if (consumed != nullptr) *consumed = reader.position();
  return true;
}

}  // namespace qv
