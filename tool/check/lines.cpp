/*
 * Finds and repairs line ends in text held in memory. DataPart cuts the bytes at the first Ctrl-Z,
 * and both CheckLineEnds and WithCrLf judge only that part. CheckLineEnds sorts the line ends that
 * are not CR LF into harmful LF, harmless LF and lone CR, then reports each kind once at its first
 * offset, which EditorLine turns into a line number through a LineIndex. No state is kept between
 * calls.
 */
#include "tool/check/lines.h"

#include <fmt/format.h>

#include <algorithm>

namespace grader::tool {
namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char CtrlZ = '\x1A';
constexpr std::size_t ShownTokenLimit = 40;

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and count as
// a blank.
bool IsTokenByte(char byte) {
  return static_cast<unsigned char>(byte) > 0x20;
}

// The lines that end in one way: the first one and how many there are.
struct LineEndKind {
  std::int64_t Count = 0;
  std::uint64_t FirstOffset = 0;

  void Add(std::uint64_t offset) {
    if (Count++ == 0) FirstOffset = offset;
  }

  void Merge(const LineEndKind& other) {
    if (other.Count == 0) return;
    // A kind with no lines yet has FirstOffset 0, which must not win the minimum, so the other's
    // offset is taken as it is.
    FirstOffset = Count == 0 ? other.FirstOffset : std::min(FirstOffset, other.FirstOffset);
    Count += other.Count;
  }
};

std::string MoreLines(std::int64_t count) {
  if (count <= 1) return "";
  return fmt::format(" ({} lines end so)", count);
}

}  // namespace

std::string_view DataPart(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find(CtrlZ), bytes.size()));
}

// Only the bytes up to and including the offset are indexed. A CR LF cut after its CR looks like a
// lone CR, but the line start this adds lies past the offset and is not counted.
std::int64_t EditorLine(std::string_view bytes, std::uint64_t offset) {
  return LineIndex(bytes.substr(0, std::min<std::uint64_t>(offset, bytes.size()) + 1))
      .LineOf(offset);
}

LineIndex::LineIndex(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool ends =
        bytes[i] == Lf || (bytes[i] == Cr && (i + 1 >= bytes.size() || bytes[i + 1] != Lf));
    if (ends) starts_.push_back(i + 1);
  }
}

std::int64_t LineIndex::LineOf(std::uint64_t offset) const {
  return 1 + (std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::string_view TokenBefore(std::string_view bytes, std::uint64_t end) {
  std::size_t stop = std::min<std::uint64_t>(end, bytes.size());
  std::size_t start = stop;
  while (start > 0 && IsTokenByte(bytes[start - 1])) --start;
  // A longer token loses its tail: the first 40 bytes are returned, not the ones next to the end.
  return bytes.substr(start, std::min(stop - start, ShownTokenLimit));
}

bool HasTokenByte(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
  const std::size_t end = std::min<std::uint64_t>(to, bytes.size());
  for (std::size_t i = std::min<std::uint64_t>(from, end); i < end; ++i) {
    if (IsTokenByte(bytes[i])) return true;
  }
  return false;
}

bool CheckLineEnds(CheckReport& report, const std::string& file, std::string_view bytes,
                   TextRole role, int test, const std::function<bool()>& readsAsShown) {
  const std::string_view data = DataPart(bytes);
  const bool readByLines = role != TextRole::ExpectedOutput;
  LineEndKind harmfulLf;   // a lone LF with more of the grader's line behind it
  LineEndKind harmlessLf;  // a lone LF with only blanks up to the next CR or the end
  LineEndKind loneCr;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == Cr && (i + 1 >= data.size() || data[i + 1] != Lf)) loneCr.Add(i);
    if (data[i] != Lf || (i > 0 && data[i - 1] == Cr)) continue;
    // The grader's line runs on to the next CR. In "1 2\n3\r\n" the LF at 3 has a token before the
    // CR at 5, so it is harmful; with only blanks between them it would be harmless.
    const std::size_t lineEnd = std::min(data.find(Cr, i), data.size());
    if (readByLines && HasTokenByte(data, i, lineEnd)) {
      harmfulLf.Add(i);
    } else {
      harmlessLf.Add(i);
    }
  }

  // A yes turns the whole kind into warnings and empties it, so the function then returns false.
  if (harmfulLf.Count > 0 && readsAsShown && readsAsShown()) {
    harmlessLf.Merge(harmfulLf);
    harmfulLf = {};
  }
  if (harmfulLf.Count > 0) {
    Report(
        report, Severity::Error, CheckCode::LineEnds, file,
        EditorLine(bytes, harmfulLf.FirstOffset), test,
        fmt::format("line ends with LF without CR{}: the grader sees no line end there and reads "
                    "the next line as part of this one",
                    MoreLines(harmfulLf.Count)));
  }
  if (harmlessLf.Count > 0) {
    Report(report, Severity::Warning, CheckCode::LineEnds, file,
           EditorLine(bytes, harmlessLf.FirstOffset), test,
           fmt::format("line ends with LF without CR{}; here the grader reads the same as with "
                       "CR LF, other tools may not",
                       MoreLines(harmlessLf.Count)));
  }
  if (loneCr.Count > 0) {
    Report(report, Severity::Warning, CheckCode::LineEnds, file,
           EditorLine(bytes, loneCr.FirstOffset), test,
           fmt::format("line ends with CR without LF{}; the grader takes it as a line end, some "
                       "editors do not",
                       MoreLines(loneCr.Count)));
  }
  if (!data.empty() && data.back() != Cr && data.back() != Lf) {
    Report(report, Severity::Warning, CheckCode::LineEnds, file, EditorLine(bytes, data.size() - 1),
           test, "the last line has no line end (CR LF)");
  }
  return harmfulLf.Count > 0;
}

std::string WithCrLf(std::string_view bytes) {
  const std::string_view data = DataPart(bytes);
  std::string fixed;
  fixed.reserve(bytes.size() + bytes.size() / 8 + 2);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == Cr) {
      fixed += "\r\n";
      // The LF of a pair is stepped over, or CR LF would come out as two line ends.
      if (i + 1 < data.size() && data[i + 1] == Lf) ++i;
    } else if (data[i] == Lf) {
      fixed += "\r\n";
    } else {
      fixed.push_back(data[i]);
    }
  }
  // This goes in ahead of the Ctrl-Z tail: "a" followed by Ctrl-Z becomes "a", CR LF, Ctrl-Z.
  if (!data.empty() && data.back() != Cr && data.back() != Lf) fixed += "\r\n";
  fixed += bytes.substr(data.size());
  return fixed;
}

}  // namespace grader::tool
