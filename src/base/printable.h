// Bytes of a database or a word list shown in a message. One rule for every
// message: a control byte (below 0x20, 0x7F to 0x9F) and the backslash
// become \xNN, so that no byte read from a file can steer a terminal; every
// other byte, code-page letters included, is written as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

inline bool isPrintableByte(uint8_t c) { return c >= 0x20 && (c < 0x7F || c > 0x9F) && c != '\\'; }

inline std::string printableBytes(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (isPrintableByte(c)) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

// One character of a prefix node: a visible ASCII character in single
// quotes, anything else (the quote itself included) as 0xNN.
inline std::string printableChar(uint8_t c) {
  if (c >= 0x21 && c < 0x7F && c != '\'') return std::string("'") + static_cast<char>(c) + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", c);
  return buf;
}

}  // namespace qv
