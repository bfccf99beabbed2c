// gradkit check: the contest data checked before the contest.
#pragma once

#include <CLI/CLI.hpp>

namespace grader::tool {

// Adds the subcommand; when it runs, its exit code goes into `exitCode`.
void AddCheckCommand(CLI::App& app, int& exitCode);

}  // namespace grader::tool
