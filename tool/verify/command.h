// The verify command on the tool's command line.
#pragma once

#include <CLI/CLI.hpp>

#include "tool/verify/verify_contest.h"

namespace grader::tool {

// `steps` compile and run the jury's programs as the compile and run
// commands do for contestants.
void AddVerifyCommand(CLI::App& app, int& exitCode, JurySteps steps);

}  // namespace grader::tool
