// Writing the entries of a database back as a word list that the compiler
// builds into the same records.
//
// What a build does to a line, and so what the writer undoes: the loader
// turns the line-break escape (backslash, n) into a space and a LF and trims
// spaces around the TAB and at the ends; the length pass cuts a definition
// of more than 8000 bytes into parts of 8000 bytes whose headwords carry a
// label (" (1)" to " (9)", "(10)" to "(99)"). The writer writes each space
// and LF as the escape and joins the parts of a cut entry again, so the next
// build cuts them the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/word_list_format.h"
#include "reader/database_reader.h"

namespace qv {

enum class WordListFormat { Tab, Csv };

// The entries with every run of parts that the length pass cut from one
// entry joined back into that entry: parts 1 to n (n at least 2) in a row
// with one base headword of at most 25 bytes that does not end in a space,
// every part but the last within 16 bytes of the 8000 it was cut to. The
// spaces the loader trimmed at the ends of the parts come
// back as padding, so a build of the joined entry cuts the same parts again.
// partCounts, when given, receives for each entry returned the number of
// entries it was made of.
std::vector<DbEntry> joinCutParts(const std::vector<DbEntry>& entries,
                                  std::vector<size_t>* partCounts = nullptr);

// A stored text in the working-file form: each LF becomes the line-break
// escape, together with the space the build put before it.
std::string escapeLineBreaks(std::string_view text);

// One line of a word list with its CR LF. CSV fields are written as the
// editor writes them (in double quotes, doubled inside, when they hold a
// double quote or a comma), and also quoted when they begin with the header
// marker, which would otherwise hide them; an empty headword is an empty
// first field.
std::string wordListLine(const DbEntry& entry, WordListFormat format);

// Why a build of the entry's line would not give the entry back, or empty.
// joined says the entry was joined from cut parts, which a build cuts again.
std::string roundTripProblem(const DbEntry& entry, bool joined);

// The settings header line of a CSV word list (CR LF included) with the
// dictionary ID and the flags. The ID is left out when the compiler's reader
// cannot take it back (more than 11 bytes, or a "]", "=" or line end in it);
// idWritten says whether it went in. No ABOUT or ABBREVIATION key is
// written: the compiler would make a record even of an empty one.
std::string settingsHeaderLine(const std::string& id, bool unicode, bool largeFont,
                               bool* idWritten = nullptr);

}  // namespace qv
