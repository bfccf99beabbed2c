// gradkit run: every chosen contestant's program on every test of its task,
// each in its box, leaving the outputs and time records the grader reads and
// an execution record of how each was made.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tool/contest/contest_options.h"
#include "tool/sandbox/program_limits.h"

namespace grader::tool {

struct RunOptions : ContestWork {
  ProgramLimits Limits;
  bool Quiet = false;  // no progress and no line a job; the summary only of jobs not clean
};

// The exit codes of run: every chosen program run and recorded; some could
// not be; nothing could be run. Bad arguments are ExitUsage.
constexpr int ExitRun = 0;
constexpr int ExitSomeNotRun = 1;
constexpr int ExitNothingRun = 2;

int RunContest(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace grader::tool
