/*
 * Checks the contest file through the grader's own reading of it. CheckContestFile goes first: it
 * loads the file, tests its line ends, lists the entries the grader reads and reports where the
 * reading stops or runs past the data. Its result keeps the entries and their lines after the
 * bytes are unloaded, and CheckTaskEntry takes that result for each task to judge the entry the
 * task would get. Time limits become ticks by searching with the grader's own comparison, so no
 * rounding rule is repeated here.
 */
#include "tool/data/contest.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include "files/status.h"
#include "files/stop.h"
#include "grading/test_preparation.h"
#include "tool/contest/grader_step.h"
#include "tool/contest/stop_meaning.h"
#include "tool/data/lines.h"
#include "tool/data/point_rows.h"

namespace grader::tool {
namespace {

bool TimePasses(std::int64_t ticks, long double limit) {
  return WithinTimeLimit(ticks, StoredReal{limit});
}

// The largest 32-bit value as the bound means that the limit excludes nothing a time record can
// hold.
std::string TicksText(long double limit) {
  const std::optional<std::int32_t> ticks = TimeLimitTicks(limit);
  if (!ticks) return "no recorded time passes";
  if (*ticks == std::numeric_limits<std::int32_t>::max()) return "every recorded time passes";
  return fmt::format("{} ticks", *ticks);
}

std::string PointsText(const ContestEntry& entry) {
  std::string text;
  // The counts come from the file and may exceed the table, so both loops also stop at its size.
  // Two rows of two tests give " 1 2 / 3 4"; the leading space is wanted, as the message puts the
  // text straight behind "points:".
  for (int row = 1; row <= entry.RowCount && row <= MaxRows; ++row) {
    text += row == 1 ? "" : " /";
    for (int test = 1; test <= entry.TestCount && test <= MaxTests; ++test) {
      text += fmt::format(" {}", entry.Points.At(row, test));
    }
  }
  return text.empty() ? " none" : text;
}

// The line of the byte before `offset` when that is a token's last byte: a
// stop comes right behind the number that caused it.
std::int64_t StopLine(std::string_view bytes, std::uint64_t offset) {
  // The test for 0 comes first because the offset is unsigned and `offset - 1` would wrap.
  if (offset > 0 && HasTokenByte(bytes, offset - 1, offset)) return EditorLine(bytes, offset - 1);
  return EditorLine(bytes, offset);
}

// Stops that a number in this file can cause get words that quote the token; other codes fall back
// on the general table.
std::string StopText(int number, std::string_view token) {
  switch (number) {
    case StopOutOfRange:
      return fmt::format(
          "\"{}\" is out of range (a number outside -32768..32767, or a point for test 21 or "
          "row 6): the grader stops with 201 on every contestant",
          Printable(token));
    case StopRealTooLarge:
      return fmt::format(
          "the time limit \"{}\" is 2^127 or more: the grader stops with 205 on every contestant",
          Printable(token));
    case StatusBadNumber:
      return fmt::format("{}: the grader stops with 106 on every contestant", NotANumber(token));
    default:
      return fmt::format("the grader's reading stops with {} here: {}", number,
                         StopMeaning(number));
  }
}

// Under this the grader's tick of 1/18.2 s is more than a fifth of the limit.
constexpr long double ShortestSureLimit = 0.25L;

void WarnOfAShortTimeLimit(CheckReport& report, const std::string& name, std::int64_t line,
                           long double limit) {
  // A limit of exactly 0.25 s is not warned of. A tick is about 0.055 s, against 0.05 s for a
  // fifth of that limit.
  if (limit >= ShortestSureLimit) return;
  // A missing bound and a negative one come to the same here, while a bound of 0 still lets a run
  // of 0 ticks pass.
  const std::optional<std::int32_t> ticks = TimeLimitTicks(limit);
  // The runner records 0 ticks or more.
  const std::string passing = !ticks || *ticks < 0 ? "no run passes"
                              : *ticks == 1        ? "1 tick passes"
                                                   : fmt::format("{} ticks pass", *ticks);
  Report(report, Severity::Warning, CheckCode::ContestFile, name, line, 0,
         fmt::format("the time limit {} s is under 0.25 s ({}): a tick of 1/18.2 s is more than "
                     "a fifth of it, so a run near the limit is judged by a single tick",
                     static_cast<double>(limit), passing));
}

bool SameEntry(const ContestEntry& a, const ContestEntry& b) {
  if (a.Name.View() != b.Name.View() || a.TimeLimit.Value != b.TimeLimit.Value ||
      a.TestCount != b.TestCount || a.RowCount != b.RowCount) {
    return false;
  }
  // All rows of the table are compared, including those beyond RowCount, so stray points count as
  // a difference too.
  for (std::int64_t row = 1; row <= MaxRows; ++row) {
    if (a.Points.Row(row) != b.Points.Row(row)) return false;
  }
  return true;
}

// True when the grader reads the same entries (and stops the same way) from
// the contest file as from its copy with CR LF line ends.
bool ReadsAsItsLinesShow(const std::filesystem::path& dataDir, std::string_view bytes,
                         const std::filesystem::path& scratchDir) {
  // The copy needs the contest file's own name, because ReadContestData looks for that name in the
  // directory it is given. `scratchDir` must therefore not be the data directory, or the original
  // would be overwritten and then removed.
  const std::filesystem::path copy = scratchDir / ContestFileName;
  // Without a copy nothing can be compared, and the answer is the cautious one: the readings are
  // not known to agree.
  if (!WriteWithCrLf(copy, bytes)) return false;
  const ContestRead asRead = ReadContestData(dataDir);
  const ContestRead asShown = ReadContestData(scratchDir);
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  // Offsets are left out of the comparison, since added CR bytes shift them even when the entries
  // are equal. The four-iterator form of std::equal also returns false when the numbers of entries
  // differ.
  return asRead.EntryCount == asShown.EntryCount && asRead.Stop.Ended == asShown.Stop.Ended &&
         asRead.Stop.ExitCode == asShown.Stop.ExitCode &&
         std::equal(asRead.Entries.begin(), asRead.Entries.end(), asShown.Entries.begin(),
                    asShown.Entries.end(), SameEntry);
}

}  // namespace

// Finds the largest tick count that passes `limit`, by halving the 32-bit range. This relies on
// the comparison being monotonic: if a count passes, every smaller one does. The bounds are 64
// bits wide because the width of the full range, 2^32, does not fit in 32.
std::optional<std::int32_t> TimeLimitTicks(long double limit) {
  std::int64_t low = std::numeric_limits<std::int32_t>::min();
  std::int64_t high = std::numeric_limits<std::int32_t>::max();
  // The search needs a passing lower bound to start from; if even the smallest count fails, there
  // is no answer.
  if (!TimePasses(low, limit)) return std::nullopt;
  while (low < high) {  // low passes; the answer lies in low..high
    // The middle is rounded up so that the range shrinks each time. With low 4 and high 5 it is 5;
    // rounding down would give 4, and a pass would leave low at 4 for ever.
    const std::int64_t middle = low + (high - low + 1) / 2;
    if (TimePasses(middle, limit)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return static_cast<std::int32_t>(low);
}

ContestFileCheck CheckContestFile(CheckReport& report, const std::filesystem::path& dataDir,
                                  const std::vector<std::string>& tasks,
                                  const std::filesystem::path& scratchDir) {
  ContestFileCheck check;
  check.File = LocateDataFile(dataDir, ContestFileName);
  const std::string& name = check.File.Name;
  check.Found = CheckLocation(report, check.File, 0, "contest file");
  if (!check.Found) return check;
  if (!LoadDataFile(report, check.File, 0, "contest file")) {
    // Cleared so that CheckTaskEntry passes over a file that exists but could not be loaded.
    check.Found = false;
    return check;
  }
  const std::string_view bytes = check.File.Bytes;
  // Reader offsets go through this before they index `bytes` or are looked up as lines.
  const auto at = [&](std::uint64_t offset) { return ByteIndex(check.File, offset); };
  check.LinesBroken = CheckLineEnds(report, name, bytes, TextRole::ContestFile, 0, [&] {
    return ReadsAsItsLinesShow(dataDir, bytes, scratchDir);
  });
  // What the grader reads is told all the same; where the line ends change
  // it, each line says so, so that an empty entry is not taken for the data.
  const std::string becauseOfLineEnds =
      check.LinesBroken ? " (so read because of the LF line ends above)" : "";

  check.Read = ReadContestData(dataDir);
  const ContestRead& contest = check.Read;
  const LineIndex lines(bytes);
  // EntryLines runs parallel to EntryOffsets, so index e means the same entry in both and in
  // Entries. After a stop inside an entry it has one line more than there are entries.
  for (const std::uint64_t offset : contest.EntryOffsets) {
    check.EntryLines.push_back(lines.LineOf(at(offset)));
  }
  for (std::size_t e = 0; e < contest.Entries.size(); ++e) {
    const ContestEntry& entry = contest.Entries[e];
    // Addresses are compared, not names, so among entries with equal names only the one the grader
    // would take is marked.
    const bool ofATask = std::any_of(tasks.begin(), tasks.end(), [&](const std::string& task) {
      return FindTaskEntry(contest, task) == &entry;
    });
    Report(report, Severity::Note, CheckCode::ContestFile, name, check.EntryLines[e], 0,
           fmt::format("entry {}{}: \"{}\", time limit {} s ({}), T = {}, R = {}, points:{}{}",
                       e + 1, check.LinesBroken ? " as the grader reads it" : "",
                       Printable(entry.Name.View()), static_cast<double>(entry.TimeLimit.Value),
                       TicksText(entry.TimeLimit.Value), entry.TestCount, entry.RowCount,
                       PointsText(entry), ofATask ? " (the task's entry)" : becauseOfLineEnds));
  }

  // Where the line ends mislead the grader, the line-ends error says so.
  if (!check.LinesBroken) CheckPointRows(report, check.File, contest);

  // No offset means that the stop came while the entry count was read. Otherwise the number of
  // offsets is the number of the stopped entry, counted from 1: two entries read whole and a third
  // begun make 3.
  if (contest.Stop.Ended) {
    Report(report, Severity::Error, CheckCode::ContestFile, name,
           StopLine(bytes, at(contest.StopOffset)), 0,
           fmt::format("{}{}{}",
                       contest.EntryOffsets.empty()
                           ? std::string("entry count: ")
                           : fmt::format("entry {}: ", contest.EntryOffsets.size()),
                       StopText(contest.Stop.ExitCode, TokenBefore(bytes, at(contest.StopOffset))),
                       becauseOfLineEnds));
  } else {
    const std::size_t dataEnd = DataPart(bytes).size();
    for (std::size_t e = 0; e < contest.EntryOffsets.size(); ++e) {
      // The first entry that begins at or behind the end of the data shows that K is too large. If
      // that is index 3 with K = 5, the file ends after 3 entries, and this one warning covers the
      // remaining ones as well.
      if (at(contest.EntryOffsets[e]) < dataEnd) continue;
      Report(report, Severity::Warning, CheckCode::ContestFile, name, std::nullopt, 0,
             fmt::format("K = {}, but the file ends after {} entr{}; the grader reads the "
                         "others as empty names with 0 tests{}",
                         contest.EntryCount, e, e == 1 ? "y" : "ies", becauseOfLineEnds));
      break;
    }
  }
  // `bytes` and whatever was built on it must not be used from here on.
  UnloadDataFile(check.File);  // what the tasks' checks need of it is kept above
  return check;
}

ContestCheck CheckTaskEntry(CheckReport& report, const ContestFileCheck& file,
                            std::string_view task) {
  ContestCheck check;
  if (!file.Found) return check;
  const ContestRead& contest = file.Read;
  const std::string& name = file.File.Name;
  const ContestEntry* taskEntry = FindTaskEntry(contest, task);
  if (taskEntry == nullptr) {
    // After a stop, a missing entry proves nothing, as it may lie behind the place where reading
    // ended; the stop itself has been reported as an error.
    if (!contest.Stop.Ended) {
      Report(
          report, Severity::Error, CheckCode::ContestFile, name, std::nullopt, 0,
          fmt::format("no entry matches the task {}: the grader grades no test{}", Printable(task),
                      file.LinesBroken ? " (because of the LF line ends above)" : ""));
    }
    return check;
  }
  check.HasTask = true;
  check.Task = *taskEntry;
  // The pointer leads into contest.Entries, so its distance from the start is the entry's index,
  // which also finds its line.
  const auto e = static_cast<std::size_t>(taskEntry - contest.Entries.data());
  const std::int64_t line = file.EntryLines.at(e);
  check.EntryLine = line;
  const int tests = taskEntry->TestCount;
  if (tests > MaxTests) {
    Report(report, Severity::Error, CheckCode::ContestFile, name, line, 0,
           fmt::format("the task has T = {} tests: the grader stops with 201 when it comes to "
                       "test 21",
                       tests));
  } else if (tests < 1) {
    Report(report, Severity::Warning, CheckCode::ContestFile, name, line, 0,
           fmt::format("the task has T = {} tests: the grader grades none", tests));
  }
  WarnOfAShortTimeLimit(report, name, line, taskEntry->TimeLimit.Value);
  if (taskEntry->RowCount < 1) {
    Report(report, Severity::Warning, CheckCode::ContestFile, name, line, 0,
           fmt::format("the task has R = {} score rows: its grade file holds no results",
                       taskEntry->RowCount));
  }
  // Later checks get a count within the table even when T is not: T = -1 gives 0, and a T above
  // MaxTests gives MaxTests.
  check.TestsToCheck = std::clamp(tests, 0, static_cast<int>(MaxTests));
  return check;
}

}  // namespace grader::tool
