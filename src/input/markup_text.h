// HTML and XDXF articles as plain text: line-break and paragraph tags become
// line breaks, each list item a line of its own, entities their characters
// (UTF-8), every other tag is dropped with its angle brackets.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// HTML: white space runs (line ends included) are one space, as a browser
// shows them.
std::string htmlToText(std::string_view html);

// XDXF: line ends are kept, as the format's visual form means them; the
// headword element <k> at the top is dropped, as it repeats the headword.
std::string xdxfToText(std::string_view xdxf);

// "&amp;" and the other entities at text[i] (which is '&'): appends the
// character to out and returns the entity's length; 0 when none is there.
size_t decodeEntity(std::string_view text, size_t i, std::string& out);

}  // namespace qv
