// Headwords in single-byte code-page bytes, shared by the sort and pipeline
// tests. Windows-1252: e acute E9, E acute C9. Windows-1251: a E0, be E1/C1,
// ya FF.
#pragma once

#include <string>

namespace qvtest::words {

inline const std::string kEte = "\xE9t\xE9";                     // French "ete", accented
inline const std::string kEtat = "\xC9tat";                      // French "Etat", capital accent
inline const std::string kArbuz = "\xE0\xF0\xE1\xF3\xE7";        // Russian "arbuz"
inline const std::string kBanan = "\xC1\xE0\xED\xE0\xED";        // Russian "Banan"
inline const std::string kYabloko = "\xFF\xE1\xEB\xEE\xEA\xEE";  // Russian "yabloko"

}  // namespace qvtest::words
