// The compile command on the tool's command line.
#pragma once

#include <CLI/CLI.hpp>

namespace grader::tool {

void AddCompileCommand(CLI::App& app, int& exitCode);

}  // namespace grader::tool
