// Untrusted bytes made fit for the tool's outputs. Names of contestants and
// texts read from files may hold any bytes; no output drops or mangles one.
#pragma once

#include <string>
#include <string_view>

namespace grader::tool {

// Valid UTF-8 as it is; a control byte, DEL and every byte that is not part
// of a valid UTF-8 sequence as \xNN.
std::string ShownText(std::string_view bytes);

// Like ShownText, and also "\" and a leading "-" as \xNN: one field of a job
// list that never reads as an option, and two names never give the same form.
std::string ListedName(std::string_view bytes);

// Printable ASCII as it is, every other byte as \xNN.
std::string AsciiShown(std::string_view bytes);

// The number of characters that `utf8` shows as (one per code point).
std::size_t ShownWidth(std::string_view utf8);

}  // namespace grader::tool
