// The grader's lexical rules for every text file it reads.
//
// CR ends a line; a LF directly behind a CR belongs to the line end, and
// anywhere else it is a blank for the token scans and AtLineEnd and an
// ordinary byte for ReadLineText and SkipLine. A Ctrl-Z (0x1A) ends the data
// and is never consumed. Every byte from 0x00 to 0x20 but Ctrl-Z is a blank.
//
// Every operation first looks at the pending status: while one is pending it
// reads nothing and returns its neutral result (0, 0.0, the empty text,
// true); a reader that is not open for reading gives 104 and the neutral
// result. A refused read of the file sets its status and ends the running
// operation as the end of the file would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/text.h"
#include "files/text_file.h"

namespace grader {

constexpr std::size_t IntTokenLimit = 32;
constexpr std::size_t RealTokenLimit = 64;

// One integer token: optional sign, then decimal digits or "$" and hex digits.
// An empty token is 0 without status; a token that is no number gives 106 and
// 0, consumed, with the byte that ended it left unread.
std::int32_t ReadInt(TextReader& reader);

// One real token: sign, digits, ".", digits, exponent. Its value correctly
// rounded to the 64-bit significand (to nearest, ties to even); a value that
// rounds past the largest extended value is no number, a tiny one becomes a
// subnormal value or 0. As ReadInt otherwise.
long double ReadReal(TextReader& reader);

// The rest of the current line, at most `maxLength` bytes, up to a CR or a
// Ctrl-Z, which stay unread. Nothing is skipped.
Text ReadLineText(TextReader& reader, std::size_t maxLength);

// Drops bytes up to and including the first CR, and a LF directly behind it.
void SkipLine(TextReader& reader);

// Skips blanks but CR; true at a CR, a Ctrl-Z or the end of the file, which
// stay unread, false at a token byte.
bool AtLineEnd(TextReader& reader);

// The conversions of a whole token, for the scans above: true and the value
// when `token` is a number as a whole. A real token is at most
// RealTokenLimit bytes.
bool ParseInteger(std::string_view token, std::int32_t& value);
bool ParseReal(std::string_view token, long double& value);

}  // namespace grader
