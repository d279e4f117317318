// Files that may be gzip-compressed: a dictzip .dict.dz is a gzip file with
// an index in its header, which plain inflating passes over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/large_blocks.h"

namespace qv {

inline bool isGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

enum class Unpack { Done, Damaged, TooLarge };

// Inflates every gzip member of packed, one after the other, into out; at
// most limit bytes. On Damaged, *why says what zlib found.
Unpack gunzip(std::string_view packed, std::string& out, size_t limit, std::string* why);

// The same on up to threads threads when packed is one dictzip member: its
// header lists the compressed size of every chunk (each flushed so that it
// inflates alone), so the chunks are inflated side by side and the whole
// checked against the member's CRC-32 and length. Anything else, and a
// dictzip file whose chunks do not add up, is inflated as gunzip does.
// *sideBySide, when given, tells whether the chunks were inflated so.
// The chunks go straight into out, each page first touched by the thread
// that inflates into it.
Unpack gunzipChunks(std::string_view packed, ByteBlock& out, size_t limit, std::string* why,
                    unsigned threads, bool* sideBySide = nullptr);
Unpack gunzipChunks(std::string_view packed, std::string& out, size_t limit, std::string* why,
                    unsigned threads, bool* sideBySide = nullptr);

}  // namespace qv
