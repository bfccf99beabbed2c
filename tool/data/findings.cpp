/*
 * Gathers what the checks find in one CheckReport and turns it into plain text, JSON and an exit
 * code. Report appends findings in call order and marks each with the report's CurrentTask, so the
 * task has to be set before its findings are reported. Totals are not stored: the CountOf
 * overloads scan the list again for each number. WarningsAsErrors therefore has to run before the
 * formatting functions and CheckExitCode if they are to show its effect.
 */
#include "tool/data/findings.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// Indexed by the numeric value of CheckCode, so the order here must match the enum: VertexRange
// has value 6 and finds "vertex-range" at index 6. A code inserted in the middle of only one of
// the two lists shifts the names after it. A value of 19 or more makes at() in CodeName throw.
constexpr std::array<std::string_view, 19> CodeNames = {
    "contest-file",      "missing-file", "name-case",      "line-ends",      "format",
    "vertex-count",      "vertex-range", "time-range",     "duplicate-edge", "extra-data",
    "distance-overflow", "answer-flag",  "reference-path", "junk",           "same-answers",
    "same-inputs",       "extra-file",   "too-large",      "not-copied",
};

std::string_view SeverityName(Severity level) {
  switch (level) {
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      return "error";
  }
  // Reached only by a value that is none of the three enumerators; it is then shown as the worst
  // level.
  return "error";
}

// Only a count of exactly 1 goes without the "s", so 0 gives "0 errors".
std::string Plural(int count, std::string_view word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

}  // namespace

std::string_view CodeName(CheckCode code) {
  return CodeNames.at(static_cast<std::size_t>(code));
}

// CurrentTask is copied into the finding, so moving on to another task later leaves earlier
// findings where they belong.
void Report(CheckReport& report, Severity level, CheckCode code, std::string file,
            std::optional<std::int64_t> line, int test, std::string message) {
  report.Findings.push_back(
      {level, code, std::move(file), line, test, std::move(message), report.CurrentTask});
}

// Changes the levels in place and leaves notes alone. The old level is not kept, so this cannot be
// undone on the same report.
void WarningsAsErrors(CheckReport& report) {
  for (Finding& finding : report.Findings) {
    if (finding.Level == Severity::Warning) finding.Level = Severity::Error;
  }
}

int CountOf(const CheckReport& report, Severity level) {
  int count = 0;
  for (const Finding& finding : report.Findings) count += finding.Level == level ? 1 : 0;
  return count;
}

// A finding with an empty Task counts for whichever task is asked about. With two tasks and one
// error in the contest file, each task counts 1 and the overload without a task also counts 1, so
// task counts must not be added up to get a total.
int CountOf(const CheckReport& report, Severity level, const std::string& task) {
  int count = 0;
  for (const Finding& finding : report.Findings) {
    count += finding.Level == level && (finding.Task.empty() || finding.Task == task) ? 1 : 0;
  }
  return count;
}

// Findings with Test 0 match no numbered test; FormatPlain shows them only in the counts of the
// task's own line and of the last line.
int CountOf(const CheckReport& report, Severity level, const std::string& task, int test) {
  int count = 0;
  for (const Finding& finding : report.Findings) {
    count += finding.Level == level && finding.Test == test &&
                     (finding.Task.empty() || finding.Task == task)
                 ? 1
                 : 0;
  }
  return count;
}

std::string CountsText(int errors, int warnings, int notes) {
  return fmt::format("{}, {}, {}", Plural(errors, "error"), Plural(warnings, "warning"),
                     Plural(notes, "note"));
}

std::string Printable(std::string_view bytes) {
  return AsciiShown(bytes);
}

std::string FindingLine(const Finding& finding) {
  const std::string place = finding.Line
                                ? fmt::format("{}:{}", Printable(finding.File), *finding.Line)
                                : Printable(finding.File);
  return fmt::format("{}: {}: [{}] {}", place, SeverityName(finding.Level), CodeName(finding.Code),
                     ShownAgain(finding.Message));
}

std::string FormatPlain(const CheckReport& report) {
  std::string out;
  for (const Finding& finding : report.Findings) out += FindingLine(finding) + "\n";
  for (const TaskSummary& task : report.Tasks) {
    for (std::size_t t = 0; t < task.TestSummaries.size(); ++t) {
      // The position in TestSummaries is the test number less one, so a test without a summary
      // would still need an entry, or the later tests would get the counts of the wrong test.
      const int test = static_cast<int>(t) + 1;
      out += fmt::format("{}: {}\n", ShownAgain(task.TestSummaries[t]),
                         CountsText(CountOf(report, Severity::Error, task.Task, test),
                                    CountOf(report, Severity::Warning, task.Task, test),
                                    CountOf(report, Severity::Note, task.Task, test)));
    }
    out += fmt::format("{}: {}\n", ShownAgain(task.Overall),
                       CountsText(CountOf(report, Severity::Error, task.Task),
                                  CountOf(report, Severity::Warning, task.Task),
                                  CountOf(report, Severity::Note, task.Task)));
  }
  // These counts come from the overload without a task, so a finding of the contest file as a
  // whole enters them once, however many tasks there are.
  if (report.Tasks.size() > 1) {
    out +=
        fmt::format("{} tasks: {}\n", report.Tasks.size(),
                    CountsText(CountOf(report, Severity::Error), CountOf(report, Severity::Warning),
                               CountOf(report, Severity::Note)));
  }
  return out;
}

// ordered_json keeps the keys in the order they are written here, which plain json would sort.
std::string FormatJson(const CheckReport& report) {
  nlohmann::ordered_json findings = nlohmann::ordered_json::array();
  for (const Finding& finding : report.Findings) {
    // A list of pairs that each begin with a string becomes a JSON object. "line" and "task" are
    // present in each finding, with null where there is no value, so a reader need not test for
    // the key.
    findings.push_back({
        {"severity", SeverityName(finding.Level)},
        {"code", CodeName(finding.Code)},
        {"file", Printable(finding.File)},
        {"line",
         finding.Line ? nlohmann::ordered_json(*finding.Line) : nlohmann::ordered_json(nullptr)},
        {"test", finding.Test},
        {"message", ShownAgain(finding.Message)},
        {"task", finding.Task.empty() ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json(Printable(finding.Task))},
    });
  }
  nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
  int tests = 0;
  for (const TaskSummary& task : report.Tasks) {
    tests += task.Tests;
    tasks.push_back({
        {"task", Printable(task.Task)},
        {"tests", task.Tests},
        {"errors", CountOf(report, Severity::Error, task.Task)},
        {"warnings", CountOf(report, Severity::Warning, task.Task)},
        {"notes", CountOf(report, Severity::Note, task.Task)},
    });
  }
  const nlohmann::ordered_json document = {
      {"findings", findings},
      {"tasks", tasks},
      {"tests", tests},
      {"errors", CountOf(report, Severity::Error)},
      {"warnings", CountOf(report, Severity::Warning)},
  };
  // dump throws on strings that are not valid UTF-8, so text from the data has to be made
  // printable before it gets into the document.
  return document.dump(2) + "\n";
}

// The worst level decides: one error among five warnings gives 2, one warning among notes gives 1,
// and notes alone give 0.
int CheckExitCode(const CheckReport& report) {
  if (CountOf(report, Severity::Error) > 0) return ExitErrors;
  if (CountOf(report, Severity::Warning) > 0) return ExitWarnings;
  return ExitClean;
}

}  // namespace grader::tool
