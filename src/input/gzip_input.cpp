#include "input/gzip_input.h"

#include <zlib.h>

#include <algorithm>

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

}  // namespace qv
