// What verify prints: a line a jury program, each task's time margins, a
// table at the end, or one JSON document.
#pragma once

#include <string>
#include <vector>

#include "tool/verify/jury_results.h"

namespace grader::tool {

// "ok", "FAILED" or "not verified".
std::string StateWord(SolutionState state);

// TASK EXPECTED/FILE: ok|FAILED|not verified: what it got.
std::string SolutionLine(const SolutionResult& result);

// The task's slowest accepted test against its limit, with a warning or an
// error, and the limit from which each slow program would pass.
std::vector<std::string> MarginLines(const TaskMargin& margin);

// Every program, one row each, columns aligned.
std::string ResultTable(const std::vector<SolutionResult>& results);

std::string VerifyJson(const std::vector<SolutionResult>& results,
                       const std::vector<TaskMargin>& margins);

}  // namespace grader::tool
