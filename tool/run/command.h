// The run command on the tool's command line.
#pragma once

#include <CLI/CLI.hpp>

namespace grader::tool {

void AddRunCommand(CLI::App& app, int& exitCode);

}  // namespace grader::tool
