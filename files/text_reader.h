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

#include "files/status.h"
#include "files/text.h"
#include "files/text_file.h"

namespace grader {

constexpr std::size_t IntTokenLimit = 32;
constexpr std::size_t RealTokenLimit = 64;

// The Ctrl-Z that ends the data, the CR that ends a line, and the last blank byte.
constexpr unsigned char CtrlZByte = 0x1A;
constexpr unsigned char CarriageReturnByte = 0x0D;
constexpr unsigned char LineFeedByte = 0x0A;
constexpr unsigned char LastBlankByte = 0x20;

// One integer token: optional sign, then decimal digits or "$" and hex digits.
// An empty token is 0 without status; a token that is no number gives 106 and
// 0, consumed, with the byte that ended it left unread. Inlined below.
inline std::int32_t ReadInt(TextReader& reader);

// ReadInt of `count` tokens one after another into `values`. Inlined below.
inline void ReadInts(TextReader& reader, std::int32_t* values, std::size_t count);

// One real token: sign, digits, ".", digits, exponent. Its value correctly
// rounded to the 64-bit significand (to nearest, ties to even); a value that
// rounds past the largest extended value is no number, a tiny one becomes a
// subnormal value or 0. As ReadInt otherwise.
long double ReadReal(TextReader& reader);

// The rest of the current line, at most `maxLength` bytes, up to a CR or a
// Ctrl-Z, which stay unread. Nothing is skipped.
Text ReadLineText(TextReader& reader, std::size_t maxLength);

// Drops bytes up to and including the first CR, and a LF directly behind it.
// Inlined below.
inline void SkipLine(TextReader& reader);

// Skips blanks but CR; true at a CR, a Ctrl-Z or the end of the file, which
// stay unread, false at a token byte. Inlined below.
inline bool AtLineEnd(TextReader& reader);

// The conversions of a whole token, for the scans above: true and the value
// when `token` is a number as a whole. A real token is at most
// RealTokenLimit bytes.
bool ParseInteger(std::string_view token, std::int32_t& value);
bool ParseReal(std::string_view token, long double& value);

// ReadInt of every token that ReadIntInBlock leaves, out of line.
std::int32_t ReadIntOutOfBlock(TextReader& reader);

// Leaves the buffer, its offset and the position as the byte scan would on
// reaching the file offset `offset`, behind the buffer in the block, from the
// reader's offset, when every byte in between lies in the block.
void MoveInBlock(TextReader& reader, std::uint64_t offset);

// The common token straight from the block behind the buffer: blanks, an
// optional sign and 1 to 8 digits, ended by a blank, all within the block,
// from the block index `at`. True with its value and `at` behind it; false,
// with `at` untouched, for every other token.
inline bool ScanIntInBlock(const TextReader& reader, std::uint64_t& at, std::int32_t& value) {
  // A reader whose block reads were refused keeps no block (BlockCount 0),
  // and an offset before the block wraps beyond it.
  const std::uint64_t count = reader.BlockCount;
  const unsigned char* const block = reader.Block.get();
  std::uint64_t start = at;
  while (start < count && block[start] <= LastBlankByte && block[start] != CtrlZByte) ++start;
  // A sign, 8 digits and the blank behind them: the scan below stays in the block.
  constexpr std::uint64_t LongestToken = 10;
  if (start >= count || count - start < LongestToken) return false;
  const unsigned char* digits = block + start;
  const bool negative = *digits == '-';
  if (negative || *digits == '+') ++digits;
  // Nine bytes from the digits' start lie in the block: a fixed count, so
  // the loop unrolls to one test a digit. A ninth digit may leave 32 bits,
  // and such a token is left to the byte scan.
  constexpr std::size_t MostDigits = 8;
  std::int32_t magnitude = 0;
  std::size_t length = 0;
#pragma GCC unroll 9
  for (; length <= MostDigits; ++length) {
    const unsigned digit = digits[length] - unsigned{'0'};
    if (digit > 9) break;
    magnitude = magnitude * 10 + static_cast<std::int32_t>(digit);
  }
  if (length == 0 || length > MostDigits || digits[length] > LastBlankByte) return false;
  value = negative ? -magnitude : magnitude;
  at = static_cast<std::uint64_t>(digits + length - block);
  return true;
}

// Leaves the reader at the block index `at`, behind its offset, as the byte
// scan leaves it there when no byte in between needs the system.
inline void PlaceInBlock(TextReader& reader, std::uint64_t at) {
  const std::uint64_t end = reader.BlockOffset + at;
  if (end < reader.BufferOffset + reader.Count) {
    reader.Position = static_cast<std::size_t>(end - reader.BufferOffset);
  } else {
    MoveInBlock(reader, end);
  }
}

// ReadInt of the common token straight from the block. No read of the
// system and no status can come of such a token, so the reader is then left
// exactly where the byte scan leaves it. False, with the reader untouched,
// for every other token.
inline bool ReadIntInBlock(TextReader& reader, std::int32_t& value) {
  if (IoStatus != 0 || reader.Mode != FileMode::Reading) return false;
  std::uint64_t at = ReaderOffset(reader) - reader.BlockOffset;
  if (!ScanIntInBlock(reader, at, value)) return false;
  PlaceInBlock(reader, at);
  return true;
}

inline std::int32_t ReadInt(TextReader& reader) {
  std::int32_t value = 0;
  if (ReadIntInBlock(reader, value)) return value;
  return ReadIntOutOfBlock(reader);
}

inline void ReadInts(TextReader& reader, std::int32_t* values, std::size_t count) {
  std::size_t taken = 0;
  if (IoStatus == 0 && reader.Mode == FileMode::Reading) {
    // The common tokens from the block, one after another, and the reader
    // placed once behind the last of them: where one by one leaves it.
    std::uint64_t at = ReaderOffset(reader) - reader.BlockOffset;
    while (taken < count && ScanIntInBlock(reader, at, values[taken])) ++taken;
    if (taken > 0) PlaceInBlock(reader, at);
  }
  for (; taken < count; ++taken) values[taken] = ReadInt(reader);
}

// SkipLine byte by byte, across fills.
void SkipLineAcrossFills(TextReader& reader);

inline void SkipLine(TextReader& reader) {
  // A line end in the buffer: its CR, and a LF behind it, taken at once.
  const std::size_t at = reader.Position;
  if (IoStatus == 0 && reader.Mode == FileMode::Reading && at + 1 < reader.Count &&
      reader.Buffer[at] == CarriageReturnByte) {
    reader.Position = at + (reader.Buffer[at + 1] == LineFeedByte ? 2 : 1);
    return;
  }
  SkipLineAcrossFills(reader);
}

// AtLineEnd byte by byte, across fills, behind the blanks of the buffer.
bool AtLineEndAcrossFills(TextReader& reader);

inline bool AtLineEnd(TextReader& reader) {
  if (IoStatus == 0 && reader.Mode == FileMode::Reading) {
    // The blanks in the buffer first; the byte scan goes on behind it.
    const unsigned char* const bytes = reader.Buffer.data();
    for (std::size_t at = reader.Position; at < reader.Count; ++at) {
      const unsigned char byte = bytes[at];
      if (byte > LastBlankByte || byte == CarriageReturnByte || byte == CtrlZByte) {
        reader.Position = at;
        return byte <= LastBlankByte;
      }
    }
    reader.Position = reader.Count;
  }
  return AtLineEndAcrossFills(reader);
}

}  // namespace grader
