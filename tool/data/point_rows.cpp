#include "tool/data/point_rows.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "files/status.h"
#include "files/text_reader.h"
#include "grading/contest_file.h"
#include "grading/grade_book.h"
#include "tool/contest/grader_step.h"
#include "tool/data/lines.h"

namespace grader::tool {
namespace {

constexpr std::size_t ShownRestLimit = 40;

// One point of a row as the grader's reader took it.
struct RowNumber {
  std::int32_t Value = 0;
  bool Present = false;  // a token was there (otherwise the data had ended: 0)
  bool Bad = false;      // a token that is no number, or outside 16 bits: the grader stops
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
};

struct RowRead {
  int Entry = 0;  // from 1
  int Row = 0;    // from 1
  std::string Name;
  int Tests = 0;             // the entry's T
  std::uint64_t Begin = 0;   // where the row's line begins
  std::uint64_t Behind = 0;  // behind its last number
  std::uint64_t End = 0;     // behind its line end
  std::vector<RowNumber> Numbers;
};

// Follows the grader's reading of the contest file and keeps every score
// row with where its numbers stood; an entry header is read in the order of
// the grader's entry reading: the name line, the time limit's line, T's and
// R's lines.
class RowScan {
 public:
  explicit RowScan(const DataFile& file) : file_(file), bytes_(file.Bytes) {}

  std::vector<RowRead> Run() {
    RunGraderStep([&] {
      OpenTextFile(reader_, file_.GraderName);
      if (TakeIoStatus() != 0) return;
      const std::int16_t entries = ReadEntryCount(reader_);
      for (int entry = 1; entry <= entries; ++entry) {
        if (!ReadEntry(entry)) return;
      }
    });
    return std::move(rows_);
  }

 private:
  std::uint64_t Offset() const { return ByteIndex(file_, ReaderOffset(reader_)); }

  // False where the grader's reading stops.
  bool ReadEntry(int entry) {
    const Text name = ReadLineText(reader_, TextCapacity);
    SkipLine(reader_);
    ReadReal(reader_);
    SkipLine(reader_);
    if (TakeIoStatus() != 0) return false;
    const std::int16_t tests = ReadEntryCount(reader_);  // a count and its line, as K
    const std::int16_t rows = ReadEntryCount(reader_);
    if (tests > MaxTests || rows > MaxRows) return false;  // the grader stops in the rows
    for (int row = 1; row <= rows; ++row) {
      RowRead read;
      read.Entry = entry;
      read.Row = row;
      read.Name = std::string(name.View());
      read.Tests = std::max<int>(tests, 0);
      read.Begin = Offset();
      bool stopped = false;
      for (int test = 1; test <= tests && !stopped; ++test) {
        RowNumber number;
        const std::uint64_t before = Offset();
        number.Value = ReadInt(reader_);
        number.Bad = TakeIoStatus() != 0 ||
                     number.Value < std::numeric_limits<std::int16_t>::min() ||
                     number.Value > std::numeric_limits<std::int16_t>::max();
        number.End = Offset();
        number.Present = HasTokenByte(bytes_, before, number.End);
        number.Start = number.End - TokenBefore(bytes_, number.End).size();
        read.Numbers.push_back(number);
        stopped = number.Bad;
      }
      read.Behind = Offset();
      if (!stopped) SkipLine(reader_);
      TakeIoStatus();
      read.End = Offset();
      rows_.push_back(std::move(read));
      if (stopped) return false;
    }
    return true;
  }

  const DataFile& file_;
  std::string_view bytes_;
  TextReader reader_;
  std::vector<RowRead> rows_;
};

bool HasLineEnd(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
  const std::string_view data = DataPart(bytes);
  if (from >= data.size()) return false;
  return data.substr(from, std::min<std::uint64_t>(to, data.size()) - from).find('\r') !=
         std::string_view::npos;
}

// Where a row's line begins; a row behind the last data begins on the line
// of the last token, where the file ends for an editor.
std::uint64_t LineStart(std::string_view bytes, std::uint64_t begin) {
  const std::string_view data = DataPart(bytes);
  if (HasTokenByte(data, begin, data.size())) return begin;
  std::uint64_t at = std::min<std::uint64_t>(begin, data.size());
  while (at > 0 && !HasTokenByte(data, at - 1, at)) --at;
  return at > 0 ? at - 1 : 0;
}

std::string Tests(int first, int last) {
  return first == last ? fmt::format("test {}", first) : fmt::format("tests {} to {}", first, last);
}

// The tokens from `from` up to `to`, at most a few of them, shown.
std::string Shown(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
  std::string_view rest = DataPart(bytes);
  rest = rest.substr(std::min<std::uint64_t>(from, rest.size()));
  rest = rest.substr(0, std::min<std::uint64_t>(to - std::min(to, from), rest.size()));
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 0x20) rest.remove_prefix(1);
  while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 0x20) rest.remove_suffix(1);
  if (rest.size() <= ShownRestLimit) return Printable(rest);
  return fmt::format("{} ...", Printable(rest.substr(0, ShownRestLimit)));
}

int TokensBetween(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
  const std::string_view data = DataPart(bytes);
  int count = 0;
  bool inToken = false;
  for (std::uint64_t at = from; at < std::min<std::uint64_t>(to, data.size()); ++at) {
    const bool token = static_cast<unsigned char>(data[at]) > 0x20;
    count += token && !inToken ? 1 : 0;
    inToken = token;
  }
  return count;
}

// What the grader reads for the points from `first` on, which are not on
// the row's line.
std::string ReadInstead(std::string_view bytes, const LineIndex& lines, const RowRead& row,
                        std::size_t first) {
  std::vector<std::string> parts;
  std::string stop;
  for (std::size_t at = first; at < row.Numbers.size();) {
    const RowNumber& number = row.Numbers[at];
    const int test = static_cast<int>(at) + 1;
    std::size_t next = at + 1;
    if (!number.Present) {
      while (next < row.Numbers.size() && !row.Numbers[next].Present) ++next;
      parts.push_back(fmt::format("0 for {} (the file ends)", Tests(test, static_cast<int>(next))));
      at = next;
      continue;
    }
    const std::int64_t line = lines.LineOf(number.Start);
    while (next < row.Numbers.size() && row.Numbers[next].Present &&
           lines.LineOf(row.Numbers[next].Start) == line) {
      ++next;
    }
    const RowNumber& last = row.Numbers[next - 1];
    parts.push_back(fmt::format("{}'s from line {} ({})", Tests(test, static_cast<int>(next)), line,
                                Shown(bytes, number.Start, last.End)));
    if (last.Bad) stop = ", which it cannot read as a point: it stops there";
    at = next;
  }
  std::string text;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    text += p == 0 ? "" : (p + 1 == parts.size() ? " and " : ", ");
    text += parts[p];
  }
  return text + stop;
}

}  // namespace

void CheckPointRows(CheckReport& report, const DataFile& file, const ContestRead& contest) {
  const std::string_view bytes = file.Bytes;
  const LineIndex lines(bytes);
  const std::uint64_t stop =
      contest.Stop.Ended ? ByteIndex(file, contest.StopOffset) : bytes.size();
  for (const RowRead& row : RowScan(file).Run()) {
    if (row.Begin >= stop && contest.Stop.Ended) break;  // the grader never gets there
    // The first point that is not on the row's line: behind a line end, or
    // missing because the data ended.
    std::size_t onLine = 0;
    while (onLine < row.Numbers.size() && row.Numbers[onLine].Present &&
           !HasLineEnd(bytes, row.Begin, row.Numbers[onLine].Start)) {
      ++onLine;
    }
    const std::string head =
        fmt::format("entry {} \"{}\", score row {}", row.Entry, Printable(row.Name), row.Row);
    const std::int64_t line = lines.LineOf(LineStart(bytes, row.Begin));
    if (onLine < row.Numbers.size()) {
      const bool borrowed = row.Numbers[onLine].Present;
      const bool stopped = row.Numbers.back().Bad;
      Report(report, Severity::Error, CheckCode::ContestFile, file.Name, line, 0,
             fmt::format("{}: its line holds {} of the T = {} points; the grader reads {}{}", head,
                         onLine, row.Tests, ReadInstead(bytes, lines, row, onLine),
                         borrowed && !stopped
                             ? fmt::format(", skips the rest of line {}, and reads what follows "
                                           "out of place",
                                           lines.LineOf(row.Numbers.back().Start))
                             : ""));
      continue;
    }
    if (row.Numbers.size() < static_cast<std::size_t>(row.Tests)) continue;  // stopped on its line
    const int extra = TokensBetween(bytes, row.Behind, row.End);
    if (extra == 0) continue;
    Report(
        report, Severity::Error, CheckCode::ContestFile, file.Name, line, 0,
        fmt::format("{}: its line holds {} number{} for T = {}; the grader reads {} and drops "
                    "the rest ({})",
                    head, row.Tests + extra, row.Tests + extra == 1 ? "" : "s", row.Tests,
                    row.Tests == 0 ? std::string("none") : fmt::format("the first {}", row.Tests),
                    Shown(bytes, row.Behind, row.End)));
  }
}

}  // namespace grader::tool
