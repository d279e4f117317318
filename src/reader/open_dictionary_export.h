// The entries of a dictionary in the two open forms that desktop dictionary
// programs read, made in memory. Files are written by
// reader/open_dictionary_files.h.
//
// StarDict 2.4.2, sametypesequence=m:
//   NAME.ifo   "StarDict's dict ifo file" and key=value lines, LF ended
//              (version, wordcount, idxfilesize, bookname, description,
//              sametypesequence); a value holds no line end, so a line
//              break of the description is "<br>".
//   NAME.idx   per headword: the UTF-8 word, a zero byte, the article's
//              offset and size in NAME.dict (32-bit, big-endian); sorted as
//              StarDict searches it: ASCII letters folded first, then byte
//              for byte.
//   NAME.dict  the articles, plain UTF-8 text, one after another with no
//              terminator (the type m is the last and only field).
// StarDict shows one article per headword, so entries of one headword are
// joined into one article, their definitions apart by a blank line.
//
// dictd, UTF-8 with every character significant:
//   NAME.index per entry "KEY TAB OFFSET TAB LENGTH [TAB HEADWORD]" LF, the
//              numbers in dictd's base 64 (A-Z a-z 0-9 + /, most
//              significant digit first, no leading A); KEY is the headword
//              as dictd folds a query (white space to a blank, lower case),
//              and the headword follows when it differs. Sorted byte for
//              byte by KEY, as dictd's binary search compares.
//   NAME.dict  the articles: the headword on a line, the definition, a LF.
//              The entries 00-database-utf8 and 00-database-allchars mark
//              the form, 00-database-short holds the title and
//              00-database-info the description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/database_reader.h"

namespace qv {

// A dictionary's text in UTF-8, a line break as one LF.
struct OpenDictionary {
  std::string title;
  std::string description;
  std::vector<DbEntry> entries;
};

// The entries of a database for the open forms: cut parts joined, text
// converted from encoding to UTF-8, the stored line break (a space and a
// LF) as a LF. An entry that does not convert is left out with a line in
// *skipped; joined counts the entries joined from their cut parts. The
// title is the database's name, the description its about record.
OpenDictionary openDictionaryOf(const DatabaseReader& reader, const std::string& encoding,
                                std::vector<std::string>* skipped, size_t* joined);

struct StardictFiles {
  std::string ifo, idx, dict;
  size_t words = 0;   // headwords in the index
  size_t joined = 0;  // entries that went into the article of an earlier one
};

// The three files; an entry StarDict cannot hold (an empty headword, one
// of 256 bytes or more) is left out with a line in *skipped.
StardictFiles stardictFiles(const OpenDictionary& dictionary, std::vector<std::string>* skipped);

struct DictdFiles {
  std::string index, dict;
  size_t entries = 0;  // index lines of entries, the 00-database ones not counted
};

// The two files; an entry dictd cannot serve (an empty headword, one that
// begins with dictd's own "00-database") is left out with a line in
// *skipped.
DictdFiles dictdFiles(const OpenDictionary& dictionary, std::vector<std::string>* skipped);

// StarDict's order of headwords: negative, 0 or positive as a sorts before,
// with or after b.
int stardictCompare(std::string_view a, std::string_view b);

// A number in dictd's base 64.
std::string dictdBase64(uint32_t value);

// The index key dictd looks up for text typed as a query (UTF-8): each
// white-space character a blank, each other character in lower case, as
// the system's UTF-8 character classes make them.
std::string dictdKey(std::string_view headword);

}  // namespace qv
