// gradkit verify: the jury's own programs of each task compiled and run as
// the contestants' are, graded by the task's grader, and each held to the
// verdict it is filed under; the time limit held to the accepted ones.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/sandbox/program_limits.h"

namespace grader::tool {

// One task's programs filed under one verdict, laid out as a contest's
// contestants: Paths.Contestants holds a directory per program, Paths.Out
// takes the records of their compilations and runs.
struct JuryRound {
  ContestPaths Paths;
  std::string Task;  // as the contest file spells it
  int Jobs = 1;
  ProgramLimits Limits;
};

// A step of a round (compiling, running) with the exit code of its command.
using JuryStep = std::function<int(const JuryRound&, std::ostream& out, std::ostream& err)>;

// The compile and run commands' own work, handed in by the program that
// holds every command.
struct JurySteps {
  JuryStep Compile;
  JuryStep Run;
};

struct VerifyOptions {
  ContestPaths Paths;              // Contestants unused: the jury's runs go to OUT/jury/
  std::filesystem::path Jury;      // CONTEST/jury unless named
  std::vector<std::string> Tasks;  // every task with a jury folder when empty
  int Jobs = 1;
  ProgramLimits Limits;
  bool Json = false;
};

// The exit codes of verify: every program got what it is filed under; some
// did not, or could not be verified; none could be. Bad arguments are ExitUsage.
constexpr int ExitVerified = 0;
constexpr int ExitSomeNotVerified = 1;
constexpr int ExitNothingVerified = 2;

int VerifyContest(const VerifyOptions& options, const JurySteps& steps, std::ostream& out,
                  std::ostream& err);

}  // namespace grader::tool
