// gradkit place: the grader linked into the data directory for each task.
#pragma once

#include <CLI/CLI.hpp>

namespace grader::tool {

// Adds the subcommand; when it runs, its exit code goes into `exitCode`.
void AddPlaceCommand(CLI::App& app, int& exitCode);

}  // namespace grader::tool
