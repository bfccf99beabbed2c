/*
 * Prints two kinds of file for a terminal, each through its own entry point. ShowGradeFile reads
 * the bytes once and parses them, then either says why they are no grade file and shows their
 * beginning, or prints all lines followed by a table of the parsed grades. Both outcomes go
 * through SplitLines and ShowLineList. Before the table, RunnerFailures is asked which times stand
 * for a failed runner. ShowExecutionRecord shares none of these steps and prints how each recorded
 * test ended.
 */
#include "tool/grade/show.h"

#include <fmt/format.h>

#include <algorithm>

#include "tool/records/execution_record.h"
#include "tool/records/run_ending.h"
#include "tool/records/time_record.h"
#include "tool/report/grade_file_reader.h"
#include "tool/text/shown_text.h"
#include "tool/text/verdict_text.h"

namespace grader::tool {
namespace {

constexpr std::size_t ShownLimit = 1 << 16;
// The tick count that may be a real time or the mark of a failed runner. ShowSummary searches for
// it only when the time record could not settle which.
constexpr std::int32_t NoStatusTime = 999;

// Ticks and seconds, 13 characters; no seconds where the runner failed.
std::string Time(std::int32_t ticks, bool runnerFailed) {
  // Widths of 5 and 7 with a space between make the 13 columns that ShowSummary leaves blank on a
  // test's further rows; change them together.
  if (ticks < 0) return fmt::format("{:>5} {:>7}", "none", "");
  return fmt::format("{:>5} {:>7}", ticks, runnerFailed ? "-" : SecondsText(ticks));
}

// Only CR LF ends a line; a lone CR or LF stays inside it. "a\r\nb" gives two lines with
// `lastEnded` false, "a\r\n" gives one with it true, and empty input gives none with it true. The
// views point into `all`, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view all, bool& lastEnded) {
  std::vector<std::string_view> lines;
  lastEnded = true;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(all.substr(start));
      lastEnded = false;
      break;
    }
    lines.push_back(all.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines from the first, each cut at `width` bytes, at most `count` of
// them.
void ShowLineList(const std::vector<std::string_view>& lines, bool lastEnded, std::size_t count,
                  std::size_t width, std::ostream& out) {
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) {
    // Every line but the last was split off at a CR LF, so only the last can lack its end.
    const bool ended = i + 1 < lines.size() || lastEnded;
    // The cut comes before the conversion, so `width` counts bytes of the file and never splits a
    // \xNN in the output.
    const std::string shown = AsciiShown(lines[i].substr(0, width));
    out << "  |" << (shown.empty() ? "" : " ") << shown
        << (lines[i].size() > width ? fmt::format(" ...   (cut: {} bytes)", lines[i].size()) : "")
        << (ended ? "" : "   (no line end)") << "\n";
  }
  if (lines.size() > count) out << fmt::format("  ... {} more lines\n", lines.size() - count);
}

// Continues the output line on which the caller has put the file's name. No line can be longer
// than the file, so passing the file's size as the width, and all lines as the count, cuts
// nothing.
void ShowLines(const std::string& bytes, std::ostream& out) {
  bool lastEnded = true;
  const std::vector<std::string_view> lines = SplitLines(bytes, lastEnded);
  out << fmt::format(
      ", {} bytes, {} lines (without their CR LF; bytes that a terminal would not show as "
      "\\xNN):\n",
      bytes.size(), lines.size());
  ShowLineList(lines, lastEnded, lines.size(), bytes.size(), out);
}

// A file that is no grade file: what it is not first, then only its first
// lines, so that a large file of another kind does not bury the word.
void ShowNotAGradeFile(const std::string& name, const std::string& bytes, const GradeFileRead& read,
                       std::ostream& out) {
  constexpr std::size_t LinesShown = 10;
  constexpr std::size_t WidthShown = 160;
  out << "Not a grade file: "
      << (read.Line > 0 ? fmt::format("line {}: {}", read.Line, read.Reason) : read.Reason)
      << ".\n";
  bool lastEnded = true;
  const std::vector<std::string_view> lines = SplitLines(bytes, lastEnded);
  // For a file of 25 lines this says "its first 10 of 25 lines", and ShowLineList closes with "...
  // 15 more lines".
  out << fmt::format(
      "{}, {} bytes: {} {} line{} (without their CR LF; bytes that a terminal would not show "
      "as \\xNN):\n",
      name, bytes.size(),
      lines.size() > LinesShown ? fmt::format("its first {} of", LinesShown) : std::string("its"),
      lines.size(), lines.size() == 1 ? "" : "s");
  ShowLineList(lines, lastEnded, LinesShown, WidthShown, out);
}

// `noTime`: the tests whose 999 ticks stand for a runner that failed;
// `unknown`: some 999 whose time record could not be read.
void ShowSummary(const GradeFile& grades, const std::vector<bool>& noTime, bool unknown,
                 std::ostream& out) {
  out << fmt::format("{} {}, {} {}; times in ticks and seconds (18.2 ticks a second)\n",
                     grades.Tests, grades.Tests == 1 ? "test" : "tests", grades.Rows,
                     grades.Rows == 1 ? "score row" : "score rows");
  if (grades.Tests == 0) return;
  out << "  Test  Result  Ticks Seconds  Verdict\n";
  int nonZero = 0;
  for (int test = 0; test < grades.Tests; ++test) {
    // A test shows its time even when the task has no score rows.
    const int lines = std::max(grades.Rows, 1);
    for (int row = 0; row < lines; ++row) {
      // Both forms fill six columns while the row number has one digit: test 7 is right-aligned
      // alone, or written as 7.2 for its second row.
      const std::string head = grades.Rows <= 1 ? fmt::format("{:>6}", test + 1)
                                                : fmt::format("{:>4}.{}", test + 1, row + 1);
      std::string result;
      std::string verdict;
      if (row < grades.Rows) {
        const int value = grades.Results[row][test];
        // Counted per row and not per test, to match the total printed below: 20 tests with 2 rows
        // are out of 40.
        if (value != 0) ++nonZero;
        result = fmt::format("{:>8}", value);
        const std::string& text = grades.Verdicts[test][row];
        verdict = text.empty() ? "(empty)" : VerdictUtf8(text);
      } else {
        result = fmt::format("{:>8}", "-");
        verdict = "(no score rows)";
      }
      const bool failed = noTime[static_cast<std::size_t>(test)];
      // The time belongs to the test and not to a row, so the note, like the time itself, appears
      // on the first row only.
      if (row == 0 && failed) verdict += fmt::format("; {}", NoTimeRecorded);
      out << head << result << "  "
          << (row == 0 ? Time(grades.Times[test], failed) : std::string(13, ' ')) << "  " << verdict
          << "\n";
    }
  }
  out << fmt::format("Non-zero results: {} of {}\n", nonZero, grades.Tests * grades.Rows);
  // The caveat is printed only when it matters: the record left the question open and some test
  // really has 999 ticks.
  if (unknown &&
      std::find(grades.Times.begin(), grades.Times.end(), NoStatusTime) != grades.Times.end()) {
    out << "(999 ticks is also what the grader records when the runner gave a negative status;\n"
           " no time record beside the grade file tells which it is here.)\n";
  }
}

}  // namespace

int ShowGradeFile(const std::filesystem::path& path, std::ostream& out) {
  const std::string name = ShownText(path.filename().string());
  std::string reason;
  const auto bytes = ReadSmallFile(path, ShownLimit, reason);
  if (!bytes) {
    // What cannot be read is named as given, not by a last component alone.
    out << fmt::format("Grade file {}: {}.\n", ShownText(path.string()), reason);
    return 1;
  }
  const GradeFileRead read = ParseGradeFile(*bytes, std::nullopt);
  if (!read.Ok) {
    ShowNotAGradeFile(name, *bytes, read, out);
    return 1;
  }
  out << "Grade file ";
  out << name;
  ShowLines(*bytes, out);
  // The task's name is the file name less its last four bytes, so "T1.grd" gives "T1". The min
  // keeps a shorter name from wrapping the unsigned size around; it becomes empty instead.
  std::string task = path.filename().string();
  task.resize(task.size() - std::min<std::size_t>(task.size(), 4));  // the ".grd"
  bool unknown = false;
  // A bare file name has an empty parent path, so "." is passed to name the current directory.
  const std::vector<bool> noTime = RunnerFailures(
      path.parent_path().empty() ? "." : path.parent_path(), task, read.Grades.Times, unknown);
  ShowSummary(read.Grades, noTime, unknown, out);
  return 0;
}

int ShowExecutionRecord(const std::filesystem::path& path, std::ostream& out) {
  const ExecutionRead read = ReadExecutionFile(path);
  const std::string shown = ShownText(path.string());
  // Two failures share the exit code 1 but not the message: no file found, and a file found that
  // does not read as a record.
  if (!read.Found || !read.Readable) {
    out << fmt::format("Execution record {}: {}.\n", shown,
                       read.Found ? "not an execution record of gradkit run" : "not found");
    return 1;
  }
  const ExecutionRecord& record = read.Record;
  // The record's texts are in their shown form already.
  out << fmt::format("Runs of {} by {}, from the execution record {}{}:\n", ShownAgain(record.Task),
                     ShownAgain(record.Contestant), shown,
                     record.Complete ? "" : " (not run whole)");
  for (const ExecutionTest& test : record.Tests) {
    // An empty reason leaves the ending alone on the line, without a dangling colon.
    const std::string reason = RunReason(test, record);
    out << fmt::format("{:>6}  {}{}\n", test.Test, ShownAgain(RunEnding(test, record)),
                       reason.empty() ? "" : ": " + ShownAgain(reason));
  }
  return 0;
}

}  // namespace grader::tool
