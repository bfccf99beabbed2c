/*
 * Works out how close a task's time limit is to its programs' processor times. MarginOf takes the
 * slowest test of the programs that ran, and MarginLevel sums the result up in one word.
 */
#include "tool/verify/jury_results.h"

#include <algorithm>

namespace grader::tool {

std::optional<SlowestTest> Slowest(const std::vector<TestFacts>& tests) {
  std::optional<SlowestTest> slowest;
  for (const TestFacts& test : tests) {
    // On a tie the earlier test stays.
    if (slowest && test.CpuSeconds <= slowest->CpuSeconds) continue;
    slowest =
        SlowestTest{test.Id, test.CpuSeconds, test.KilledBy == "cpu" || test.KilledBy == "wall"};
  }
  return slowest;
}

std::string MarginLevel(const TaskMargin& margin) {
  if (!margin.AcceptedOver.empty()) return "error";
  if (!margin.SlowestAccepted) return "";
  // With a limit of 2 s a slowest test of 1.2 s warns, since 2 < 2.4, and one of exactly 1 s is
  // ok.
  return margin.LimitSeconds < 2 * margin.SlowestAccepted->CpuSeconds ? "warning" : "ok";
}

TaskMargin MarginOf(const ContestTask& task, const std::vector<SolutionResult>& results) {
  TaskMargin margin;
  margin.Task = &task;
  margin.LimitSeconds = static_cast<double>(task.TimeLimit.Value);
  const double kill = margin.LimitSeconds + 0.5;
  for (const SolutionResult& result : results) {
    if (result.Program->Task != &task || result.Tests.empty()) continue;
    std::optional<SlowestTest> slowest = Slowest(result.Tests);
    // Slowest has found a test, as results without tests were skipped; at a limit of 2 s a time of
    // 3.1 s counts as 2.5.
    slowest->CpuSeconds = std::min(slowest->CpuSeconds, kill);
    if (result.Program->Filed == Expected::Accepted) {
      if (!margin.SlowestAccepted || slowest->CpuSeconds > margin.SlowestAccepted->CpuSeconds) {
        margin.SlowestAccepted = slowest;
        margin.SlowestProgram = result.Program;
      }
      if (std::any_of(result.Tests.begin(), result.Tests.end(), OverLimit)) {
        margin.AcceptedOver.push_back(result.Program);
      }
    } else if (result.Program->Filed == Expected::TimeLimitExceeded) {
      margin.Slow.push_back({result.Program, *slowest});
    }
  }
  return margin;
}

}  // namespace grader::tool
