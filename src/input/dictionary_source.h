// A dictd or StarDict dictionary as the source of a build: read, made into
// the TAB list in memory that the rest of the build takes as it takes a TAB
// word list, numbered by the source's entries.
//
//   qvmakerc --source_format=dictd --infile=NAME.index     NAME.dict[.dz]
//   qvmakerc --source_format=stardict --infile=NAME.ifo    NAME.idx[.gz],
//                                                          NAME.dict[.dz], NAME.syn
//
// On the way: the dictionary's title becomes the ID and its description the
// about record (unless --id= or --aboutfile= is given); a UTF-8 source makes
// the dictionary Unicode (unless --unicode= is given, when the text is
// converted into the code page and a character the code page lacks refuses
// the source, by entry); --merge joins the entries of one headword, their
// texts apart by a blank line.
#pragma once

#include <string>

#include "input/dictionary_text.h"

namespace qv {

class WorkingList;

// The source format is a dictionary's: ".dictd" or ".stardict".
bool isDictionarySource(const char* sourceFormat);

// Reads the dictionary named by the input path (g_settings) into
// DictionaryText: its files read and unpacked. False after a fatal-error
// report (a file missing or malformed, named with the line or entry).
[[nodiscard]] bool readDictionaryFiles(const char* sourceFormat, const char* path,
                                       Synonyms synonyms, DictionaryText& text);

// The first step of a build from a dictionary: reads it, takes its title,
// description and encoding into the settings, converts its text into the
// dictionary's encoding and puts the TAB list into list (read, as a TAB
// word list the encoding step has read). The diagnostics number by the
// source's entries from here on. In debug mode (list.writeFiles) the list
// is also written as "dict_out" and a number in the working folder, path
// then naming it. False after a fatal-error report.
[[nodiscard]] bool readDictionarySource(std::string& path, WorkingList& list);

}  // namespace qv
