#include "input/gzip_input.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/jobs.h"

namespace qv {

Unpack gunzip(std::string_view packed, std::string& out, size_t limit, std::string* why) {
  out.clear();
  z_stream z{};
  // 16 + MAX_WBITS: a gzip header and trailer, checked.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    if (why) *why = "zlib could not start";
    return Unpack::Damaged;
  }
  const auto* next = reinterpret_cast<const Bytef*>(packed.data());
  size_t left = packed.size();
  Unpack result = Unpack::Done;
  std::string block(size_t{1} << 16, '\0');
  bool inMember = false;
  while (left > 0 || inMember) {
    const uInt in = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    z.next_in = const_cast<Bytef*>(next);
    z.avail_in = in;
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    const size_t used = in - z.avail_in;
    next += used;
    left -= used;
    const size_t made = block.size() - z.avail_out;
    if (made > limit - out.size()) {
      result = Unpack::TooLarge;
      break;
    }
    out.append(block.data(), made);
    if (r == Z_STREAM_END) {
      inMember = false;
      // Another member may follow (gzip files joined end to end).
      if (left == 0) break;
      if (inflateReset(&z) != Z_OK) {
        result = Unpack::Damaged;
        break;
      }
      continue;
    }
    inMember = true;
    if (r == Z_OK) continue;
    if (r == Z_BUF_ERROR && made > 0) continue;
    if (why)
      *why = r == Z_BUF_ERROR   ? "the file ends inside its compressed data"
             : z.msg != nullptr ? z.msg
                                : "inflate failed";
    result = Unpack::Damaged;
    break;
  }
  inflateEnd(&z);
  return result;
}

namespace {

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8u); }
uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<uint32_t>(p[3]) << 24u);
}

// Where the chunks of a dictzip member lie: their compressed sizes, the
// uncompressed size of each but the last, and where the first begins.
struct Chunks {
  size_t start = 0;
  size_t length = 0;
  std::vector<uint32_t> sizes;
};

// False for anything but one gzip member with a dictzip chunk table whose
// chunks, the closing block and the trailer end at the end of packed.
bool findChunks(std::string_view packed, Chunks& c) {
  const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
  const size_t n = packed.size();
  if (n < 18 || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8) return false;
  const unsigned flags = p[3];
  if ((flags & 4) == 0) return false;  // no extra field: no table
  size_t at = 10;
  const size_t extraEnd = at + 2 + le16(p + at);
  if (extraEnd > n) return false;
  bool found = false;
  for (at += 2; at + 4 <= extraEnd;) {
    const size_t fieldEnd = at + 4 + le16(p + at + 2);
    if (fieldEnd > extraEnd) return false;
    if (p[at] == 'R' && p[at + 1] == 'A' && fieldEnd - at >= 10 && le16(p + at + 4) == 1) {
      c.length = le16(p + at + 6);
      const size_t count = le16(p + at + 8);
      if (c.length == 0 || count == 0 || fieldEnd - at - 10 < 2 * count) return false;
      for (size_t k = 0; k < count; ++k) c.sizes.push_back(le16(p + at + 10 + 2 * k));
      found = true;
    }
    at = fieldEnd;
  }
  if (!found) return false;
  at = extraEnd;
  for (const unsigned bit : {8u, 16u}) {  // a file name, a comment
    if ((flags & bit) == 0) continue;
    const void* zero = std::memchr(p + at, 0, n - at);
    if (zero == nullptr) return false;
    at = static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) + 1;
  }
  if (flags & 2) at += 2;  // the header's CRC
  c.start = at;
  size_t total = at;
  for (const uint32_t size : c.sizes) total += size;
  // The member's closing block may follow the last chunk the table lists.
  if (total + 8 > n || n - 8 - total > 16) return false;
  c.sizes.back() += static_cast<uint32_t>(n - 8 - total);
  return true;
}

}  // namespace

namespace {

// gunzip into a block.
Unpack gunzipBlock(std::string_view packed, ByteBlock& out, size_t limit, std::string* why) {
  std::string whole;
  const Unpack result = gunzip(packed, whole, limit, why);
  out.assign(whole.begin(), whole.end());
  return result;
}

}  // namespace

Unpack gunzipChunks(std::string_view packed, std::string& out, size_t limit, std::string* why,
                    unsigned threads, bool* sideBySide) {
  ByteBlock block;
  const Unpack result = gunzipChunks(packed, block, limit, why, threads, sideBySide);
  out.assign(block.data(), block.size());
  return result;
}

Unpack gunzipChunks(std::string_view packed, ByteBlock& out, size_t limit, std::string* why,
                    unsigned threads, bool* sideBySide) {
  if (sideBySide) *sideBySide = false;
  Chunks c;
  if (threads < 2 || !findChunks(packed, c)) return gunzipBlock(packed, out, limit, why);
  const size_t count = c.sizes.size();
  const auto* trailer = reinterpret_cast<const unsigned char*>(packed.data()) + packed.size() - 8;
  const uint32_t crc = le32(trailer);
  const uint32_t length = le32(trailer + 4);
  // Every chunk but the last unpacks to the table's length.
  const uint64_t most = static_cast<uint64_t>(c.length) * count;
  if (most > limit + static_cast<uint64_t>(c.length)) return gunzipBlock(packed, out, limit, why);
  std::vector<size_t> from(count + 1, c.start);
  for (size_t k = 0; k < count; ++k) from[k + 1] = from[k] + c.sizes[k];
  // Not cleared first: every byte kept is inflated into.
  out.clear();
  out.resize(static_cast<size_t>(most));
  std::vector<size_t> made(count, 0);
  std::vector<uint32_t> crcs(count, 0);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
      failed = true;
      return;
    }
    for (size_t k; !failed && (k = next++) < count;) {
      inflateReset(&z);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()) + from[k]);
      z.avail_in = c.sizes[k];
      z.next_out = reinterpret_cast<Bytef*>(out.data() + k * c.length);
      z.avail_out = c.length;
      int r = inflate(&z, Z_SYNC_FLUSH);
      const bool last = k + 1 == count;
      made[k] = c.length - z.avail_out;
      // The flush marker after a full chunk, or the end of the member, is
      // still to be read: it must give nothing more.
      if (z.avail_in != 0 && z.avail_out == 0 && (r == Z_OK || r == Z_BUF_ERROR)) {
        unsigned char spare = 0;
        z.next_out = &spare;
        z.avail_out = 1;
        r = inflate(&z, Z_SYNC_FLUSH);
        if (z.avail_out != 1) r = Z_DATA_ERROR;
      }
      // A chunk inflates whole and fills its length, but for the last.
      if ((r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) || z.avail_in != 0 ||
          (!last && made[k] != c.length) || (last && r != Z_STREAM_END)) {
        failed = true;
        break;
      }
      crcs[k] =
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + k * c.length),
                                      static_cast<uInt>(made[k])));
    }
    inflateEnd(&z);
  };
  runParts(std::min<size_t>(threads, count), [&](size_t) { work(); });
  if (failed) return gunzipBlock(packed, out, limit, why);
  const size_t total = (count - 1) * c.length + made[count - 1];
  uLong whole = crcs[0];
  for (size_t k = 1; k < count; ++k)
    whole = crc32_combine(whole, crcs[k], static_cast<z_off_t>(made[k]));
  if (whole != crc || static_cast<uint32_t>(total) != length)
    return gunzipBlock(packed, out, limit, why);
  if (total > limit) return Unpack::TooLarge;
  out.resize(total);
  if (sideBySide) *sideBySide = true;
  return Unpack::Done;
}

}  // namespace qv
