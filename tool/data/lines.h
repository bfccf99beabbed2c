// Lines of the text files: where they end for an editor and for the grader,
// the line-end findings, and the copy with every line ended by CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/data/findings.h"

namespace grader::tool {

// The bytes the grader reads of a file: up to its first Ctrl-Z.
std::string_view DataPart(std::string_view bytes);

// The line of the byte at `offset` as an editor counts it, from 1: CR LF,
// a CR alone and a LF alone each end a line.
std::int64_t EditorLine(std::string_view bytes, std::uint64_t offset);

// The same for many offsets of one file, in little memory: the line of
// every 4096th byte is counted once, and the last answer is kept, so that
// offsets asked in order cost only the bytes between them.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes);
  std::int64_t LineOf(std::uint64_t offset) const;

 private:
  std::string_view bytes_;
  std::vector<std::int64_t> marks_;       // the line of byte k * MarkSpacing
  mutable std::uint64_t lastOffset_ = 0;  // the last offset asked for, and its line
  mutable std::int64_t lastLine_ = 1;
};

// The token that ends just before `end` (bytes above 0x20), at most 40 bytes
// of it; empty when the byte before `end` is a blank.
std::string_view TokenBefore(std::string_view bytes, std::uint64_t end);

// "\"TOKEN\" is not a number", or where the token begins with a UTF-8
// byte-order mark, which editors hide, that the mark stands before it.
std::string NotANumber(std::string_view token);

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

// Writes bytes with every line of the data ended by CR LF, taking them piece
// by piece: lone LF and lone CR become CR LF, and a last line without a line
// end gets one. Bytes from the first Ctrl-Z on stay as they are. A hole of
// the file (NUL bytes) goes to `hole` when there is one, else as NUL bytes.
class CrLfWriter {
 public:
  using Bytes = std::function<bool(std::string_view)>;
  using Hole = std::function<bool(std::uint64_t)>;
  explicit CrLfWriter(Bytes out, Hole hole = {});
  void Add(std::string_view bytes);
  void AddHole(std::uint64_t length);
  // Ends the last line; true when every write succeeded.
  bool Finish();

 private:
  void Emit(std::string_view bytes);
  void Flush();

  Bytes out_;
  Hole hole_;
  std::string buffer_;
  bool pendingCr_ = false;  // a CR whose next byte is yet to come
  bool afterData_ = false;  // behind the first Ctrl-Z
  bool anyData_ = false;
  bool lastEnded_ = false;  // the last byte of the data ended a line
  bool failed_ = false;
};

// The same bytes with every line of the data ended by CR LF, as CrLfWriter
// writes them.
std::string WithCrLf(std::string_view bytes);

// Writes WithCrLf(bytes) to `path`; false when it cannot.
bool WriteWithCrLf(const std::filesystem::path& path, std::string_view bytes);

}  // namespace grader::tool
