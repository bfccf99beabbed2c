/*
 * Turns the results of jury programs and the time margins of tasks into single lines, an aligned
 * table or one JSON document. The functions return text and write to no stream, so the caller
 * chooses what is shown and where. States and verdicts arrive already decided and are only worded
 * here, while MarginLevel supplies the level of a margin. Results and margins reach their programs
 * and tasks through pointers that are followed without a check, so those objects must be set and
 * still alive during the call.
 */
#include "tool/verify/verify_output.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

using Json = nlohmann::ordered_json;

// Joins the name of the verdict the program is filed under and its file name with a slash, so two
// files of the same name under different verdicts stay apart in lines and table rows.
std::string ProgramText(const JuryProgram& program) {
  return fmt::format("{}/{}", ExpectedName(program.Filed), ShownText(program.File));
}

// Without tests there are no verdicts to name, so the cell takes the text of Instead, or a dash
// when that is empty too. Otherwise the names are joined by commas.
std::string GotText(const SolutionResult& result) {
  if (result.Tests.empty()) return result.Instead.empty() ? "-" : ShownText(result.Instead);
  std::string text;
  for (const std::string& name : GotNames(result.Got)) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Seconds rounded up to the hundredth: a limit at least this long.
double UpToHundredth(double seconds) {
  // 1.234 s becomes 123.4, is raised to 124 and gives 1.24. The small subtraction absorbs
  // floating-point noise: 1.1 * 100 comes out a hair above 110, and without it the result would be
  // 1.11 instead of 1.10.
  return std::ceil(seconds * 100 - 1e-9) / 100;
}

Json SlowestJson(const std::optional<SlowestTest>& test) {
  if (!test) return nullptr;
  return {{"test", test->Id}, {"cpu_seconds", test->CpuSeconds}, {"killed", test->Killed}};
}

// Null keeps a missing value distinct from a real 0, such as exit code 0.
Json Optional(const std::optional<int>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string StateWord(SolutionState state) {
  switch (state) {
    case SolutionState::Met:
      return "ok";
    case SolutionState::Missed:
      return "FAILED";
    case SolutionState::NotVerified:
      return "not verified";
  }
  // Reached only by a value outside the three enumerators. With no default in the switch,
  // compilers can warn when a new state is left out.
  return "";
}

std::string SolutionLine(const SolutionResult& result) {
  const JuryProgram& program = *result.Program;
  std::string what;
  if (!result.Tests.empty()) {
    what = OutcomeText(result.Got);
    if (result.State == SolutionState::Missed) {
      what = fmt::format("filed as {}, got {}", ExpectedName(program.Filed), what);
    }
  } else if (result.State == SolutionState::Missed) {
    // A miss without any tests has no outcome to word, so the problem text stands where the
    // verdicts would.
    what =
        fmt::format("filed as {}, got {}", ExpectedName(program.Filed), ShownText(result.Problem));
  } else {
    what = ShownText(result.Problem);
  }
  return fmt::format("{} {}: {}: {}", ShownText(program.Task->Name), ProgramText(program),
                     StateWord(result.State), what);
}

std::vector<std::string> MarginLines(const TaskMargin& margin) {
  std::vector<std::string> lines;
  const std::string task = ShownText(margin.Task->Name);
  // SlowestProgram is followed whenever SlowestAccepted holds a value, so the two must be set
  // together.
  if (margin.SlowestAccepted) {
    lines.push_back(
        fmt::format("{}: time limit {:.2f} s, slowest accepted test {:.3f} s ({}, test {})", task,
                    margin.LimitSeconds, margin.SlowestAccepted->CpuSeconds,
                    ProgramText(*margin.SlowestProgram), margin.SlowestAccepted->Id));
  }
  for (const JuryProgram* program : margin.AcceptedOver) {
    lines.push_back(fmt::format("{}: error: {} is over the time limit of {:.2f} s", task,
                                ProgramText(*program), margin.LimitSeconds));
  }
  // The text below reads SlowestAccepted unchecked, so this level may only come with a margin that
  // has one.
  if (MarginLevel(margin) == "warning") {
    lines.push_back(fmt::format(
        "{}: warning: the time limit {:.2f} s is less than twice the slowest accepted test "
        "({:.2f} s)",
        task, margin.LimitSeconds, margin.SlowestAccepted->CpuSeconds));
  }
  for (const SlowProgram& slow : margin.Slow) {
    const double seconds = slow.Test.CpuSeconds;
    // A killed run never finished, so its time is only a lower bound and the line says "above". A
    // finished run has a known time: 1.234 s is printed as 1.23 s, with 1.24 s as the limit that
    // would let it pass.
    lines.push_back(
        slow.Test.Killed
            ? fmt::format("{}: {}: {:.2f} s on test {}, killed at the limit plus 0.5 s: it would "
                          "pass only with a time limit above {:.2f} s",
                          task, ProgramText(*slow.Program), seconds, slow.Test.Id, seconds)
            : fmt::format("{}: {}: {:.2f} s on test {}: it would pass with a time limit of "
                          "{:.2f} s",
                          task, ProgramText(*slow.Program), seconds, slow.Test.Id,
                          UpToHundredth(seconds)));
  }
  return lines;
}

std::string ResultTable(const std::vector<SolutionResult>& results) {
  // The headings are an ordinary first row, so they count towards the column widths and an empty
  // result list still gives a heading line.
  std::vector<std::array<std::string, 4>> rows = {{"Task", "Program", "Got", "Result"}};
  for (const SolutionResult& result : results) {
    rows.push_back({ShownText(result.Program->Task->Name), ProgramText(*result.Program),
                    GotText(result), StateWord(result.State)});
  }
  std::array<std::size_t, 4> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], ShownWidth(row[c]));
  }
  std::string table = "\n";
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads to the column width plus a gap of two: a cell of width 2 in a column of width 4 gets
      // 4 spaces. The subtraction is unsigned but cannot wrap, as the width is the maximum over
      // these same cells. The last column gets no trailing spaces.
      if (c + 1 < row.size()) line += std::string(widths[c] - ShownWidth(row[c]) + 2, ' ');
    }
    table += line + "\n";
  }
  return table;
}

// Each result adds one entry to the programs and raises exactly one of the three counters, so
// these add up to the number of results.
std::string VerifyJson(const std::vector<SolutionResult>& results,
                       const std::vector<TaskMargin>& margins) {
  Json programs = Json::array();
  int ok = 0;
  int failed = 0;
  int notVerified = 0;
  for (const SolutionResult& result : results) {
    const JuryProgram& program = *result.Program;
    Json tests = Json::array();
    for (const TestFacts& test : result.Tests) {
      tests.push_back({{"test", test.Id},
                       {"verdict", std::string(KindName(test.Verdict))},
                       {"full_marks", test.FullMarks},
                       {"cpu_seconds", test.CpuSeconds},
                       {"exit_code", Optional(test.ExitCode)},
                       {"signal", Optional(test.Signal)},
                       {"killed_by", test.KilledBy.empty() ? Json(nullptr) : Json(test.KilledBy)}});
    }
    Json got = Json::array();
    // The array stays empty for a program without tests; the reason, if there is one, goes into
    // "problem".
    if (!result.Tests.empty()) {
      for (const std::string& name : GotNames(result.Got)) got.push_back(name);
    }
    // Spelled out here because StateWord gives "FAILED" in capitals, while the JSON value is lower
    // case.
    const std::string state = result.State == SolutionState::Met      ? "ok"
                              : result.State == SolutionState::Missed ? "failed"
                                                                      : "not verified";
    (result.State == SolutionState::Met      ? ok
     : result.State == SolutionState::Missed ? failed
                                             : notVerified)++;
    programs.push_back(
        {{"task", ShownText(program.Task->Name)},
         {"expected", std::string(ExpectedName(program.Filed))},
         {"program", ShownText(program.File)},
         {"result", state},
         {"got", got},
         {"problem", result.Problem.empty() ? Json(nullptr) : Json(ShownText(result.Problem))},
         {"slowest", SlowestJson(Slowest(result.Tests))},
         {"tests", tests}});
  }
  Json tasks = Json::array();
  for (const TaskMargin& margin : margins) {
    // Stays null when the task has no slowest accepted test, so the key is present for every task.
    Json slowest = nullptr;
    if (margin.SlowestAccepted) {
      slowest = {{"program", ShownText(margin.SlowestProgram->File)},
                 {"test", margin.SlowestAccepted->Id},
                 {"cpu_seconds", margin.SlowestAccepted->CpuSeconds}};
    }
    Json over = Json::array();
    for (const JuryProgram* program : margin.AcceptedOver) over.push_back(ShownText(program->File));
    Json slow = Json::array();
    for (const SlowProgram& program : margin.Slow) {
      slow.push_back({{"program", ShownText(program.Program->File)},
                      {"test", program.Test.Id},
                      {"cpu_seconds", program.Test.CpuSeconds},
                      {"killed", program.Test.Killed}});
    }
    const std::string level = MarginLevel(margin);
    tasks.push_back({{"task", ShownText(margin.Task->Name)},
                     {"time_limit_seconds", margin.LimitSeconds},
                     {"slowest_accepted", slowest},
                     {"margin", level.empty() ? Json(nullptr) : Json(level)},
                     {"accepted_over_limit", over},
                     {"time_limit_exceeded", slow}});
  }
  // The Json alias is the ordered kind, so keys are written in the order listed here rather than
  // alphabetically.
  const Json document = {{"programs", programs},
                         {"tasks", tasks},
                         {"ok", ok},
                         {"failed", failed},
                         {"not_verified", notVerified}};
  return document.dump(2);
}

}  // namespace grader::tool
