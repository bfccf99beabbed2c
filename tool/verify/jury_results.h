// What verify found of each jury program, and each task's time margins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/verify/jury_folder.h"
#include "tool/verify/jury_verdict.h"

namespace grader::tool {

enum class SolutionState : std::uint8_t {
  Met,          // it got what it is filed under
  Missed,       // it got something else (a compile error too)
  NotVerified,  // it could not be run or graded whole
};

struct SolutionResult {
  const JuryProgram* Program = nullptr;
  SolutionState State = SolutionState::NotVerified;
  std::string Problem;  // a compile error or why it was not verified
  std::string Instead;  // what it got when it never ran: "compile error", "not started", ...
  std::vector<TestFacts> Tests;
  Outcome Got;
};

// The slowest test of a program: its id and processor seconds.
struct SlowestTest {
  std::string Id;
  double CpuSeconds = 0;
  bool Killed = false;  // ended for processor or wall time
};

// The slowest of the tests, nullopt when there are none.
std::optional<SlowestTest> Slowest(const std::vector<TestFacts>& tests);

struct SlowProgram {
  const JuryProgram* Program = nullptr;
  SlowestTest Test;  // its processor time capped at the kill, the limit plus 0.5 s
};

struct TaskMargin {
  const ContestTask* Task = nullptr;
  double LimitSeconds = 0;
  // The slowest test of the accepted programs that ran, and whose it is;
  // every time here capped at the kill, the limit plus 0.5 s.
  std::optional<SlowestTest> SlowestAccepted;
  const JuryProgram* SlowestProgram = nullptr;
  std::vector<const JuryProgram*> AcceptedOver;  // accepted programs over the limit
  std::vector<SlowProgram> Slow;                 // the time_limit_exceeded programs that ran
};

// "error" when an accepted program is over the limit, "warning" when the
// limit is less than twice the slowest accepted test, "ok", or "" with no
// accepted program run.
std::string MarginLevel(const TaskMargin& margin);

// The margins of `task` from the results of its programs.
TaskMargin MarginOf(const ContestTask& task, const std::vector<SolutionResult>& results);

}  // namespace grader::tool
