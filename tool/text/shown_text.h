// Untrusted bytes made fit for the tool's outputs. Names of contestants and
// texts read from files may hold any bytes; no output drops or mangles one,
// and no shown form stands for two different texts.
#pragma once

#include <string>
#include <string_view>

namespace grader::tool {

// Valid UTF-8 as it is, but "\" and every character that controls or hides
// how text is laid out (Unicode categories Cc, Cf, Zl, Zp), each of its bytes
// as \xNN; every byte that is not part of a valid UTF-8 sequence as \xNN.
std::string ShownText(std::string_view bytes);

// Like ShownText, and also a leading "-" as \xNN: one field of a job list
// that never reads as an option.
std::string ListedName(std::string_view bytes);

// Text that is a shown form already (read back from the tool's own files):
// its \xNN escapes as they are, everything else as ShownText shows it.
std::string ShownAgain(std::string_view shown);

// Printable ASCII but "\" as it is, every other byte as \xNN.
std::string AsciiShown(std::string_view bytes);

// The number of characters that `utf8` shows as (one per code point).
std::size_t ShownWidth(std::string_view utf8);

}  // namespace grader::tool
