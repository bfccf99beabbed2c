// Lines of the text files: where they end for an editor and for the grader,
// the line-end findings, and the copy with every line ended by CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/check/findings.h"

namespace grader::tool {

// The bytes the grader reads of a file: up to its first Ctrl-Z.
std::string_view DataPart(std::string_view bytes);

// The line of the byte at `offset` as an editor counts it, from 1: CR LF,
// a CR alone and a LF alone each end a line.
std::int64_t EditorLine(std::string_view bytes, std::uint64_t offset);

// The same for many offsets of one file: the line starts found once.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes);
  std::int64_t LineOf(std::uint64_t offset) const;

 private:
  std::vector<std::uint64_t> starts_;  // where lines 2, 3, ... begin
};

// The token that ends just before `end` (bytes above 0x20), at most 40 bytes
// of it; empty when the byte before `end` is a blank.
std::string_view TokenBefore(std::string_view bytes, std::uint64_t end);

// True when `bytes` from `from` to `to` hold a byte above 0x20.
bool HasTokenByte(std::string_view bytes, std::uint64_t from, std::uint64_t to);

enum class TextRole : std::uint8_t {
  ContestFile,  // read line by line: a lone LF there changes what is read
  TestInput,    // the same
  ExpectedOutput,
};

// Reports LF without CR, CR without LF and a missing final line end of the
// file `file`. A lone LF is an error where the grader reads on past it into
// what looks like the next line (contest file and test inputs), unless
// `readsAsShown` (asked only then) tells that the grader reads the same from
// the file as from its copy with CR LF line ends; otherwise it is a warning.
// Returns true when it reported an error.
bool CheckLineEnds(CheckReport& report, const std::string& file, std::string_view bytes,
                   TextRole role, int test, const std::function<bool()>& readsAsShown = {});

// The same bytes with every line of the data ended by CR LF: lone LF and lone
// CR become CR LF, and a last line without a line end gets one. Bytes from the
// first Ctrl-Z on stay as they are.
std::string WithCrLf(std::string_view bytes);

}  // namespace grader::tool
