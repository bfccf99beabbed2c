// The findings of gradkit check, and the two ways they are printed: one line
// per finding in the compiler convention, or one JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grader::tool {

enum class Severity : std::uint8_t { Note, Warning, Error };

// The fixed codes of the findings; their names are an interface, listed in
// the README.
enum class CheckCode : std::uint8_t {
  ContestFile,
  MissingFile,
  NameCase,
  LineEnds,
  Format,
  VertexCount,
  VertexRange,
  TimeRange,
  DuplicateEdge,
  ExtraData,
  DistanceOverflow,
  AnswerFlag,
  ReferencePath,
  Junk,
  SameAnswers,
  SameInputs,
  ExtraFile,
  TooLarge,
  NotCopied,
};

std::string_view CodeName(CheckCode code);

struct Finding {
  Severity Level = Severity::Note;
  CheckCode Code = CheckCode::Format;
  std::string File;                  // relative to the data directory
  std::optional<std::int64_t> Line;  // counted from 1; none for the file as a whole
  int Test = 0;                      // 0 for the contest file and the set as a whole
  std::string Message;               // shown: the data's bytes in it as Printable shows them
  std::string Task;  // the task it belongs to; empty for the contest file as a whole
};

// What was checked of one task, for its summary lines.
struct TaskSummary {
  std::string Task;                        // as named or found placed
  std::vector<std::string> TestSummaries;  // what was found of test 1, 2, ...
  std::string Overall;                     // what was checked, for its last line
  int Tests = 0;                           // the tests checked: T, at most 20
};

struct CheckReport {
  std::vector<Finding> Findings;
  std::vector<TaskSummary> Tasks;
  std::string CurrentTask;  // the task that findings reported now belong to
};

// Adds a finding of the current task to `report`.
void Report(CheckReport& report, Severity level, CheckCode code, std::string file,
            std::optional<std::int64_t> line, int test, std::string message);

// Turns every warning into an error.
void WarningsAsErrors(CheckReport& report);

int CountOf(const CheckReport& report, Severity level);
// The same, for the findings of one task (those of the contest file as a
// whole count for every task), and of one of its tests.
int CountOf(const CheckReport& report, Severity level, const std::string& task);
int CountOf(const CheckReport& report, Severity level, const std::string& task, int test);

// "2 errors, 1 warning, 0 notes" style counts.
std::string CountsText(int errors, int warnings, int notes);

// Bytes outside printable ASCII, and "\", shown as \xNN, so that any name or
// token of the data fits a terminal line and a JSON string, and reads back
// as one name. Messages and summaries hold the data's bytes in this form
// (and the grader's verdicts decoded), and are printed as they are.
std::string Printable(std::string_view bytes);

// The finding as one line, FILE:LINE: severity: [code] message, without
// its line end.
std::string FindingLine(const Finding& finding);

// FILE:LINE: severity: [code] message, one line each, then for each task a
// line per test (its summary and counts) and the task's line; with more than
// one task, a last line for all of them.
std::string FormatPlain(const CheckReport& report);

// {"findings": [...], "tasks": [...], "tests": N, "errors": E, "warnings": W}
std::string FormatJson(const CheckReport& report);

// The exit code of the check, the worst over its tasks: 0 clean (notes
// allowed), 1 warnings only, 2 errors.
int CheckExitCode(const CheckReport& report);

constexpr int ExitClean = 0;
constexpr int ExitWarnings = 1;
constexpr int ExitErrors = 2;

}  // namespace grader::tool
