// gradkit place: each named task's <task>.exe in the data directory made a
// symbolic link to the grader. Only a missing name or a link to a grader is
// ever written; anything else under the name is left as it is.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace grader::tool {

// The exit codes of place: every task placed; some task not placed (no such
// task, or a name taken by something else). Bad arguments, and a data
// directory or grader that cannot be used, are ExitUsage.
constexpr int ExitPlaced = 0;
constexpr int ExitNotPlaced = 2;

// Places `grader` for each of `tasks` (matched as the grader matches its own
// name) in `dataDir`, saying on `out` what it did and on `err` what it could
// not do.
int PlaceGrader(const std::filesystem::path& dataDir, const std::vector<std::string>& tasks,
                const std::filesystem::path& grader, std::ostream& out, std::ostream& err);

}  // namespace grader::tool
