// gradkit grade, report and diff: grading a whole contest and publishing it.
#pragma once

#include <CLI/CLI.hpp>

namespace grader::tool {

// Adds the subcommands; when one runs, its exit code goes into `exitCode`.
void AddGradeCommands(CLI::App& app, int& exitCode);

}  // namespace grader::tool
